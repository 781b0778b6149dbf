// Limits and codes of a material as both libraries read it from coord.zyt
// and as the calculation holds it.
#pragma once
#include <array>

namespace zyt {

constexpr int kCodeLen = 20;   // a material code, blank-padded
constexpr int kMaxComp = 10;   // components of one material
constexpr int kMaxPos = 20;    // atom positions of one component

// Symmetry codes 1..8.
constexpr int kCubic = 1;
constexpr int kHexagonal = 2;
constexpr int kAmorphous = 8;

// Numbers the lattice line of a structure holds, by symmetry code (code 1
// also takes 2, the Poisson ratio; code 8 has no lattice line).
constexpr std::array<int, 9> kLatticeCount{0, 1, 2, 2, 2, 3, 4, 6, 0};

}  // namespace zyt
