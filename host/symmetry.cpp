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

std::string CrystalSystem(int code) {
  static const char* const names[] = {"cubic",      "hexagonal or trigonal", "tetragonal", "trigonal (rhombohedral axes)",
                                      "orthorhombic", "monoclinic",          "triclinic",  "amorphous"};
  if (code < 1 || code > 8)
    return {};
  return names[code - 1];
}

std::vector<std::string> CrystalSystems() {
  std::vector<std::string> names;
  for (int code = 1; code <= 8; ++code)
    names.push_back(CrystalSystem(code));
  return names;
}

}  // namespace zytcli
