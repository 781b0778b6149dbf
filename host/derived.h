// What users derive from the library's outputs: refractive-index decrement,
// critical angle, photoabsorption length, d-spacing.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "symmetry.h"
#include "zyt_call.h"

namespace zytcli {

struct ZeroOrder {
  double energy = 0;                     // keV
  double delta = 0, beta = 0;            // n = 1 - delta + i beta
  std::optional<double> critical_angle;  // radians, sqrt(-xr0)
  // Angstrom, lambda / (2 pi xi0): photoabsorption only, since the atom data
  // hold no Compton or Rayleigh part.
  std::optional<double> absorption_length;
};
ZeroOrder DeriveZeroOrder(const ZytCall& c);

// Interplanar spacing of (h k l) from the six lattice constants (any cell);
// empty when the cell is degenerate or the indices are all zero.
std::optional<double> DSpacing(const std::array<double, 6>& lattice, const Miller& m);
std::optional<double> DSpacing(const std::array<float, 6>& lattice, const Miller& m);

// |xih / xrh| with the dipole part of xih; empty when xrh is 0.
std::optional<double> XihOverXrh(const ReflexOut& r);

}  // namespace zytcli
