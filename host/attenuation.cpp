/*
 * Turns the tabulated splines into attenuation coefficients at one energy and lists the absorption
 * edges in a range. A mixture looks up each component's element, evaluates its three splines and
 * averages them by mass. Nothing is cached or changed in the table.
 */
#include "attenuation.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zytcli {

// The result points into `elements`, so it holds only while the table lives and the vector is not
// changed.
const ElementAttenuation* AttenuationTable::Find(std::string_view symbol) const {
  // The library may report an element in any case ("SI", "si").
  auto same = [&](const std::string& s) {
    return s.size() == symbol.size() && std::equal(s.begin(), s.end(), symbol.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  };
  for (const auto& e : elements)
    if (same(e.symbol))
      return &e;
  return nullptr;
}

double CrossSection(const LogSpline& s, double kev) {
  const std::size_t n = s.x.size();
  if (n == 0)
    return 0;
  if (n == 1)
    return std::exp(s.y[0]);
  // The table is in ln(eV), hence the factor 1000. Outside the table the clamp holds the value at
  // its end instead of extrapolating the cubic.
  double x = std::log(kev * 1000);
  x = std::clamp(x, s.x.front(), s.x.back());
  // lo: the last point below x, hi: the first above; at an edge both of its
  // points are skipped, as xraydb does. At the table's ends, its end interval.
  std::size_t hi = static_cast<std::size_t>(std::upper_bound(s.x.begin(), s.x.end(), x) - s.x.begin());
  // With energies 1, 2, 2, 3 and x = 2, upper_bound gives hi = 3 and lower_bound gives 1, which
  // the step back makes lo = 0: the interval runs from 1 to 3, past both edge points. At x = 2.5
  // it is the ordinary interval from index 2 to 3.
  std::size_t lo = static_cast<std::size_t>(std::lower_bound(s.x.begin(), s.x.end(), x) - s.x.begin());
  if (hi >= n)
    hi = n - 1;
  lo = lo == 0 ? 0 : lo - 1;
  if (!(s.x[hi] > s.x[lo])) {
    if (lo == 0)
      while (hi + 1 < n && !(s.x[hi] > s.x[lo]))
        ++hi;
    else
      while (lo > 0 && !(s.x[hi] > s.x[lo]))
        --lo;
  }
  const double d = s.x[hi] - s.x[lo];
  // In a sorted table the width is still zero here only if all energies are equal; returning a
  // tabulated value avoids the division by zero.
  if (!(d > 0))
    return std::exp(s.y[lo]);
  // The weights a and b add up to 1 and give the straight line; the cubic term bends it by the
  // second derivatives. Midway both are 0.5, and each derivative enters with (0.25 - 1) * 0.5 =
  // -0.375.
  const double a = (s.x[hi] - x) / d, b = (x - s.x[lo]) / d;
  const double y = a * s.y[lo] + b * s.y[hi] + (d * d / 6) * ((a * a - 1) * a * s.y2[lo] + (b * b - 1) * b * s.y2[hi]);
  return std::exp(y);
}

MassAttenuation ElementMassAttenuation(const ElementAttenuation& e, double kev) {
  return {CrossSection(e.photo, kev), CrossSection(e.coherent, kev), CrossSection(e.incoherent, kev)};
}

std::optional<MassAttenuation> MixtureMassAttenuation(const AttenuationTable& t,
                                                      const std::vector<CompositionPart>& parts, double kev,
                                                      std::string& error) {
  MassAttenuation sum;
  double mass = 0;
  for (const auto& p : parts) {
    const ElementAttenuation* e = t.Find(p.element);
    if (!e) {
      error = "the attenuation table has no element " + p.element;
      return std::nullopt;
    }
    // Atoms times molar mass. Two H of 1.008 and one O of 15.999 weigh 2.016 and 15.999, so after
    // the division by 18.015 oxygen counts for about 0.888.
    const double w = p.count * e->mass;
    const MassAttenuation m = ElementMassAttenuation(*e, kev);
    sum.photo += w * m.photo;
    sum.coherent += w * m.coherent;
    sum.incoherent += w * m.incoherent;
    mass += w;
  }
  if (!(mass > 0)) {
    error = "the material has no composition to weigh the cross-sections with";
    return std::nullopt;
  }
  sum.photo /= mass;
  sum.coherent /= mass;
  sum.incoherent /= mass;
  return sum;
}

// Both bounds are included. An element found in several components gives its edges once, and one
// missing from the table is skipped, where MixtureMassAttenuation would fail.
std::vector<EdgeMark> EdgesInRange(const AttenuationTable& t, const std::vector<CompositionPart>& parts,
                                   double lo, double hi) {
  std::vector<EdgeMark> out;
  for (const auto& p : parts) {
    const ElementAttenuation* e = t.Find(p.element);
    if (!e || std::any_of(out.begin(), out.end(), [&](const EdgeMark& m) { return m.element == e->symbol; }))
      continue;
    for (const auto& [name, kev] : e->edges)
      if (kev >= lo && kev <= hi)
        out.push_back({e->symbol, name, kev});
  }
  std::sort(out.begin(), out.end(), [](const EdgeMark& a, const EdgeMark& b) { return a.energy < b.energy; });
  return out;
}

}  // namespace zytcli
