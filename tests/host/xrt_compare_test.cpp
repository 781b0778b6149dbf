// Our rocking curves against python3-xrt's, with xrt's susceptibilities on
// both sides: the figures of each curve agree within 1 %.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "rocking_curve.h"

namespace zytcli {
namespace {

// One pair of reference curves as the script prints it. A t_um above 0 sets the thickness of the
// cut; 0 leaves the cut's default.
struct XrtCase {
  std::string name, geometry;
  double t_um = 0, wave = 0, d = 0, lo = 0, hi = 0;
  int points = 0;
  Complex chi0, chih, chihbar;
  std::vector<double> sigma, pi;
};

// Runs the script and collects its whole output before parsing, since the exit status is known
// only at the end. A failed start or a non-zero exit returns no cases and puts the reason in why.
std::vector<XrtCase> ReadXrt(std::string& why) {
  const std::string cmd = std::string(ZYT_PYTHON_EXE) + " " + ZYT_SOURCE_DIR "/tests/support/xrt_curves.py reference";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  if (!pipe) {
    why = "cannot start " + cmd;
    return {};
  }
  std::string text;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0)
    text.append(buf, n);
  // release() takes the pipe from the unique_ptr, which would otherwise close it a second time.
  if (pclose(pipe.release()) != 0) {
    why = "python3-xrt did not run: " + cmd;
    return {};
  }
  std::vector<XrtCase> cases;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "case") {
      XrtCase c;
      ls >> c.name >> c.geometry >> c.t_um >> c.wave >> c.d >> c.lo >> c.hi >> c.points;
      // The chi, sigma and pi lines that follow fill the last case, so the case line has to come
      // first.
      cases.push_back(c);
    } else if (tag == "chi" && !cases.empty()) {
      double v[6];
      for (double& x : v)
        ls >> x;
      cases.back().chi0 = {v[0], v[1]};
      cases.back().chih = {v[2], v[3]};
      cases.back().chihbar = {v[4], v[5]};
    } else if ((tag == "sigma" || tag == "pi") && !cases.empty()) {
      auto& dst = tag == "sigma" ? cases.back().sigma : cases.back().pi;
      double x;
      while (ls >> x)
        dst.push_back(x);
    }
  }
  return cases;
}

TEST(RockingCurveVsXrt, FiguresAgreeWithinOnePercent) {
  std::string why;
  const std::vector<XrtCase> cases = ReadXrt(why);
  // Without a reference the test is skipped, except where CI is "true": there a missing
  // python3-xrt must not pass unnoticed.
  if (cases.empty()) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true")
      FAIL() << why;
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(cases.size(), 5u);
  for (const XrtCase& k : cases) {
    SCOPED_TRACE(k.name);
    const double theta = *BraggAngle(k.wave, k.d);
    const double c2 = std::cos(2 * theta);
    PolarisedChi chi;
    chi.sigma = {k.chi0, k.chih, k.chihbar};
    // In pi polarisation the diffracted terms are scaled by cos 2theta; chi0 keeps its value.
    chi.pi = {k.chi0, c2 * k.chih, c2 * k.chihbar};
    CrystalCut cut;
    cut.wave = k.wave;
    cut.d = k.d;
    cut.geometry = k.geometry == "laue" ? Geometry::laue : Geometry::bragg;
    if (k.t_um > 0)
      cut.thickness_um = k.t_um;
    for (BeamPolarisation pol : {BeamPolarisation::sigma, BeamPolarisation::pi}) {
      SCOPED_TRACE(pol == BeamPolarisation::sigma ? "sigma" : "pi");
      ScanSpec s;
      s.from = k.lo;
      s.to = k.hi;
      s.points = k.points;
      s.polarisation = pol;
      const Curve ours = ComputeCurve(chi, cut, s);
      ASSERT_EQ(ours.error, "");
      const auto& ref = pol == BeamPolarisation::sigma ? k.sigma : k.pi;
      ASSERT_EQ(ref.size(), ours.offset.size());
      // The reference is evaluated over our offsets, so the script has to sample the same points
      // from lo to hi; the size check above catches a different count.
      const CurveFigures a = ours.figures, b = CurveFiguresOf(ours.offset, ref);
      EXPECT_NEAR(a.peak_reflectivity / b.peak_reflectivity, 1, 0.01);
      ASSERT_TRUE(a.fwhm && b.fwhm);
      EXPECT_NEAR(*a.fwhm / *b.fwhm, 1, 0.01);
      EXPECT_NEAR(*a.integrated_reflectivity / *b.integrated_reflectivity, 1, 0.01);
    }
  }
}

}  // namespace
}  // namespace zytcli
