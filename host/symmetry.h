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

// The code of amorphous materials, which have no lattice and no reflections.
constexpr int kAmorphous = 8;

}  // namespace zytcli
