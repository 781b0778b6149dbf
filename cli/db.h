// zyt db: databases of the user's own.
//   zyt db init DIR [--force] [--empty|--only CODES|--group NAME]
//                                                   the shipped files copied into DIR
//   zyt db add DIR FILE.cif [--code C] [--block B] [--b B]
//                                                   a CIF appended to DIR/coord.zyt
//   zyt db show FILE.cif [--code C] [--block B] [--b B]
//                                                   the entry a CIF gives, not written
//   zyt db remove DIR CODE                          an entry taken out of DIR/coord.zyt
#pragma once
#include <string>

#include "db_import.h"

namespace CLI {
class App;
}

namespace zytcli {

struct DbOptions {
  std::string dir, cif, code, block;
  bool force = false;
  InitPart part;
  double missing_b = 0;  // B of sites the CIF gives no displacements
};

struct DbCommands {
  CLI::App* db = nullptr;
  CLI::App* init = nullptr;
  CLI::App* add = nullptr;
  CLI::App* show = nullptr;
  CLI::App* remove = nullptr;
};

DbCommands AddDbCommands(CLI::App& app, DbOptions& o);
int RunDb(const DbCommands& cmds, const DbOptions& o);

}  // namespace zytcli
