#include "symmetry.h"

namespace zytcli {

std::string SymmetryName(int code) {
  static const char* const names[] = {"Cubic",   "Hexagonal/Threegonal", "Tetragonal",  "Threegonal(Rhombohedral)",
                                      "Rhombic", "Monoclinic",           "Threeclinic", "** Amorphous **"};
  if (code < 1 || code > 8)
    return {};
  return names[code - 1];
}

std::vector<std::string> SymmetryNames() {
  std::vector<std::string> names;
  for (int code = 1; code <= 8; ++code)
    names.push_back(SymmetryName(code));
  return names;
}

}  // namespace zytcli
