// The database directory and the reading of one database file, shared by the
// readers of coord.zyt, atom.zyt and wave.zyt.
#pragma once
#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>

#include "calc/state.h"
#include "serve/format.h"
#include "serve/text_file.h"

namespace zyt {

// Writes a file name behind the database directory in State().DbPath and
// blanks it out again when the object goes away, so between calls DbPath
// holds only the directory.
class DbFileName {
 public:
  explicit DbFileName(std::string_view name);
  ~DbFileName();
  DbFileName(const DbFileName&) = delete;
  DbFileName& operator=(const DbFileName&) = delete;

  // Writes the name again behind the directory (after the directory changed).
  void rewrite();
  // The first DbDirLen + name-length characters of DbPath, cut at its end:
  // the path the readers name in their messages.
  std::string_view path() const;
  // False when directory and name do not fit into DbPath together; such a
  // path is never opened, since its cut form names some other file.
  bool fits() const;

 private:
  std::string_view name_;
};

// The directory length, kept within DbPath whatever a caller stored.
int DbDirLength();

// Finds the database directory while DbPath is blank: the program's own
// directory when it holds the file, else the directory named by "ZYT".
// Returns false when neither holds it; DbPath then names the path tried.
bool FindDbDirectory(DbFileName& file);

// Position (0-based) of the first of an index's counted entries named
// `name`, compared as blank-padded texts; -1 when there is none. The count
// is kept within the arrays whatever a caller stored.
template <std::size_t W, std::size_t M>
int FindEntry(const DatabaseIndex<W, M>& index, std::string_view name) {
  int n = std::clamp(index.Count, 0, std::min(index.Max, static_cast<int>(M)));
  for (int i = 0; i < n; ++i)
    if (BlankEqual(index.Names[static_cast<std::size_t>(i)].view(), name))
      return i;
  return -1;
}

// A database file read line by line, each record held in State().WorkLine.
class DbReader {
 public:
  bool open(const DbFileName& file);
  // Reads the next line cut or padded to `width` characters into the work
  // line (blank behind them). At the end of the file, or on a read error, the
  // work line keeps the last line read.
  TextFile::Read next(int width = 80);
  // Same, passing over the comment lines (";" in column 1) of an entry.
  TextFile::Read next_data();
  // Passes over the next n lines; Ok, or how the first missing line ended.
  TextFile::Read skip(int n);
  int line() const { return line_; }

 private:
  TextFile file_;
  int line_ = 0;
};

// Writes a message naming a database path into the message lines from line
// 1. A path as long as DbPath does not fit into a message line with its
// quotes; its line is cut at the line's end and the lines behind it are
// written all the same.
void WriteDbMessage(std::string_view tmpl, std::span<const FmtArg> args);
inline void WriteDbMessage(std::string_view tmpl, std::initializer_list<FmtArg> args) {
  WriteDbMessage(tmpl, std::span<const FmtArg>(args.begin(), args.size()));
}

// Truncation of a real read from a file toward zero, clamped to the integer
// range, so a damaged number cannot make the conversion undefined.
int TruncToInt(double v);

}  // namespace zyt
