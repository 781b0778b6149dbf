// The listing library's own state record. The calculation library keeps its
// own directory; the two libraries never share memory.
#pragma once
#include "serve/db_directory.h"
#include "serve/text.h"

namespace zyt {

struct ListState {
  // Database directory in the first DbDirLen characters; while a file is in
  // use its name stands behind it.
  Text<kDbPathLen> DbPath;
  int DbDirLen = 0;  // 0 until a directory has been found
};

// The one record of the library; it lives as long as the library is loaded.
ListState& Lister();

// The lister's directory record.
inline DbDirectory ListDirectory() {
  ListState& st = Lister();
  return {st.DbPath, st.DbDirLen};
}

}  // namespace zyt
