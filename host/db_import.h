// Databases of the user's own: the shipped files copied into a directory,
// and a CIF's structure appended to its coord.zyt and computed.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "db_entry.h"

namespace zytcli {

// Above this the computed density is reported as differing from the CIF's.
constexpr double kDensityTolerance = 0.01;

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

// Atoms in the entry's cell.
int AtomCount(const Entry& e);

// Copies the shipped database files into DIR; refuses to replace a file
// there unless `force`. With `empty`, coord.zyt holds no structures, which
// leaves the whole structure index to the user's own. Returns the names
// written. Throws ImportError.
std::vector<std::string> InitDatabase(const std::string& dir, bool force, bool empty = false);

}  // namespace zytcli
