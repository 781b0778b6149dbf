/*
 * Lists the reflections of a crystal that can exist at one wavelength, with equivalent ones
 * merged. ListReflections first runs a request without indices to get the lattice, folds the
 * limits into one smallest d, and tries the index triples in a box around the origin. The
 * survivors go to the library in one request; their rows are then sorted, merged and put in the
 * requested order. Refused limits are reported in list.error, library failures in list.material.
 */
#include "reflection_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <tuple>

#include "derived.h"
#include "energy.h"
#include "rocking_curve.h"
#include "symmetry.h"

namespace zytcli {

namespace {

// Equivalent reflections give d equal to rounding and |xrh| equal to the
// library's 32-bit sums.
constexpr double kSameD = 1e-7, kSameXrh = 2e-5;

// The tolerances are relative: at d = 2 the spacings may differ by 2e-7. The comparisons include
// equality, so two reflections with |xrh| = 0 and the same d still match.
bool SameGroup(const ListedReflection& a, const ListedReflection& b) {
  return a.forbidden == b.forbidden && std::fabs(a.d - b.d) <= kSameD * a.d &&
         std::fabs(double(a.out.xrh) - double(b.out.xrh)) <= kSameXrh * std::max<double>(a.out.xrh, b.out.xrh);
}

std::string Number(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

std::optional<ReflexOrder> ReflexOrderFromName(const std::string& s) {
  if (s == "d")
    return ReflexOrder::d;
  if (s == "angle")
    return ReflexOrder::angle;
  if (s == "strength")
    return ReflexOrder::strength;
  return std::nullopt;
}

ReflectionList ListReflections(const ZytCall& request, const HostInputs& host, const ReflectionLimits& limits) {
  ReflectionList list;
  ZytCall zero = request;
  zero.hkl.clear();
  list.material = ComputeRequest(zero, host);
  if (!list.material.MaterialOk())
    return list;
  const ZytCall& c = list.material.call;
  if (c.symmetry == kAmorphous) {
    list.error = "an amorphous material has no reflections";
    return list;
  }
  // An energy given by the host is preferred, because c.wave has been through the library's 32-bit
  // arithmetic.
  list.wave = host.energy ? WaveFromEnergy(*host.energy) : double(c.wave);
  // A reflection exists while lambda <= 2d.
  double min_d = list.wave / 2;
  if (limits.min_d) {
    // Written as !(x > 0), the test refuses NaN as well as zero and negative values.
    if (!(*limits.min_d > 0) || !std::isfinite(*limits.min_d)) {
      list.error = "the d-spacing limit must be a positive number of Angstrom";
      return list;
    }
    // A limit can only raise min_d: at 1.54 Angstrom it starts at 0.77, and a smaller requested d
    // changes nothing.
    min_d = std::max(min_d, *limits.min_d);
  }
  if (limits.max_stol) {
    if (!(*limits.max_stol > 0) || !std::isfinite(*limits.max_stol)) {
      list.error = "the sin(theta)/lambda limit must be a positive number per Angstrom";
      return list;
    }
    // From sin(theta)/lambda = 1/(2d), a limit of 0.5 means d >= 1.
    min_d = std::max(min_d, 1 / (2 * *limits.max_stol));
  }
  list.min_d = min_d;

  // |h| <= a/d for any cell: h is the projection of the reciprocal vector on a.
  const double a = c.lattice[0], b = c.lattice[1], cc = c.lattice[2];
  const double hm = std::floor(a / min_d), km = std::floor(b / min_d), lm = std::floor(cc / min_d);
  // The count is made in double before the casts to int, so a huge box cannot overflow. With a = b
  // = c = 5.43 and min_d = 1, each index runs from -5 to 5, which makes 11^3 = 1331 candidates.
  // NaN fails the >= tests and is refused too.
  if (!(hm >= 0 && km >= 0 && lm >= 0) || (2 * hm + 1) * (2 * km + 1) * (2 * lm + 1) > kMaxListCandidates) {
    list.error = "the limit d = " + Number(min_d) + " Angstrom asks for more than " +
                 std::to_string(kMaxListCandidates) + " reflections: give a larger d or a smaller sin(theta)/lambda";
    return list;
  }
  ZytCall all = request;
  all.hkl.clear();
  for (int h = -int(hm); h <= int(hm); ++h)
    for (int k = -int(km); k <= int(km); ++k)
      for (int l = -int(lm); l <= int(lm); ++l) {
        const Miller m{h, k, l};
        if (h == 0 && k == 0 && l == 0)
          continue;
        // The box reaches beyond the limit at its corners, so each triple is tested by its own d.
        const auto d = DSpacing(c.lattice, m);
        if (d && *d >= min_d)
          all.hkl.push_back(m);
      }
  // Nothing within the limit is no error: the list stays empty and Ok.
  if (all.hkl.empty())
    return list;
  const CalcResult res = ComputeRequest(all, host);
  if (!res.MaterialOk()) {
    // Replacing the earlier good result makes Ok() false and passes on the messages of this
    // failure.
    list.material = res;
    return list;
  }
  std::vector<ListedReflection> rows;
  for (const ReflexRow& row : res.rows) {
    if (!row.ok)
      continue;  // at the edge of existence in the library's 32-bit arithmetic
    ListedReflection r;
    r.hkl = row.hkl;
    r.d = *DSpacing(c.lattice, row.hkl);
    const auto theta = BraggAngle(list.wave, r.d);
    if (!theta)
      continue;
    r.bragg_angle = *theta * 180 / std::numbers::pi;
    r.out = row.out;
    r.forbidden = IsForbidden(row.out, res.call.xr0);
    if (r.forbidden && limits.allowed_only)
      continue;
    // The library rounds near-backscattering to 90 degrees; the widths take
    // the angle from d and lambda.
    ReflexOut exact = row.out;
    exact.qb = static_cast<float>(r.bragg_angle);
    r.dyn = DeriveDynamical(exact, res.call.xr0, list.wave, res.energy, 0);
    rows.push_back(r);
  }
  // Merging compares a row with the last entry only, so rows must first come in falling d and, at
  // equal d, falling |xrh|.
  std::sort(rows.begin(), rows.end(), [](const ListedReflection& x, const ListedReflection& y) {
    if (x.d != y.d)
      return x.d > y.d;
    return x.out.xrh > y.out.xrh;
  });
  for (const ListedReflection& r : rows) {
    if (!list.reflections.empty() && SameGroup(list.reflections.back(), r)) {
      ListedReflection& g = list.reflections.back();
      ++g.count;
      // Among (-1,1,1), (1,1,-1) and (1,1,1) the last becomes the representative. Copying `r`
      // would reset the count to 1, hence the saved value.
      if (std::tie(r.hkl.h, r.hkl.k, r.hkl.l) > std::tie(g.hkl.h, g.hkl.k, g.hkl.l)) {
        const int count = g.count;
        g = r;
        g.count = count;
      }
      continue;
    }
    list.reflections.push_back(r);
  }
  // The entries already stand in falling d, so ReflexOrder::d needs no further sort, and the
  // stable sorts keep that order among ties.
  auto& v = list.reflections;
  if (limits.order == ReflexOrder::angle)
    std::stable_sort(v.begin(), v.end(),
                     [](const ListedReflection& x, const ListedReflection& y) { return x.bragg_angle < y.bragg_angle; });
  else if (limits.order == ReflexOrder::strength)
    std::stable_sort(v.begin(), v.end(),
                     [](const ListedReflection& x, const ListedReflection& y) { return x.out.xrh > y.out.xrh; });
  return list;
}

}  // namespace zytcli
