// Databases of the user's own: the shipped files copied into a directory,
// and a CIF's structure appended to its coord.zyt and computed.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "db_entry.h"

namespace zytcli {

// Which of the shipped structures a new database starts with: all of them,
// none, the codes listed, or the members of one group of group.zyt.
struct InitPart {
  bool empty = false;
  std::vector<std::string> only;
  std::string group;
  // Where the shipped files are; empty: share/zyt beside the program's bin/.
  std::string source;
};

// Above this the computed density is reported as differing from the CIF's.
constexpr double kDensityTolerance = 0.01;

// The new entry did not compute; DIR/coord.zyt was put back as it was
// unless `unrestored` says why not.
struct ComputeError : std::runtime_error {
  std::string code;
  int ierr;
  std::vector<std::string> lines;
  std::string unrestored;  // why the entry could not be taken out, if it could not
  std::vector<std::string> context;  // the CIF's sites behind the components, what was left out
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
Added AddToDatabase(const std::string& dir, const std::string& cif, const std::string& code, const std::string& block,
                    double missing_b = 0);

// Atoms in the entry's cell.
int AtomCount(const Entry& e);

// Copies the shipped database files into DIR; refuses to replace a file
// there unless `force`. `part` chooses the shipped structures that coord.zyt
// keeps (the rest of the structure index is left to the user's own);
// group.zyt keeps the members that stay. Returns the names written. Throws
// ImportError.
std::vector<std::string> InitDatabase(const std::string& dir, bool force, const InitPart& part = {});

// Takes the entry `code` out of DIR/coord.zyt, and out of the groups of
// DIR/group.zyt when that names it; each file is written whole. Throws
// ImportError.
void RemoveFromDatabase(const std::string& dir, const std::string& code);

}  // namespace zytcli
