// The names of the libraries' symmetry codes 1..8.
#pragma once
#include <string>
#include <vector>

namespace zytcli {

// The library's name of a symmetry code 1..8 ("" for anything else), and
// all eight in code order. The hosts' one copy of the names; the web page
// takes them from the listing answer of coord (tests check them against the
// library's own messages).
std::string SymmetryName(int code);
std::vector<std::string> SymmetryNames();

// The crystal system of a symmetry code as textbooks name it, for beside
// the library's own name: "orthorhombic" for "Rhombic". Code 2 covers the
// hexagonal family, trigonal crystals on hexagonal axes too (sapphire,
// quartz); code 4 the trigonal ones on rhombohedral axes. "" for anything
// but 1..8.
std::string CrystalSystem(int code);
std::vector<std::string> CrystalSystems();

// The codes hosts test: hexagonal cells take four indices h k i l, and
// amorphous materials have no lattice and no reflections.
constexpr int kHexagonal = 2;
constexpr int kAmorphous = 8;

}  // namespace zytcli
