// zyt db: databases of the user's own.
//   zyt db init DIR [--force]                       the shipped files copied into DIR
//   zyt db add DIR FILE.cif [--code C] [--block B]  a CIF appended to DIR/coord.zyt
//   zyt db show FILE.cif [--code C] [--block B]     the entry a CIF gives, not written
#pragma once
#include <string>

namespace CLI {
class App;
}

namespace zytcli {

struct DbOptions {
  std::string dir, cif, code, block;
  bool force = false;
  bool empty = false;
};

struct DbCommands {
  CLI::App* db = nullptr;
  CLI::App* init = nullptr;
  CLI::App* add = nullptr;
  CLI::App* show = nullptr;
};

DbCommands AddDbCommands(CLI::App& app, DbOptions& o);
int RunDb(const DbCommands& cmds, const DbOptions& o);

}  // namespace zytcli
