/*
 * Records where the database files lie and tells whether an index still matches its file.
 */
#include "core/db_path.h"

namespace zyt {

bool FindDbDirectory(DbFileName& file) {
  CalcState& s = State();
  Text<kDbPathLen> env;
  DbSearch search = SearchDbDirectory(s.DbPath, file.name(), env);
  s.DbDirLen = search.dirLen;
  return search.found;
}

bool SameFileAsIndexed(const IndexSource& source, std::string_view name) {
  if (!source.settled || !source.file.known)
    return false;
  DbFileName file(name);
  FileIdentity now;
  // A name that does not fit or a failed lookup counts as changed, so ForgetIfChanged drops the
  // index.
  return file.fits() && PathIdentity(file.path(), now) && now == source.file;
}

}  // namespace zyt
