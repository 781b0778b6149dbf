// Per-element physics with reference numbers: edge function, dispersion
// evaluation and table fit, linear solver, absorption cross-sections,
// Debye-Waller parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "atom/atom.h"
#include "core/state.h"
#include "serve/message.h"
#include "test_support.h"

namespace {

using zyt::State;

// Relative agreement to single precision (a few units in the 6th digit).
void ExpectSingle(double got, double want, const std::string& what) {
  // The bound is relative, so 0.039214 may be off by about 7.8e-7. The 1.0e-30 term keeps the
  // tolerance above zero when the expected value is 0, which in practice then demands an exact
  // zero.
  double tol = std::abs(want) * 2.0e-5 + 1.0e-30;
  EXPECT_NEAR(got, want, tol) << what;
}

std::vector<std::string> MessageLines(int n) {
  return zyt_test::Lines(zyt::Messages().data(), n, zyt::kMsgWidth);
}

// The routines under test take much of their input from the shared State() and leave results
// there, so SetUp rebuilds what an earlier test may have changed. The wavelength is not reset: a
// test that depends on it must set st.Wave itself.
class AtomPhysics : public ::testing::Test {
 protected:
  void SetUp() override {
    zyt::CalcState& st = State();
    st.k = zyt::Constants{};
    // Has to follow the reset of st.k, which would overwrite it. The expected values below use
    // this same single-precision pi.
    st.k.pi = static_cast<float>(4.0 * std::atan(1.0));
    // Components count from 1 while the arrays count from 0, so component 1 lives in Elem[0] and
    // atomData[0].
    st.iComp = 1;
    st.Elem[0] = "Si";
    st.atomData[0] = zyt::AtomData{};
    st.elem = zyt::ElementWork{};
    // Zero stands for a sample temperature not yet set; DebyeWallerFreshLibrary depends on
    // starting from it.
    st.SampleTemp = 0;
    st.DwMode.fill(0);
    zyt::Messages().clear();
  }
};

TEST_F(AtomPhysics, EdgeFunctionReferenceValues) {
  struct Case {
    double x;
    int j;
    double want;
  } cases[] = {{2.0, 3, 0.039214}, {0.3, 1, -1.04464}, {5.0, 2, 0.060610}, {7.0, 4, 0.0}};
  // j >= 3 all use the exponent 3/2.
  cases[3].want = zyt::EdgeF(7.0, 3);
  for (const Case& c : cases)
    ExpectSingle(zyt::EdgeF(c.x, c.j), c.want, "F(" + std::to_string(c.x) + "," + std::to_string(c.j) + ")");
}

// Expanding the integrand gives F = -(1 + x^2 p/(p+2) + x^4 p/(p+4) + ...). With p = 1.75 and x =
// 0.3 that is -(1 + 0.0420 + 0.0025 + 0.0002), the -1.04464 of the reference table above.
TEST_F(AtomPhysics, EdgeFunctionAgreesWithItsIntegralBelowTheEdge) {
  // F(x, j) = p * integral_1^inf t^(1-p) / (x^2 - t^2) dt for x < 1, by
  // substitution t = 1/u^k to make the integrand smooth.
  for (int j = 1; j <= 3; ++j) {
    double p = zyt::EdgeExponent(j);
    // Staying below 1 keeps x^2 u^2 - 1 away from zero over the whole range; at x = 0.8 and u = 1
    // it is -0.36. Above the edge the integrand would have a pole at u = 1/x, and this plain sum
    // would not do.
    for (double x : {0.2, 0.5, 0.8}) {
      // t = 1/u, dt = -du/u^2: integral_0^1 u^(p-1) / (x^2 - 1/u^2) / u^2 du
      //   = integral_0^1 u^(p-1) / (x^2 u^2 - 1) du.
      const int n = 200000;
      double sum = 0;
      for (int i = 0; i < n; ++i) {
        // Midpoints never touch u = 0, where the slope of u^(p-1) is unbounded; with p = 3/2 it is
        // a square root. The large n makes up for the steep start.
        double u = (i + 0.5) / n;
        sum += std::pow(u, p - 1.0) / (x * x * u * u - 1.0);
      }
      double want = p * sum / n;
      EXPECT_NEAR(zyt::EdgeF(x, j), want, 2.0e-3 * std::abs(want)) << "j=" << j << " x=" << x;
    }
  }
}

TEST_F(AtomPhysics, EdgeFunctionIsFiniteAtItsSingularPoints) {
  for (int j = 1; j <= 3; ++j) {
    double at = zyt::EdgeF(1.0, j);
    EXPECT_TRUE(std::isfinite(at)) << j;
    EXPECT_LT(at, 0.0) << j;  // the logarithm goes to minus infinity on both sides
  }
  // A rule of its own, not the limit: the integral tends to -1 as x goes to 0, yet exactly 0 must
  // give 0. Negative and infinite arguments are answered with 0 as well.
  EXPECT_EQ(zyt::EdgeF(0.0, 1), 0.0);
  EXPECT_EQ(zyt::EdgeF(-1.0, 2), 0.0);
  EXPECT_EQ(zyt::EdgeF(INFINITY, 3), 0.0);
}

// The argument of the edge function is photon energy over edge energy, the energy being 12.3981 /
// Wave. Here x = 12.3981 / 8.98 = 1.3806, which gives a df2 of about 3.126 for strength 2.
TEST_F(AtomPhysics, DispersionOfOneEdge) {
  zyt::CalcState& st = State();
  st.Wave = 1.0f;
  st.elem.nE = 1;
  st.elem.E[0] = 8.98f;
  st.elem.g[0] = 2.0f;
  zyt::DispersionCorrections(28.0f, 1);
  double x = 12.3981 / 8.98;
  ExpectSingle(st.comp().df2, 2.0 * (st.k.pi / 2.0) * 1.75 * std::pow(x, -1.75), "df2");
  ExpectSingle(st.comp().df1, 2.0 * zyt::EdgeF(x, 1), "df1");

  // No edges: nothing; an edge at zero energy contributes nothing either.
  st.elem.nE = 0;
  // df1 and df2 still hold the values of the previous call, so the zeros show that they are set
  // anew and not added to.
  zyt::DispersionCorrections(1.0f, 1);
  EXPECT_EQ(st.comp().df1, 0.0f);
  EXPECT_EQ(st.comp().df2, 0.0f);
  st.elem.nE = 1;
  st.elem.E[0] = 0.0f;
  zyt::DispersionCorrections(1.0f, 1);
  EXPECT_EQ(st.comp().df1, 0.0f);
  EXPECT_EQ(st.comp().df2, 0.0f);
}

// The first matrix has a zero in the pivot place, so it can only be solved by exchanging the rows:
// the equations read x[1] = 2 and x[0] = 3.
TEST_F(AtomPhysics, GaussExchangesRowsOnlyForTinyPivots) {
  float a[4] = {0, 1, 1, 0};
  float b[2] = {2, 3};
  float x[2] = {-1, -1};
  int status = -1;
  zyt::GAUSS(a, b, x, 2, 2, status);
  EXPECT_EQ(status, 0);
  EXPECT_FLOAT_EQ(x[0], 3.0f);
  EXPECT_FLOAT_EQ(x[1], 2.0f);

  // A 3x3 system with leading dimension 4.
  float m[12] = {2, 1, 1, 0, 1, 3, 2, 0, 1, 0, 0, 0};
  float r[3] = {4, 5, 6};
  float s[3] = {};
  // The matrix is stored row by row, four places to a row with the last one unused. The solution
  // is 6, 15, -23; reading m by columns would give 8, -1, -11 and fail the checks below.
  zyt::GAUSS(m, r, s, 4, 3, status);
  EXPECT_EQ(status, 0);
  // Check against the original system.
  EXPECT_NEAR(2 * s[0] + 1 * s[1] + 1 * s[2], 4, 1e-5);
  EXPECT_NEAR(1 * s[0] + 3 * s[1] + 2 * s[2], 5, 1e-5);
  EXPECT_NEAR(1 * s[0], 6, 1e-5);

  // Singular: status 1 and zeros.
  float z[4] = {1, 2, 2, 4};
  float zb[2] = {1, 1};
  float zx[2] = {7, 7};
  // Eliminating the first column leaves 4 - 2 * 2 = 0 as the second pivot. The 7s put into zx
  // beforehand show that a failed solve writes zeros and does not just leave the output alone.
  zyt::GAUSS(z, zb, zx, 2, 2, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(zx[0], 0.0f);
  EXPECT_EQ(zx[1], 0.0f);
  // A zero column below the pivot threshold.
  float w[1] = {1.0e-27f};
  float wb[1] = {1};
  float wx[1] = {5};
  // A plain division would give 1e27, which a float can hold, so it is the pivot threshold and not
  // an overflow that makes this fail.
  zyt::GAUSS(w, wb, wx, 1, 1, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(wx[0], 0.0f);
}

// DISINT fits the strengths in st.elem.g to the table, and DispersionCorrections then evaluates
// them at the same st.Wave. Two edges give two unknowns, enough to meet both df1 and df2 of the
// nearest wavelength.
TEST_F(AtomPhysics, DisintReproducesTheTableRowsItUses) {
  zyt::CalcState& st = State();
  st.Wave = 1.54052f;
  auto& el = st.elem;
  el.nE = 2;
  el.E[0] = 8.98f;
  el.E[1] = 1.1f;
  const float waves[5] = {2.28962f, 1.93597f, 1.54052f, 0.70926f, 0.55936f};
  const float df1[5] = {-2.0f, -2.5f, -1.5f, 0.3f, 0.2f};
  const float df2[5] = {1.0f, 0.9f, 0.6f, 0.3f, 2.0f};
  int ierr = 0;
  zyt::DISINT(df1, df2, waves, ierr);
  EXPECT_EQ(ierr, 0);
  zyt::DispersionCorrections(63.5f, 2);
  // The nearest table point is the wavelength itself: both rows are met.
  EXPECT_NEAR(st.comp().df1, -1.5f, 1e-4);
  EXPECT_NEAR(st.comp().df2, 0.6f, 1e-4);
}

// One edge leaves one unknown, so one equation settles it: g = df1 / F(x, 1), with x about 1.947.
// The 9s and the 123 are decoys that would show up in g if another table entry were used.
TEST_F(AtomPhysics, DisintWithOneEdgeUsesOnlyTheNearestDf1) {
  zyt::CalcState& st = State();
  st.Wave = 0.70926f;
  st.elem.nE = 1;
  st.elem.E[0] = 8.98f;
  const float waves[5] = {2.28962f, 1.93597f, 1.54052f, 0.70926f, 0.55936f};
  const float df1[5] = {9, 9, 9, 0.25f, 9};
  const float df2[5] = {9, 9, 9, 123.0f, 9};
  int ierr = 0;
  zyt::DISINT(df1, df2, waves, ierr);
  EXPECT_EQ(ierr, 0);
  zyt::DispersionCorrections(63.5f, 2);
  EXPECT_NEAR(st.comp().df1, 0.25f, 1e-5);
  double x = (12.3981 / 0.70926) / 8.98;
  EXPECT_NEAR(st.elem.g[0], 0.25 / zyt::EdgeF(x, 1), 1e-5);
}

// Five wavelengths with a df1 and a df2 each make ten equations, so no more than ten strengths can
// be determined. Only the shortened edge count is checked; ierr is left open.
TEST_F(AtomPhysics, DisintKeepsTenEdges) {
  zyt::CalcState& st = State();
  st.Wave = 1.0f;
  st.elem.nE = 12;
  for (int i = 0; i < 12; ++i)
    st.elem.E[static_cast<std::size_t>(i)] = 20.0f - static_cast<float>(i);
  const float waves[5] = {2.28962f, 1.93597f, 1.54052f, 0.70926f, 0.55936f};
  const float df1[5] = {1, 2, 3, 4, 5};
  const float df2[5] = {1, 2, 3, 4, 5};
  int ierr = 0;
  zyt::DISINT(df1, df2, waves, ierr);
  EXPECT_EQ(st.elem.nE, 10);
}

TEST_F(AtomPhysics, DisintFailures) {
  zyt::CalcState& st = State();
  st.Wave = 1.54052f;
  st.elem.nE = 3;
  st.elem.E[0] = 8.98f;
  st.elem.E[1] = 1.1f;
  st.elem.E[2] = 0.9f;
  // Nonzero strengths beforehand, so that the zeros checked after the failure must have been
  // written by DISINT.
  st.elem.g.fill(5.0f);
  // Two equal wavelengths nearest: both ranks pick the later one, the rows
  // repeat and the solve fails.
  const float twice[5] = {1.5f, 1.5f, 3.0f, 4.0f, 5.0f};
  const float df[5] = {1, 2, 3, 4, 5};
  int ierr = 0;
  // Both entries of 1.5 lie 0.04052 from the wavelength, a tie for the nearest place.
  zyt::DISINT(df, df, twice, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(MessageLines(2), (std::vector<std::string>{
                                 "DISINT/GAUSS: oscillator strength interpol.failed for element <Si  >", ""}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(st.elem.g[static_cast<std::size_t>(i)], 0.0f);

  // A distance that is not a number matches no rank.
  const float waves[5] = {NAN, 1.0f, 2.0f, 3.0f, 4.0f};
  // The failure above left ierr at 1 and its text in the message lines; without resetting both,
  // the next checks could pass or fail on old results.
  ierr = 0;
  zyt::Messages().clear();
  zyt::DISINT(df, df, waves, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(MessageLines(1)[0], "DISINT/GAUSS: problem sorting tabular df1,df2 for <Si  >");
}

// Silicon in the shell model (Z = 14, s = 2.37, 4.0, 4.5, K edge 1.839 keV).
class SiliconShell : public AtomPhysics {
 protected:
  void SetUp() override {
    // Must come first: the base SetUp replaces State().elem with an empty one and would wipe the
    // silicon values.
    AtomPhysics::SetUp();
    auto& el = State().elem;
    el.nE = 1;
    el.E[0] = 1.839f;
    el.absPar = {2.37f, 4.0f, 4.5f, 0.0f, 0.0f};
  }
};

// The screened edges lie at n^2 / (R (Z - s)^2): about 6.737 for K, 36.45 for L and 90.87 for M.
// The edge energy in elem.E puts K at 12.3981 / 1.839 = 6.742 instead, so 6.739 falls between the
// two. At 100 the wave is past all three, and both results are zero without a warning or a change
// of mode.
TEST_F(SiliconShell, ReferenceCrossSections) {
  struct Case {
    float lambda;
    double sd, sq;  // sq < 0: not checked
  } cases[] = {
      {1.54052f, 1.51633e-5, 3.15535e-7},
      {10.0f, 3.15461e-4, -1},
      {6.739f, 1.03135e-3, -1},  // between the file edge and the screened edge
      {100.0f, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    State().Wave = c.lambda;
    zyt::Messages().clear();
    float sd = -1, sq = -1;
    // CROSEC may change the mode it is given, so each wavelength starts again from 1; the -1
    // values likewise show that both outputs are written.
    int mA = 1;
    zyt::CROSEC(28.0855f, 0, 0, 14, sd, sq, mA);
    std::string what = "lambda=" + std::to_string(c.lambda);
    EXPECT_EQ(mA, 1) << what;
    ExpectSingle(sd, c.sd, what + " Sd");
    if (c.sq >= 0)
      ExpectSingle(sq, c.sq, what + " Sq");
    EXPECT_EQ(MessageLines(1)[0], "") << what;
  }
}

TEST_F(SiliconShell, ExactlyAtTheEdgesIsFinite) {
  const double R = 0.001097373;
  // Screened K edge, L edge and M edge of silicon.
  for (double edge : {1.0 / (R * (14 - 2.37) * (14 - 2.37)), 4.0 / (R * 10.0 * 10.0), 9.0 / (R * 9.5 * 9.5)}) {
    // Rounding to float may put the wavelength on either side of the edge, so no value is
    // expected, only a finite one.
    State().Wave = static_cast<float>(edge);
    float sd = -1, sq = -1;
    int mA = 1;
    zyt::CROSEC(28.0855f, 0, 0, 14, sd, sq, mA);
    EXPECT_TRUE(std::isfinite(sd) && sd >= 0) << edge;
    EXPECT_TRUE(std::isfinite(sq)) << edge;
  }
}

TEST_F(AtomPhysics, CrossSectionFromConstantsAndFallbacks) {
  zyt::CalcState& st = State();
  st.Wave = 1.54f;
  float sd = 0, sq = 1;
  int mA = 2;
  // Mode 2 works from the two constants: 30 * 1.54^3 - 2 * 1.54^4 = 98.319, times 28.0855 /
  // 6.0221367e23, is 4.58531e-21, and the factor 1e16 from square centimetres to square angstroms
  // gives the expected value.
  zyt::CROSEC(28.0855f, 30.0f, 2.0f, 14, sd, sq, mA);
  EXPECT_EQ(mA, 2);
  ExpectSingle(sd, 4.58531e-5, "mode 2");
  EXPECT_EQ(sq, 0.0f);
  EXPECT_EQ(MessageLines(1)[0], "");

  const std::string fallbackLine3 = "-- Using the dispersion corrections to evaluate Xi0!";
  struct Case {
    int mA;
    float A;
    int Z;
    float s1;
    float lambda;
    std::string line1;
  } cases[] = {
      {3, 0.0f, 14, 0.0f, 1.54f, "CROSEC: unknown weigth of element <Si  >"},
      {1, 28.0f, 14, 0.0f, 1.54f, "CROSEC: unknown screening constants for element <Si  >"},
      {1, 28.0f, 5, 2.0f, 1.54f, "CROSEC: chemical number of element <Si  > not in range (6-54)"},
      {1, 28.0f, 55, 2.0f, 1.54f, "CROSEC: chemical number of element <Si  > not in range (6-54)"},
      {1, 79.9f, 35, 1.0f, 1000.0f, "CROSEC: too long wave for element <Si  >"},
  };
  // Each row trips one check: no weight, no screening constants, Z just below and just above the
  // allowed range, and a wave beyond the outermost edge. In each case CROSEC warns, falls back to
  // df2 and reports this by turning the mode into 5.
  for (const Case& c : cases) {
    zyt::Messages().clear();
    st.Wave = c.lambda;
    st.comp().df2 = 0.5f;
    st.elem.absPar = {c.s1, 4.0f, 9.0f, 12.0f, 25.0f};
    st.elem.nE = 0;
    // Passed by reference and overwritten, hence a copy of the table entry.
    int mode = c.mA;
    zyt::CROSEC(c.A, 30.0f, 2.0f, c.Z, sd, sq, mode);
    EXPECT_EQ(mode, 5) << c.line1;
    ExpectSingle(sd, 2.0 * 2.81794e-5 * c.lambda * 0.5, c.line1);
    EXPECT_EQ(sq, 0.0f);
    EXPECT_EQ(MessageLines(3), (std::vector<std::string>{c.line1, "", fallbackLine3}));
  }
  // The reference value of the df2 fallback.
  st.Wave = 1.54f;
  // The zero weight passed below forces the fallback in mode 2 too. df2 is still 0.5 from the
  // loop, so Sd = 2 * 2.81794e-5 * 1.54 * 0.5.
  mA = 2;
  zyt::CROSEC(0.0f, 30.0f, 2.0f, 14, sd, sq, mA);
  ExpectSingle(sd, 4.33963e-5, "fallback");

  // Mode 5 directly: no warning.
  zyt::Messages().clear();
  mA = 5;
  zyt::CROSEC(28.0f, 0, 0, 14, sd, sq, mA);
  ExpectSingle(sd, 4.33963e-5, "mode 5");
  EXPECT_EQ(MessageLines(1)[0], "");
}

TEST_F(AtomPhysics, BromineWithinItsNEdgeHasNoWarning) {
  zyt::CalcState& st = State();
  st.elem.absPar = {1.0f, 4.0f, 9.0f, 12.0f, 25.0f};
  st.elem.nE = 0;
  st.Wave = 1.0f;
  float sd = 0, sq = 0;
  int mA = 1;
  zyt::CROSEC(79.9f, 0, 0, 35, sd, sq, mA);
  EXPECT_EQ(mA, 1);
  EXPECT_GT(sd, 0.0f);
  EXPECT_GT(sq, 0.0f);
  EXPECT_EQ(MessageLines(1)[0], "");
}

// The function is the mean of t / (e^t - 1) over 0 to x. At 10 it is nearly pi^2 / 60 = 0.1645.
// The last argument is 543 / 293, the case used in the next test.
TEST_F(AtomPhysics, DebyeFunctionReferenceValues) {
  struct Case {
    double x, phi;
  } cases[] = {{0.5, 0.88193}, {3.0, 0.48043}, {10.0, 0.16444}, {1.85324, 0.62899}};
  for (const Case& c : cases)
    ExpectSingle(zyt::DebyeFunction(c.x), c.phi, "phi(" + std::to_string(c.x) + ")");
}

// The calls share st.SampleTemp and their order matters: the first one fixes it at 293, and the
// later ones are accepted or refused against that value.
TEST_F(AtomPhysics, DebyeWallerSampleTemperature) {
  zyt::CalcState& st = State();
  const std::string path = "/db/atom.zyt";
  float B = -1;
  int ierr = 0;
  // Mode 2 first: the sample temperature becomes room temperature.
  zyt::DebyeWaller(2, 543.0f, 0, 28.0855f, path, "Si  ", B, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(st.SampleTemp, 293.0f);
  EXPECT_NEAR(B, 0.888, 0.001);
  {
    // Planck's constant in CGS units, scaled by 1e8 so that B comes out in square angstroms. The
    // 0.62899 below is the Debye function at 543 / 293 = 1.85324.
    double hp = 1.054573e-27 * st.k.pi * 2.0e8;
    double m = 28.0855 / 6.0221367e23;
    double want = 12 * hp * hp / (m * 1.380658e-16 * 543.0) * (0.62899 / 1.85324 + 0.25);
    EXPECT_NEAR(B, want, 2e-4 * want);
  }

  // Mode 1 at 100 K then does not fit; at 0 (meaning 293) it does.
  B = 7;
  zyt::DebyeWaller(1, 0.5f, 100.0f, 28.0f, path, "Ge  ", B, ierr);
  EXPECT_EQ(ierr, 3);
  // A refused call leaves the caller's B as it was.
  EXPECT_EQ(B, 7.0f);
  EXPECT_EQ(MessageLines(3), (std::vector<std::string>{" \"/db/atom.zyt\"", "",
                                                       " - Debye-Waller data temperature mismatch for <Ge  >"}));
  ierr = 0;
  zyt::DebyeWaller(1, 0.5f, 0.0f, 28.0f, path, "Ge  ", B, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(B, 0.5f);

  // Mode 3 uses the sample temperature; theta 0 is read as 0.001.
  zyt::DebyeWaller(3, 543.0f, 0, 28.0855f, path, "Si  ", B, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(B, 0.888, 0.001);
  zyt::DebyeWaller(3, 0.0f, 0, 28.0855f, path, "Si  ", B, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(std::isfinite(B) && B > 0);

  // A zero mass.
  zyt::DebyeWaller(2, 543.0f, 0, 0.0f, path, "Si  ", B, ierr);
  EXPECT_EQ(ierr, 3);
  // Nothing cleared the messages since the temperature mismatch, so this also shows that a new
  // failure replaces the third line.
  EXPECT_EQ(MessageLines(3)[2], " - zero atomic weight for <Si  >");
}

TEST_F(AtomPhysics, DebyeWallerFreshLibrary) {
  float B = 0;
  int ierr = 0;
  // Mode 3 before anything set the sample temperature is refused.
  zyt::DebyeWaller(3, 543.0f, 0, 28.0855f, "atom.zyt", "Si  ", B, ierr);
  EXPECT_EQ(ierr, 3);
  EXPECT_EQ(MessageLines(3), (std::vector<std::string>{"Enter  sample temperature (Kelvin degr.)_?", "",
                                                       "This request is not supported in the current version of Zyt."}));
  // Mode 1 at 100 K sets it; mode 2 then does not fit.
  ierr = 0;
  zyt::DebyeWaller(1, 0.4f, 100.0f, 28.0f, "atom.zyt", "Si  ", B, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(State().SampleTemp, 100.0f);
  // Mode 2 stands for 293 K, which conflicts with the 100 K just stored: the reverse of the order
  // tried in the previous test.
  zyt::DebyeWaller(2, 543.0f, 0, 28.0855f, "atom.zyt", "Si  ", B, ierr);
  EXPECT_EQ(ierr, 3);
}

// A zero entry in DwMode lets the mode passed in stand, while a nonzero entry overrides it.
// Component 2 reads slot 1.
TEST_F(AtomPhysics, EffectiveModeFollowsTheStructure) {
  zyt::CalcState& st = State();
  st.iComp = 2;
  st.DwMode[1] = 0;
  EXPECT_EQ(zyt::EffectiveDwMode(2), 2);
  st.DwMode[1] = 3;
  EXPECT_EQ(zyt::EffectiveDwMode(2), 3);
  st.DwMode[1] = 0;
}

TEST_F(AtomPhysics, ScatteringFactor) {
  zyt::CalcState& st = State();
  auto& at = st.comp();
  // The order is a1, b1 to a4, b4 and then c, for f(s) = c + sum of a * exp(-b s^2) + df1. At s =
  // 0 the exponentials are 1, so the result is 13.9976 + 0.25.
  at.coef = {6.2915f, 2.4386f, 3.0353f, 32.3337f, 1.9891f, 0.6785f, 1.541f, 81.6937f, 1.1407f};
  at.df1 = 0.25f;
  int ierr = 0;
  double sum0 = 1.1407 + 6.2915 + 3.0353 + 1.9891 + 1.541;
  EXPECT_NEAR(zyt::Forfac(0.0f, ierr), sum0 + 0.25, 1e-5);
  EXPECT_EQ(ierr, 0);

  // b*s^2 = 50 leaves the term out, 49.99 keeps it.
  at.coef = {1.0f, 50.0f, 0, 0, 0, 0, 0, 0, 2.0f};
  at.df1 = 0;
  EXPECT_FLOAT_EQ(zyt::Forfac(1.0f, ierr), 2.0f);
  at.coef[1] = 49.99f;
  EXPECT_FLOAT_EQ(zyt::Forfac(1.0f, ierr), static_cast<float>(2.0 + std::exp(-static_cast<double>(49.99f))));
  // Negative b grows.
  at.coef[1] = -1.0f;
  EXPECT_NEAR(zyt::Forfac(1.0f, ierr), 2.0 + std::exp(1.0), 1e-5);
  EXPECT_EQ(ierr, 0);
}

// Coefficients that are all zero count as unknown: Forfac fails with code 8 instead of passing off
// a zero sum as a result. The s of the call appears in the message as 0.250, padded with blanks.
TEST_F(AtomPhysics, ScatteringFactorWithoutCoefficients) {
  zyt::CalcState& st = State();
  st.comp().coef = {};
  int ierr = 0;
  zyt::Forfac(0.25f, ierr);
  EXPECT_EQ(ierr, 8);
  EXPECT_EQ(MessageLines(9), (std::vector<std::string>{
                                 "\"Atom.zyt\" - unknown A,B,C for element <Si  >.",
                                 "You have to specify 2 close Table values s,fh(s),",
                                 "which enable ZYT to interpolate fh(0.250    ):",
                                 "",
                                 " Enter s1<s, fh(s1)_?______________________",
                                 " Enter s2>s, fh(s2)_?______________________",
                                 "",
                                 "This request is not supported in the current version of Zyt.",
                                 "",
                             }));
}

}  // namespace
