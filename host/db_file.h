// The files of a database directory as the import reads and writes them.
#pragma once
#include <string>
#include <vector>

#include "db_entry.h"

namespace zytcli {

// Width of the group names of group.zyt.
constexpr int kGroupNameLen = 10;

// Whole file, or ImportError "PATH: cannot be read (...)".
std::string ReadWholeFile(const std::string& path);

// Writes `content` to a temporary file beside `path` and renames it over
// `path`, so that readers see the old file or the new one, never a part.
// Keeps the permissions of the file it replaces. Throws ImportError.
void WriteFileWhole(const std::string& path, const std::string& content);

// Entry names of a database text: columns 2..width+1 of every header line,
// blank-padded to `width`, in file order.
std::vector<std::string> EntryNames(const std::string& text, int width);

// Refuses an entry that DIR's database cannot take: a code already there, a
// full structure index, an element missing from DIR/atom.zyt. `source`, the
// CIF's path, heads the refusals that are about the entry.
void CheckRoom(const std::string& dir, const std::string& coord_text, const Entry& e, const std::string& source);

// A database text cut into its head (the lines before the first entry) and
// its entries, each from its header line to the next header.
struct DbText {
  std::string head;
  struct Part {
    std::string name;  // blank-padded to the file's name width
    std::string text;
  };
  std::vector<Part> entries;
};
DbText SplitEntries(const std::string& text, int width);
std::string JoinEntries(const DbText& t);

// The lines of group.zyt's text that name none of `gone`, and without the
// groups that are left empty. Codes as in coord.zyt, unpadded.
std::string GroupsWithout(const std::string& group_text, const std::vector<std::string>& gone);

// The entry names of a database text as they are written, trailing blanks
// cut.
std::string Trimmed(const std::string& name);

// `text` with `entry` appended on lines of their own.
std::string WithEntry(const std::string& text, const std::string& entry);

// DIR/NAME.
std::string DbFilePath(const std::string& dir, const std::string& name);

}  // namespace zytcli
