#include "core/db_path.h"

namespace zyt {

bool FindDbDirectory(DbFileName& file) {
  CalcState& s = State();
  Text<kDbPathLen> env;
  DbSearch search = SearchDbDirectory(s.DbPath, file.name(), env);
  s.DbDirLen = search.dirLen;
  return search.found;
}

}  // namespace zyt
