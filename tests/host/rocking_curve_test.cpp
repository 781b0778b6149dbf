// Rocking curves against the closed forms of dynamical theory.
#include "rocking_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zytcli {
namespace {

// Compares ComputeCurve with results known in closed form: the Darwin curve of a thick crystal,
// the Pendelloesung of plates, and the scaling with polarisation, asymmetry and energy. Each test
// makes the susceptibilities with ChiFromLibrary at the Bragg angle, describes the crystal in a
// CrystalCut and the scan in a ScanSpec, and reads the sampled curve or its figures. Other tests
// set the first-order form against the exact one and the vector loops against the scalar path, and
// check refusals and the automatic range. Offsets are in microradians on the angle axis and in eV
// on the energy axis.
constexpr double kPi = std::numbers::pi;
// Si 111 at Cu-Ka1, the susceptibilities rounded.
constexpr double kWave = 1.5406, kD111 = 3.13560;

// Only these four values are set and the other fields keep their defaults. Passing zero for xi0
// and xih gives a crystal without absorption, which the closed forms need. The angle must be the
// Bragg angle of the same wave and d that the cut uses.
PolarisedChi Centric(double xr0, double xi0, double xrh, double xih, double theta) {
  ReflexChi r;
  r.xr0 = xr0;
  r.xi0 = xi0;
  r.xrh = xrh;
  r.xid = xih;
  return ChiFromLibrary(r, theta);
}

// Leaving t empty means a crystal thick enough to have no back face, which only the Bragg case
// accepts. An energy of 0 will do for angle scans, but an energy scan refuses it.
CrystalCut CutOf(double wave, double kev, double d, Geometry geometry = Geometry::bragg, double asym = 0,
                 std::optional<double> t = std::nullopt) {
  CrystalCut c;
  c.wave = wave;
  c.energy_kev = kev;
  c.d = d;
  c.geometry = geometry;
  c.asym_deg = asym;
  c.thickness_um = t;
  return c;
}

// Leaving from and to empty lets ComputeCurve choose the range itself.
ScanSpec SpecOf(ScanAxis axis, std::optional<double> from = std::nullopt, std::optional<double> to = std::nullopt,
                int points = 501) {
  ScanSpec s;
  s.axis = axis;
  s.from = from;
  s.to = to;
  s.points = points;
  return s;
}

// The result is dereferenced unchecked, so wave must not exceed 2 d, beyond which there is no
// Bragg angle to return.
double Theta(double wave, double d) { return *BraggAngle(wave, d); }

// First-order refraction shift of the centre, radians.
double Shift(double xr0, double theta, double b) {
  // The sum 1 + 1/|b| holds for the Bragg case, where b is negative. For b = -1 it leaves -xr0 /
  // sin(2 theta), which is 31.5 urad for xr0 = -1.5e-5 at Cu-Ka1.
  return -xr0 * (1 + 1 / std::fabs(b)) / (2 * std::sin(2 * theta));
}

// The Darwin curve's integral over |eta| <= L in units of the half-width.
double DarwinIntegral(double l) {
  // Outside total reflection the curve is (|eta| - sqrt(eta^2 - 1))^2, and prim is its
  // antiderivative. The plateau from -1 to 1 adds 2, and each tail tends to 1/3, so the whole
  // approaches 8/3. The power needs l of at least 1, or its base turns negative.
  auto prim = [](double e) { return 2 * e * e * e / 3 - e - 2.0 / 3 * std::pow(e * e - 1, 1.5); };
  return 2 + 2 * (prim(l) - prim(1));
}

// A refused request is reported here, but the test goes on with the curve as returned. Tests that
// expect an error must therefore call ComputeCurve directly.
Curve Scan(const PolarisedChi& chi, CrystalCut cut, double from, double to, int points,
           BeamPolarisation pol = BeamPolarisation::sigma, Dispersion disp = Dispersion::automatic,
           ScanAxis axis = ScanAxis::angle) {
  ScanSpec s = SpecOf(axis, from, to, points);
  s.polarisation = pol;
  s.dispersion = disp;
  Curve c = ComputeCurve(chi, cut, s);
  EXPECT_EQ(c.error, "");
  return c;
}

TEST(RockingCurve, ThickNonAbsorbingCrystalIsTheDarwinCurve) {
  const double theta = Theta(kWave, kD111), xr0 = -1.5e-5, xrh = 8e-6;
  const auto chi = Centric(xr0, 0, xrh, 0, theta);
  CrystalCut cut = CutOf(kWave, 0, kD111);
  // This is 33.6 urad. The reflectivity falls to one half at |eta| = 3 / (2 sqrt 2) = 1.0607,
  // where (1.0607 - 0.3536)^2 = 0.5, so the full width at half maximum is 1.0607 times the
  // plateau.
  const double width = 2 * xrh / std::sin(2 * theta) * 1e6;  // urad, total reflection
  const double centre = Shift(xr0, theta, -1) * 1e6;
  // The scan runs to 60 half-widths on either side in steps of 0.005. The tails fall off slowly,
  // so the integral is compared with the closed form cut at the same 60 and not with 8/3.
  const double l = 60;
  for (Dispersion disp : {Dispersion::first_order, Dispersion::exact}) {
    SCOPED_TRACE(disp == Dispersion::exact ? "exact" : "first order");
    const Curve c = Scan(chi, cut, centre - l * width / 2, centre + l * width / 2, 24001,
                         BeamPolarisation::sigma, disp);
    const auto& f = c.figures;
    ASSERT_TRUE(f.fwhm && f.centre_offset);
    // The exact solution sends a few 1e-9 into the specular beam.
    EXPECT_NEAR(f.peak_reflectivity, 1, 1e-8);
    EXPECT_NEAR(*f.fwhm / width, 3 / (2 * std::sqrt(2.0)), 1e-3);
    EXPECT_NEAR(*f.integrated_reflectivity / (width / 2), DarwinIntegral(l), 2e-3);
    EXPECT_NEAR(*f.centre_offset, centre, 1e-3 * width);
    // Total reflection over exactly the Darwin width.
    for (std::size_t i = 0; i < c.offset.size(); ++i) {
      // Here eta is the offset in half-widths from the centre. Points between 0.98 and 1.02 are
      // left out, because the curve breaks sharply at 1 and a tiny shift of the centre would move
      // them across the edge. At 1.02 the Darwin curve is already down to 0.67.
      const double eta = (c.offset[i] - centre) / (width / 2);
      if (std::fabs(eta) < 0.98) {
        ASSERT_NEAR(c.reflectivity[i], 1, 1e-7) << c.offset[i];
      } else if (std::fabs(eta) > 1.02) {
        ASSERT_LT(c.reflectivity[i], 0.9) << c.offset[i];
      }
    }
  }
}

// The centre of the reflection in first-order theory, where alpha equals
// -chi0 (1 - b) / b, as an angle offset in urad.
double CentreOffset(double xr0, double b, double theta) {
  // For b = -1 the value a is 2 xr0, and the offset agrees with Shift to first order. For b = 1,
  // the symmetric Laue case, a is 0 and the centre stays at the Bragg angle.
  const double x = 2 * std::sin(theta);
  const double a = -xr0 * (1 - b) / b;
  return (std::asin(std::sin(theta) - a / (2 * x)) - theta) * 1e6;
}

TEST(RockingCurve, NonAbsorbingPlatesFollowPendelloesung) {
  const double xr0 = -1.5e-5, xrh = 8e-6;
  struct Case {
    Geometry geometry;
    double wave, d, t_um;
  } cases[] = {
      {Geometry::bragg, kWave, kD111, 0.02},  // kinematical
      {Geometry::bragg, kWave, kD111, 2},
      {Geometry::bragg, kWave, kD111, 6},
      {Geometry::laue, 0.61992, 1.92010, 20},
      {Geometry::laue, 0.61992, 1.92010, 45},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.t_um);
    const double theta = Theta(k.wave, k.d);
    const auto chi = Centric(xr0, 0, xrh, 0, theta);
    const bool bragg = k.geometry == Geometry::bragg;
    const double gamma = bragg ? std::sin(theta) : std::cos(theta);
    // The factor 1e-4 turns Angstrom into micrometres. The Bragg plates get 4.73 um, so 2 um gives
    // a = 1.33 and a peak of tanh^2 a = 0.75. The Laue plates get 7.65 um, and their peak swings
    // with thickness as sin^2 a.
    const double lambda0 = k.wave * gamma / xrh * 1e-4;  // um, Pendelloesung distance
    const double a = kPi * k.t_um / lambda0;
    CrystalCut cut = CutOf(k.wave, 0, k.d, k.geometry, 0, k.t_um);
    const double c = CentreOffset(xr0, bragg ? -1 : 1, theta);
    for (Dispersion disp : {Dispersion::first_order, Dispersion::exact}) {
      // Three points in so narrow a range put index 1 on the centre itself, where the closed forms
      // hold.
      const Curve curve = Scan(chi, cut, c - 1e-6, c + 1e-6, 3, BeamPolarisation::sigma, disp);
      const double r = curve.reflectivity[1];
      const double expect = bragg ? std::pow(std::tanh(a), 2) : std::pow(std::sin(a), 2);
      // The exact phase differs from the first-order one by about |chih|.
      EXPECT_NEAR(r / expect, 1, disp == Dispersion::exact ? 2e-3 : 1e-6);
      if (k.t_um < 0.1) {
        // At 0.02 um a is 0.0133, and tanh^2 a differs from a^2 by the fraction 2 a^2 / 3 =
        // 1.2e-4, which is within the tolerance.
        EXPECT_NEAR(r / (a * a), 1, 2e-4);  // the kinematical limit
      }
    }
    // Without absorption nothing is lost: reflected and transmitted add to 1.
    const Curve wide = Scan(chi, cut, c - 300, c + 300, 301, BeamPolarisation::sigma, Dispersion::first_order);
    for (std::size_t i = 0; i < wide.offset.size(); ++i)
      ASSERT_NEAR(wide.reflectivity[i] + wide.transmission[i], 1, 1e-9) << wide.offset[i];
  }
}

TEST(RockingCurve, PiIsSigmaWithTheFactorCos2Theta) {
  const double theta = Theta(kWave, kD111), xrh = 8e-6;
  const auto chi = Centric(-1.5e-5, 0, xrh, 0, theta);
  CrystalCut cut = CutOf(kWave, 0, kD111);
  const Curve s = Scan(chi, cut, -200, 300, 20001, BeamPolarisation::sigma);
  const Curve p = Scan(chi, cut, -200, 300, 20001, BeamPolarisation::pi);
  const Curve u = Scan(chi, cut, -200, 300, 20001, BeamPolarisation::unpolarised);
  // The polarisation factor multiplies xrh, and the width is proportional to it, so the ratio is
  // |cos(2 theta)|, about 0.88 here.
  EXPECT_NEAR(*p.figures.fwhm / *s.figures.fwhm, std::fabs(std::cos(2 * theta)), 1e-3);
  EXPECT_NEAR(u.reflectivity[9000], 0.5 * (s.reflectivity[9000] + p.reflectivity[9000]), 1e-15);
}

TEST(RockingCurve, AsymmetricCutScalesAsOneOverRootB) {
  const double theta = Theta(kWave, kD111), xr0 = -1.5e-5, xrh = 8e-6;
  const auto chi = Centric(xr0, 0, xrh, 0, theta);
  auto figures = [&](double asym_deg) {
    const double a = asym_deg * kPi / 180;
    // The angle of incidence is theta - a and the exit angle theta + a. At 9 degrees of asymmetry
    // b is -0.23, which widens the curve by 1 / sqrt(0.23) = 2.08, while -6 degrees gives b =
    // -2.42 and narrows it to 0.64.
    const double b = -std::sin(theta - a) / std::sin(theta + a);
    const double half = xrh / (std::sqrt(std::fabs(b)) * std::sin(2 * theta)) * 1e6;
    const double c = CentreOffset(xr0, b, theta);
    // The range grows with the half-width, so each curve is cut at the same eta and sampled
    // equally finely. With a fixed range the lost tails would spoil the ratio of the integrals.
    CrystalCut cut = CutOf(kWave, 0, kD111, Geometry::bragg, asym_deg);
    return std::pair(Scan(chi, cut, c - 40 * half, c + 40 * half, 16001).figures, b);
  };
  const auto [sym, b_sym] = figures(0);
  for (double asym : {-6.0, 4.0, 9.0}) {
    SCOPED_TRACE(asym);
    const auto [f, b] = figures(asym);
    const double scale = 1 / std::sqrt(std::fabs(b));
    // gamma0 changes across the curve, by ~1e-3 at the 5 degree incidence
    EXPECT_NEAR(*f.fwhm / *sym.fwhm, scale, 3e-3 * scale);
    EXPECT_NEAR(*f.integrated_reflectivity / *sym.integrated_reflectivity, scale, 3e-3 * scale);
  }
}

// With absorption and a general phase, away from grazing, the quartic and
// the first-order form give the same curve.
TEST(RockingCurve, ExactAndFirstOrderAgreeAwayFromGrazing) {
  ReflexChi r{-1.5077e-5, 3.46e-7, 7.964e-6, 0.25, 2.37e-7, 0.25, 4e-9, -0.5};
  struct Case {
    Geometry geometry;
    double wave, d, asym;
    std::optional<double> t;
  } cases[] = {
      {Geometry::bragg, kWave, kD111, 0, std::nullopt},
      {Geometry::bragg, kWave, kD111, 5, std::nullopt},
      {Geometry::bragg, kWave, kD111, -5, 3.0},
      {Geometry::laue, 0.61992, 1.92010, 0, 50.0},
      {Geometry::laue, 0.61992, 1.92010, 20, 300.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.asym);
    const auto chi = ChiFromLibrary(r, Theta(k.wave, k.d));
    CrystalCut cut = CutOf(k.wave, 0, k.d, k.geometry, k.asym, k.t);
    for (BeamPolarisation pol : {BeamPolarisation::sigma, BeamPolarisation::pi}) {
      ScanSpec s;
      // The range is left to ComputeCurve for both forms. The transmissions are compared index by
      // index below, which relies on the two curves sharing one grid.
      s.points = 801;
      s.polarisation = pol;
      s.dispersion = Dispersion::first_order;
      const Curve a = ComputeCurve(chi, cut, s);
      s.dispersion = Dispersion::exact;
      const Curve b = ComputeCurve(chi, cut, s);
      ASSERT_EQ(a.error, "");
      ASSERT_EQ(b.error, "");
      // The exact flag tells which form was used, so these two checks make sure that the
      // comparison is not of one form with itself.
      EXPECT_FALSE(a.exact);
      EXPECT_TRUE(b.exact);
      // Compared by the figures: on a steep flank a shift of 1e-3 widths is
      // a large change of the point.
      const CurveFigures& fa = a.figures;
      const CurveFigures& fb = b.figures;
      ASSERT_TRUE(fa.fwhm && fb.fwhm);
      EXPECT_NEAR(fb.peak_reflectivity / fa.peak_reflectivity, 1, 1e-3);
      EXPECT_NEAR(*fb.fwhm / *fa.fwhm, 1, 1e-3);
      EXPECT_NEAR(*fb.integrated_reflectivity / *fa.integrated_reflectivity, 1, 1e-3);
      EXPECT_NEAR(*fb.centre_offset, *fa.centre_offset, 1e-2 * *fa.fwhm);
      for (std::size_t i = 0; i < a.offset.size(); ++i)
        ASSERT_NEAR(a.transmission[i], b.transmission[i], 2e-3) << a.offset[i];
    }
  }
}

// Si 111 at 8.048 keV cut at 14.2 degrees: the beam comes in at 0.021 degrees,
// below the critical angle. The first-order width is 1224 urad; the exact
// curve is much narrower and shifted by several mrad.
TEST(RockingCurve, GrazingIncidenceTakesTheQuartic) {
  // The critical angle is about sqrt(1.5077e-5) = 3.9 mrad, or 0.22 degrees, some ten times the
  // angle of incidence.
  ReflexChi r{-1.5077e-5, 3.46e-7, 7.964e-6, 0.25, 2.37e-7, 0.25, 0, 0};
  const double wave = 12.398419843320026 / 8.048;
  const auto chi = ChiFromLibrary(r, Theta(wave, kD111));
  CrystalCut cut = CutOf(wave, 8.048, kD111, Geometry::bragg, 14.2);
  // The dispersion is not set, so the check of the exact flag shows that ComputeCurve turns to the
  // quartic of its own accord.
  ScanSpec s;
  s.points = 4001;
  const Curve c = ComputeCurve(chi, cut, s);
  ASSERT_EQ(c.error, "");
  EXPECT_TRUE(c.exact);
  ASSERT_TRUE(c.figures.fwhm);
  EXPECT_NEAR(*c.figures.fwhm, 168, 168 * 0.05);
  EXPECT_NEAR(*c.figures.centre_offset, 3600, 3600 * 0.05);
  EXPECT_LT(c.figures.peak_reflectivity, 1);
}

TEST(RockingCurve, EnergyCurveStaysFiniteAtBackscattering) {
  const double xr0 = -1e-5, xrh = 4e-6, d = 1.0;
  for (double theta_deg : {60.0, 89.5, 90.0}) {
    SCOPED_TRACE(theta_deg);
    const double theta = theta_deg * kPi / 180;
    // At 90 degrees the wavelength is set to 2 d directly, so that rounding cannot carry it past
    // the limit where the Bragg angle ceases to exist.
    const double wave = theta_deg == 90 ? 2 * d : 2 * d * std::sin(theta);
    const double kev = 12.398419843320026 / wave;
    const double t = *BraggAngle(wave, d);
    EXPECT_NEAR(t, theta, 1e-12);
    const auto chi = Centric(xr0, 0, xrh, 0, t);
    CrystalCut cut = CutOf(wave, kev, d);
    ScanSpec s;
    s.axis = ScanAxis::energy;
    s.points = 8001;
    const Curve c = ComputeCurve(chi, cut, s);
    ASSERT_EQ(c.error, "");
    const double s2 = std::pow(std::sin(t), 2);
    // The angular width 2 xrh / sin(2 theta) diverges at 90 degrees, but multiplied by E
    // cot(theta) it becomes E xrh / sin^2(theta), which stays finite. At 90 degrees and 6199 eV
    // that is 0.025 eV.
    const double width_ev = kev * 1e3 * xrh / s2;  // total-reflection band
    ASSERT_TRUE(c.figures.fwhm);
    EXPECT_NEAR(*c.figures.fwhm / width_ev, 3 / (2 * std::sqrt(2.0)), 2e-3);
    EXPECT_NEAR(*c.figures.centre_offset, kev * 1e3 * -xr0 / (2 * s2), 2e-3 * width_ev);
    EXPECT_NEAR(c.figures.peak_reflectivity, 1, 1e-6);
  }
}

// Scans within 1e-2 rad of a Bragg case take the vector loops (vector
// exponential and sine, one clone per instruction set), wider ones compute
// point by point with the scalar functions: on the points both sample, the
// two must agree to round-off, thick plates and their fast fringes included
// (whose phase, some 1e4 rad in the far tails, is itself known to 1e-12).
TEST(RockingCurve, VectorLoopsAgreeWithThePointByPointPath) {
  // The near scan stays within the limit of 10000 urad and the wide one goes beyond it to 10800,
  // so the two take different paths.
  ReflexChi r{-1.5169e-5, 3.513e-7, 8.25e-6, 0.7331, 2.6e-7, 0.7331, 0, 0};
  const auto chi = ChiFromLibrary(r, Theta(kWave, kD111));
  for (std::optional<double> t : {std::optional<double>(), std::optional<double>(10), std::optional<double>(1000)}) {
    for (BeamPolarisation pol : {BeamPolarisation::sigma, BeamPolarisation::pi, BeamPolarisation::unpolarised}) {
      SCOPED_TRACE(testing::Message() << (t ? *t : 0) << " um, polarisation " << int(pol));
      const CrystalCut cut = CutOf(kWave, 8.048, kD111, Geometry::bragg, 0, t);
      // Steps of 1 urad from whole offsets, so that the grids share points.
      const Curve near = Scan(chi, cut, -9000, 9000, 18001, pol, Dispersion::first_order);
      const Curve wide = Scan(chi, cut, -10800, 10800, 21601, pol, Dispersion::first_order);
      ASSERT_EQ(near.offset.size(), 18001u);
      ASSERT_EQ(wide.offset.size(), 21601u);
      double worst = 0;
      for (std::size_t i = 0; i < near.offset.size(); ++i) {
        // Both grids step by 1 urad, and the wide one starts 1800 urad earlier, hence the shift by
        // 1800. Equality is exact because the offsets are whole numbers.
        ASSERT_EQ(near.offset[i], wide.offset[i + 1800]);
        for (auto [a, b] : {std::pair(near.reflectivity[i], wide.reflectivity[i + 1800]),
                            std::pair(near.transmission[i], wide.transmission[i + 1800])})
          if (a != b)
            worst = std::max(worst, std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)));
      }
      EXPECT_LT(worst, 1e-10);
    }
  }
}

TEST(RockingCurve, BadRequestsAreRefused) {
  const double theta = Theta(kWave, kD111);
  const auto chi = Centric(-1.5e-5, 0, 8e-6, 0, theta);
  const auto none = Centric(-1.5e-5, 0, 0, 0, theta);
  struct Case {
    CrystalCut cut;
    ScanSpec scan;
    const PolarisedChi* chi;
    const char* error;
  } cases[] = {
      {CutOf(kWave, 0, 0.7), ScanSpec{}, &chi, "the reflection does not exist at this wavelength"},
      {CutOf(kWave, 0, kD111, Geometry::laue), ScanSpec{}, &chi, "a Laue-case curve needs the thickness of the plate"},
      {CutOf(kWave, 0, kD111, Geometry::bragg, 15), ScanSpec{}, &chi, "the asymmetry angle is not smaller than the Bragg angle"},
      {CutOf(kWave, 0, kD111, Geometry::bragg, 0, -1.0), ScanSpec{}, &chi, "the thickness must be a positive number of micrometres"},
      {CutOf(kWave, 0, kD111), SpecOf(ScanAxis::angle, 5.0, 1.0), &chi, "the scan range must run from a smaller to a larger offset"},
      {CutOf(kWave, 0, kD111), SpecOf(ScanAxis::angle, std::nullopt, std::nullopt, 1), &chi,
       "the number of points must be 2 to 1000001"},
      {CutOf(kWave, 0, kD111), SpecOf(ScanAxis::energy), &chi, "an energy scan needs the energy"},
      {CutOf(kWave, 0, kD111), SpecOf(ScanAxis::angle, -3e5, 0.0), &chi,
       "the scan reaches incidence angles at or below the surface"},
      {CutOf(kWave, 0, kD111), ScanSpec{}, &none, "the reflection has no structure factor: it reflects nothing"},
      {CutOf(kWave, 8.048, kD111), SpecOf(ScanAxis::energy, -9000.0, 10.0), &chi,
       "the scan reaches photon energies at or below zero"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(ComputeCurve(*k.chi, k.cut, k.scan).error, k.error);
}

TEST(RockingCurve, AutomaticRangeHoldsTheCurveAndItsTails) {
  ReflexChi r{-1.5077e-5, 3.46e-7, 7.964e-6, 0, 2.37e-7, 0, 0, 0};
  // The 0.3 um plate is far thinner than the Pendelloesung distance, so its thickness sets the
  // width: over 200 urad against some 36 for the thick crystal. The automatic range has to follow
  // both.
  for (std::optional<double> t : {std::optional<double>(), std::optional<double>(0.3)}) {
    const auto chi = ChiFromLibrary(r, Theta(kWave, kD111));
    CrystalCut cut = CutOf(kWave, 8.048, kD111, Geometry::bragg, 0, t);
    for (ScanAxis axis : {ScanAxis::angle, ScanAxis::energy}) {
      ScanSpec s;
      s.axis = axis;
      const Curve c = ComputeCurve(chi, cut, s);
      ASSERT_EQ(c.error, "");
      ASSERT_TRUE(c.figures.fwhm);
      const double span = c.offset.back() - c.offset.front();
      EXPECT_GT(span, 6 * *c.figures.fwhm);
      EXPECT_LT(std::max(c.reflectivity.front(), c.reflectivity.back()), 0.02 * c.figures.peak_reflectivity);
    }
  }
}

}  // namespace
}  // namespace zytcli
