#include "dynamical.h"

#include <cmath>
#include <numbers>

namespace zytcli {

namespace {
constexpr double kRad = std::numbers::pi / 180;
}

bool IsForbidden(const ReflexOut& r, float xr0) {
  return r.xrh == 0 || static_cast<double>(r.xrh) < kForbiddenRatio * std::fabs(xr0);
}

template <typename Real>
Real PhaseInRange(Real p) {
  if (!std::isfinite(p))
    return p;
  // A phase of pi whose structure sum has an imaginary part of rounding
  // size comes out a few float steps above -1 (sapphire 1 1 -2 0): it is
  // pi, and printed with five decimals it would read -1.00000.
  if (p < -1 + kPhaseSnap || p > 1)
    p = 1;
  return p == 0 ? Real(0) : p;
}

float PhaseOverPi(float p) { return PhaseInRange(p); }
double PhaseOverPi(double p) { return PhaseInRange(p); }

bool AsymmetryFits(double theta_deg, double asym_deg) { return std::fabs(asym_deg) < theta_deg; }

std::optional<Dynamical> DeriveDynamical(const ReflexOut& r, float xr0, double wave, double energy_kev,
                                         double asym_deg) {
  const double theta_deg = r.qb;
  // The library gives 90 degrees for near-backscattering, where these
  // two-beam formulas diverge.
  if (!(theta_deg > 0 && theta_deg < 90) || !(wave > 0) || !AsymmetryFits(theta_deg, asym_deg))
    return std::nullopt;
  const double theta = theta_deg * kRad, alpha = asym_deg * kRad;
  const double gamma0 = std::sin(theta - alpha);   // incidence direction cosine
  const double gammah = -std::sin(theta + alpha);  // exit direction cosine
  const double sin2t = std::sin(2 * theta);
  Dynamical d;
  d.b = gamma0 / gammah;
  const double abs_b = std::fabs(d.b);
  d.refraction_shift = -static_cast<double>(xr0) * (1 + 1 / abs_b) / (2 * sin2t);
  d.corrected_angle = theta_deg + d.refraction_shift / kRad;
  if (IsForbidden(r, xr0))
    return d;

  const double xrh = r.xrh, xid = r.xid;
  const double chih = std::sqrt(xrh * xrh + xid * xid);  // dipole parts
  const double tan_t = std::tan(theta);
  auto pol = [&](double c) {
    Polarisation p;
    if (!(c > 0))
      return p;
    p.darwin_width = 2 * c * chih / (std::sqrt(abs_b) * std::fabs(sin2t));
    p.extinction_length = wave * std::sqrt(std::fabs(gamma0 * gammah)) / (std::numbers::pi * c * xrh);
    if (tan_t > 0 && std::isfinite(tan_t)) {
      p.resolution = *p.darwin_width / tan_t;
      p.resolution_ev = *p.resolution * energy_kev * 1e3;
    }
    return p;
  };
  d.sigma = pol(1);
  d.pi = pol(std::fabs(std::cos(2 * theta)));
  return d;
}

}  // namespace zytcli
