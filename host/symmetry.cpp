/*
 * Looks up the names of the symmetry codes in one table, singly by code or all in code order.
 */
#include "symmetry.h"

namespace zytcli {

namespace {

// Per code 1..8: the library's name and the crystal system of textbooks.
struct SymmetryNaming {
  const char* library;
  const char* standard;
};
// Position is meaning: code c is entry c - 1, so code 4 reads kNames[3]. The order must not
// change.
constexpr SymmetryNaming kNames[] = {
    {"Cubic", "cubic"},
    {"Hexagonal/Threegonal", "hexagonal or trigonal"},
    {"Tetragonal", "tetragonal"},
    {"Threegonal(Rhombohedral)", "trigonal (rhombohedral axes)"},
    {"Rhombic", "orthorhombic"},
    {"Monoclinic", "monoclinic"},
    {"Threeclinic", "triclinic"},
    {"** Amorphous **", "amorphous"},
};

// The pointer to member picks the column, so both lists share one loop.
template <typename Field>
std::vector<std::string> All(Field field) {
  std::vector<std::string> names;
  for (const auto& n : kNames)
    names.push_back(n.*field);
  return names;
}

}  // namespace

// The range check comes before the indexing; 0 or 9 gives an empty string.
std::string SymmetryName(int code) { return code < 1 || code > 8 ? std::string() : kNames[code - 1].library; }

std::vector<std::string> SymmetryNames() { return All(&SymmetryNaming::library); }

std::string CrystalSystem(int code) { return code < 1 || code > 8 ? std::string() : kNames[code - 1].standard; }

std::vector<std::string> CrystalSystems() { return All(&SymmetryNaming::standard); }

}  // namespace zytcli
