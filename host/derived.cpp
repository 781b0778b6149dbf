/*
 * Turns what one library call left in ZytCall or ReflexOut into figures a user reads, without
 * calling the library again. A figure the inputs cannot support stays empty instead of becoming
 * NaN or infinity. The d-spacing needs no library output, only the lattice constants and the
 * indices.
 */
#include "derived.h"

#include "energy.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zytcli {

ZeroOrder DeriveZeroOrder(const ZytCall& c) {
  ZeroOrder z;
  if (c.wave > 0)
    z.energy = EnergyFromWave(c.wave);
  z.delta = 0.0 - static_cast<double>(c.xr0) / 2;  // 0, not -0, for a blank result
  z.beta = static_cast<double>(c.xi0) / 2;
  // Only a negative xr0 has a real root; otherwise the angle stays empty.
  if (c.xr0 < 0)
    z.critical_angle = std::sqrt(-static_cast<double>(c.xr0));
  if (c.xi0 > 0 && c.wave > 0)
    z.absorption_length = c.wave / (2 * std::numbers::pi * static_cast<double>(c.xi0));
  return z;
}

std::optional<double> DSpacing(const std::array<float, 6>& lat, const Miller& m) {
  // Widened first, so that both overloads share the double arithmetic below.
  std::array<double, 6> wide{};
  std::copy(lat.begin(), lat.end(), wide.begin());
  return DSpacing(wide, m);
}

std::optional<double> DSpacing(const std::array<double, 6>& lat, const Miller& m) {
  const double a = lat[0], b = lat[1], c = lat[2];
  if (a <= 0 || b <= 0 || c <= 0 || (m.h == 0 && m.k == 0 && m.l == 0))
    return std::nullopt;
  const double deg = std::numbers::pi / 180;
  const double ca = std::cos(lat[3] * deg), cb = std::cos(lat[4] * deg), cg = std::cos(lat[5] * deg);
  // Direct metric tensor; 1/d^2 = h^T G^-1 h.
  const double g[3][3] = {
      {a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                     g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  // Written as a negation so that a NaN, from a constant or an angle, is refused along with angles
  // that close no cell.
  if (!(det > 0))
    return std::nullopt;
  double inv[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Cofactor of the symmetric matrix, transposed.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      // The cyclic indices carry the cofactor's sign, so no (-1)^(i+j) is needed.
      inv[i][j] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
    }
  const double h[3] = {static_cast<double>(m.h), static_cast<double>(m.k), static_cast<double>(m.l)};
  double s = 0;
  // For a cubic cell of 5.431 and (1 1 1), s = 3 / 29.496 = 0.1017 and d = 3.136.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      s += h[i] * inv[i][j] * h[j];
  if (!(s > 0))
    return std::nullopt;
  return 1 / std::sqrt(s);
}

std::optional<double> XihOverXrh(const ReflexOut& r) {
  if (r.xrh == 0)
    return std::nullopt;
  return static_cast<double>(r.xid) / r.xrh;
}

}  // namespace zytcli
