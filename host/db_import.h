// zyt db: databases of the user's own.
//   zyt db init DIR [--force]                       the shipped files copied into DIR
//   zyt db add DIR FILE.cif [--code C] [--block B]  a CIF appended to DIR/coord.zyt
//   zyt db show FILE.cif [--code C] [--block B]     the entry a CIF gives, not written
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "db_entry.h"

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

// The new entry did not compute; DIR/coord.zyt was put back as it was
// unless `unrestored` says why not.
struct ComputeError : std::runtime_error {
  std::string code;
  int ierr;
  std::vector<std::string> lines;
  std::string unrestored;  // why the entry could not be taken out, if it could not
  ComputeError(const std::string& material, int err, std::vector<std::string> msg)
      : std::runtime_error("computing " + material), code(material), ierr(err), lines(std::move(msg)) {}
};

struct Added {
  Entry entry;
  float density = 0;  // as the library computed it
};

// Imports the CIF into DIR and computes the new material through the
// library, which is pointed at DIR first. Throws ImportError (nothing
// written), DataDirError or ComputeError (the file restored).
Added AddToDatabase(const std::string& dir, const std::string& cif, const std::string& code, const std::string& block);

// Copies the shipped database files into DIR; refuses to replace a file
// there unless `force`. With `empty`, coord.zyt holds no structures, which
// leaves the whole structure index to the user's own. Returns the names
// written. Throws ImportError.
std::vector<std::string> InitDatabase(const std::string& dir, bool force, bool empty = false);

}  // namespace zytcli
