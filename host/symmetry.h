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

// The codes hosts test: hexagonal cells take four indices h k i l, and
// amorphous materials have no lattice and no reflections.
constexpr int kHexagonal = 2;
constexpr int kAmorphous = 8;

}  // namespace zytcli
