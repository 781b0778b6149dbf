#include "dynamical.h"

#include <cmath>
#include <numbers>

#include "rocking_curve.h"

namespace zytcli {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kRad = kPi / 180;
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

namespace {

// The rocking curve of a thick crystal in the cut, both polarisations: its
// FWHM, centre and peak.
void AddCurveFigures(Dynamical& d, const ReflexOut& r, float xr0, float xi0, double wave, double energy_kev,
                  double asym_deg) {
  const double theta = d.bragg_angle * kRad;
  ReflexChi chi;
  chi.xr0 = xr0;
  chi.xi0 = xi0;
  chi.xrh = r.xrh;
  chi.xrh_phase = r.xrh_phase;
  chi.xid = r.xid;
  chi.xid_phase = r.xid_phase;
  chi.xiq = r.xiq;
  chi.xiq_phase = r.xiq_phase;
  CrystalCut cut;
  cut.wave = wave;
  cut.energy_kev = energy_kev;
  cut.d = wave / (2 * std::sin(theta));
  cut.asym_deg = asym_deg;
  const PolarisedChi pc = ChiFromLibrary(chi, theta);
  for (auto [pol, p] : {std::pair{BeamPolarisation::sigma, &d.sigma}, std::pair{BeamPolarisation::pi, &d.pi}}) {
    // A polarisation without values (left out with its note, or C = 0)
    // gets no curve either.
    if (!p->extinction_length)
      continue;
    ScanSpec s;
    s.points = 801;
    s.polarisation = pol;
    const Curve c = ComputeCurve(pc, cut, s);
    if (!c.error.empty())
      continue;
    p->curve_peak = c.figures.peak_reflectivity;
    if (c.figures.fwhm)
      p->curve_fwhm = *c.figures.fwhm * 1e-6;
    if (c.figures.centre_offset)
      p->curve_centre = *c.figures.centre_offset * 1e-6;
  }
}

}  // namespace

std::optional<Dynamical> DeriveDynamical(const ReflexOut& r, float xr0, double wave, double energy_kev,
                                         double asym_deg, const DynamicalOptions& opt) {
  double theta_deg = r.qb;
  // The library rounds lambda/2d >= 0.9999 to 90 degrees: the host's angle there.
  if (opt.host_angle && std::isfinite(*opt.host_angle) && (theta_deg >= 90 || std::fabs(*opt.host_angle - theta_deg) > 1e-4))
    theta_deg = *opt.host_angle;
  if (!(theta_deg > 0 && theta_deg <= 90) || !(wave > 0) || !AsymmetryFits(theta_deg, asym_deg))
    return std::nullopt;
  const double theta = theta_deg * kRad, alpha = asym_deg * kRad;
  const double gamma0 = std::sin(theta - alpha);   // incidence direction cosine
  const double gammah = -std::sin(theta + alpha);  // exit direction cosine
  const double sin2t = std::sin(2 * theta);
  Dynamical d;
  d.bragg_angle = theta_deg;
  d.b = gamma0 / gammah;
  const double abs_b = std::fabs(d.b);
  d.refraction_shift = -static_cast<double>(xr0) * (1 + 1 / abs_b) / (2 * sin2t);
  d.corrected_angle = theta_deg + d.refraction_shift / kRad;
  if (IsForbidden(r, xr0))
    return d;

  // One |chih| for the widths, dE/E and the extinction length, with the
  // dipole absorption part: |sqrt(chih chihbar)| wherever the phases of xrh
  // and xid are equal or opposite (any crystal of one element), and within
  // |xid/xrh|^2 of it elsewhere.
  const double xrh = r.xrh, xid = r.xid;
  const double chih = std::sqrt(xrh * xrh + xid * xid);
  const double tan_t = std::tan(theta);
  const double sin_t = std::sin(theta);
  // Near backscattering the curve in angle runs into 90 degrees, where the
  // incidence angle turns back: once the shifted centre and two widths reach
  // half the distance to 90 degrees the curve in angle widens and folds, and
  // the two-beam widths and shift in angle mean nothing (the corrected angle
  // would pass 90 degrees), while dE/E and the extinction length stay finite.
  const double sigma_width = 2 * chih / (std::sqrt(abs_b) * std::fabs(sin2t));
  if (!(std::isfinite(sigma_width) && d.refraction_shift + 2 * sigma_width < (kPi / 2 - theta) / 2)) {
    d.angle_quantities = false;
    d.notes.push_back("near backscattering: widths and shift in angle left out, the curve in angle folds at 90 degrees");
  }
  auto pol = [&](double c) {
    Polarisation p;
    if (!(c > 0))
      return p;
    if (opt.xi0 > 0 && c * chih < opt.xi0) {
      p.note = "C|chih| below xi0: absorption outweighs the reflection";
      return p;
    }
    if (d.angle_quantities) {
      p.darwin_width = 2 * c * chih / (std::sqrt(abs_b) * std::fabs(sin2t));
      p.darwin_width_exit = *p.darwin_width * abs_b;
    }
    // Lambda0 / pi: the 1/e depth of the amplitude at the centre.
    p.extinction_length = wave * std::sqrt(std::fabs(gamma0 * gammah)) / (kPi * c * chih);
    if (p.darwin_width && tan_t > 0 && std::isfinite(tan_t))
      p.resolution = *p.darwin_width / tan_t;
    else
      p.resolution = c * chih / (std::sqrt(abs_b) * sin_t * sin_t);  // the same, finite at 90 degrees
    p.resolution_ev = *p.resolution * energy_kev * 1e3;
    return p;
  };
  d.sigma = pol(1);
  d.pi = pol(std::fabs(std::cos(2 * theta)));
  if (d.pi.note.size())
    d.notes.push_back("pi: " + d.pi.note);

  const double critical = std::sqrt(std::fabs(double(xr0)));
  const double glancing = std::min(std::asin(std::min(1.0, gamma0)), std::asin(std::min(1.0, std::fabs(gammah))));
  d.grazing = glancing < kGrazingCritical * critical;
  // The curve in angle folds near backscattering: no figures from it there.
  if ((opt.with_curve || d.grazing) && d.angle_quantities) {
    AddCurveFigures(d, r, xr0, opt.xi0, wave, energy_kev, asym_deg);
    if (d.grazing) {
      // The first-order width and shift grow without bound at grazing
      // angles; the exact curve's stand in for them.
      for (Polarisation* p : {&d.sigma, &d.pi}) {
        p->darwin_width = p->curve_fwhm;
        p->darwin_width_exit = p->curve_fwhm ? std::optional<double>(*p->curve_fwhm * abs_b) : std::nullopt;
        if (p->darwin_width && tan_t > 0 && std::isfinite(tan_t)) {
          p->resolution = *p->darwin_width / tan_t;
          p->resolution_ev = *p->resolution * energy_kev * 1e3;
        }
      }
      if (d.sigma.curve_centre) {
        d.refraction_shift = *d.sigma.curve_centre;
        d.corrected_angle = theta_deg + d.refraction_shift / kRad;
      }
      d.notes.push_back("grazing incidence or exit: width and shift from the exact curve (its FWHM and centre)");
    }
  }
  return d;
}

}  // namespace zytcli
