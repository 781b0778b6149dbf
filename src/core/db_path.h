// The calculation's database directory (State().DbPath, DbDirLen) and the
// reading of its files, on the service routines both libraries share.
#pragma once
#include <string_view>

#include "core/state.h"
#include "serve/db_directory.h"
#include "serve/line_reader.h"

namespace zyt {

// The calculation state's directory record.
inline DbDirectory CalcDirectory() {
  CalcState& s = State();
  return {s.DbPath, s.DbDirLen};
}

// The directory length, kept within DbPath whatever a caller stored.
inline int DbDirLength() { return CalcDirectory().dir_length(); }

// A file name written behind the calculation's directory while the object
// lives.
class DbFileName : public DbFileInUse {
 public:
  explicit DbFileName(std::string_view name) : DbFileInUse(CalcDirectory(), name) {}
};

// Finds the database directory while DbPath is blank: the program's own
// directory when it holds the file, else the directory named by "ZYT".
// Returns false when neither holds it; DbPath then names the path tried, and
// its directory is kept: later calls make no new search.
bool FindDbDirectory(DbFileName& file);

// Whether the database file `name` is still the file an index was built
// from: one look at the file system, links followed, so a swapped directory
// link or a file renamed over the old shows. A provisional index (its file
// had not settled) never is.
bool SameFileAsIndexed(const IndexSource& source, std::string_view name);

// A database file of the calculation, read line by line into State().WorkLine.
class DbReader : public LineReader {
 public:
  DbReader() : LineReader(State().WorkLine) {}
};

}  // namespace zyt
