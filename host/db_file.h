// The files of a database directory as the import reads and writes them.
#pragma once
#include <string>
#include <vector>

#include "db_entry.h"

namespace zytcli {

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
// full structure index, an element missing from DIR/atom.zyt.
void CheckRoom(const std::string& dir, const std::string& coord_text, const Entry& e);

// `text` with `entry` appended on lines of their own.
std::string WithEntry(const std::string& text, const std::string& entry);

// DIR/NAME.
std::string DbFilePath(const std::string& dir, const std::string& name);

}  // namespace zytcli
