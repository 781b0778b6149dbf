// The database directory and the paths of the database files, shared by both
// libraries. Each library keeps its own record (DbPath, DbDirLen); these
// routines work on the record they are given, so both libraries search,
// build and name their paths alike.
#pragma once
#include <string_view>

#include "serve/text.h"

namespace zyt {

constexpr int kDbPathLen = 80;
using DbPathText = Text<kDbPathLen>;

// A library's directory record: the directory in the first DbDirLen
// characters of DbPath; while a file is in use its name stands behind it.
struct DbDirectory {
  DbPathText& DbPath;
  int& DbDirLen;

  // The directory length, kept within DbPath whatever a caller stored.
  int dir_length() const;
  // Writes `name` behind the directory, cut at the end of DbPath.
  void write_name(std::string_view name) const;
  // Blanks DbPath behind the directory.
  void blank_name() const;
  // False when directory and name do not fit into DbPath together; such a
  // path is never opened, since its cut form names some other file.
  bool fits(std::string_view name) const;
  // The first directory + name-length characters of DbPath, cut at its end:
  // the path of `name` as the messages show it.
  std::string_view path(std::string_view name) const;
};

// Writes a file name behind a record's directory and blanks it out again
// when the object goes away, so between calls DbPath holds only the
// directory. The name is not copied: it must outlive the object.
class DbFileInUse {
 public:
  DbFileInUse(DbDirectory dir, std::string_view name);
  ~DbFileInUse();
  DbFileInUse(const DbFileInUse&) = delete;
  DbFileInUse& operator=(const DbFileInUse&) = delete;

  // Writes the name again behind the directory (after the directory changed).
  void rewrite() { dir_.write_name(name_); }
  std::string_view path() const { return dir_.path(name_); }
  bool fits() const { return dir_.fits(name_); }
  std::string_view name() const { return name_; }

 private:
  DbDirectory dir_;
  std::string_view name_;
};

// The outcome of a directory search: whether the file is there, and the
// length of the directory tried last (0 when there was none to try).
struct DbSearch {
  bool found = false;
  int dirLen = 0;
};

// Looks for the file `name` while a library has no directory yet: in the
// program's directory, else in the one named by "ZYT" (read into `env`, at
// most 80 characters), with a separator appended when it has none. `path`
// is left holding the path tried last, cut at its end; a directory that
// cannot hold its separator and the name in 80 characters is not found,
// and no cut path is asked for. The caller decides what it keeps of the
// directory: the search leaves DbDirLen alone.
DbSearch SearchDbDirectory(DbPathText& path, std::string_view name, DbPathText& env);

// A directory and a file name side by side, whole, for the messages that
// name a file by a spelling the library never opens.
class JoinedPath {
 public:
  JoinedPath(std::string_view dir, std::string_view name);
  std::string_view view() const { return {buf_, len_}; }

 private:
  char buf_[2 * kDbPathLen];
  std::size_t len_ = 0;
};

}  // namespace zyt
