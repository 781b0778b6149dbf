// Parratt's recursion against closed forms: the Airy sum of one film, the
// Kiessig fringes, total reflection, s against p, the roughness damping,
// and a periodic multilayer's Bragg peaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "reflectivity.h"

namespace {

using namespace zytcli;
using C = std::complex<double>;

constexpr double kPi = std::numbers::pi;
constexpr double kLambda = 1.0;  // Angstrom, 12.4 keV
constexpr double kK = 2 * kPi / kLambda;

// Rough values at 12.4 keV: Pt, Si, C.
const OpticalConstants kPt{1.63e-5, 1.2e-6}, kSi{3.2e-6, 3.0e-8}, kC{2.2e-6, 2.0e-9};

Reflectance One(const LayerStack& s, std::vector<OpticalConstants> media, double theta) {
  return AngleCurve(s, media, kK, std::vector<double>{theta})[0];
}

C Kz(const OpticalConstants& c, double theta) {
  return kK * std::sqrt(C(std::sin(theta) * std::sin(theta), 0) + C(-2 * c.delta, 2 * c.beta));
}

C NevotCroce(C ka, C kb, double s) { return std::exp(-2 * s * s * ka * kb); }

TEST(Reflectivity, OneFilmIsTheAirySum) {
  // A 200 A Pt film on Si: r = (r01 + r12 e) / (1 + r01 r12 e), e = exp(2 i kz1 t),
  // each r damped by its Névot-Croce factor.
  const double t = 200, s1 = 4, s2 = 7;
  const LayerStack stack{{{0, t, s1}}, 1, s2};
  for (double theta : {1e-3, 3e-3, 5.5e-3, 12e-3, 40e-3}) {
    const C k0 = kK * std::sin(theta), k1 = Kz(kPt, theta), k2 = Kz(kSi, theta);
    const C r01 = (k0 - k1) / (k0 + k1) * NevotCroce(k0, k1, s1);
    const C r12 = (k1 - k2) / (k1 + k2) * NevotCroce(k1, k2, s2);
    const C e = std::exp(C(0, 2 * t) * k1);
    const double airy = std::norm((r01 + r12 * e) / (1.0 + r01 * r12 * e));
    EXPECT_NEAR(One(stack, {kPt, kSi}, theta).s, airy, 1e-12 * airy + 1e-15) << theta;
  }
}

TEST(Reflectivity, KiessigFringesHaveThePeriodOfTheFilm) {
  // A weakly absorbing 300 A film well above its critical angle: the
  // fringes repeat every lambda / (2 t) in sin(theta), 2 pi / t in q.
  const double t = 300;
  const LayerStack stack{{{0, t, 0}}, 1, 0};
  std::vector<double> theta;
  for (int i = 0; i <= 20000; ++i)
    theta.push_back(0.02 + 0.03 * i / 20000);
  const auto r = AngleCurve(stack, std::vector<OpticalConstants>{kC, kPt}, kK, theta);
  std::vector<double> minima;
  for (std::size_t i = 1; i + 1 < r.size(); ++i)
    if (r[i].s < r[i - 1].s && r[i].s < r[i + 1].s)
      minima.push_back(std::sin(theta[i]));
  ASSERT_GE(minima.size(), 8u);
  const double period = (minima.back() - minima.front()) / static_cast<double>(minima.size() - 1);
  EXPECT_NEAR(period, kLambda / (2 * t), 0.003 * kLambda / (2 * t));
  EXPECT_NEAR(2 * kK * period, 2 * kPi / t, 0.003 * 2 * kPi / t);
}

TEST(Reflectivity, TotalBelowTheCriticalAngleWithoutAbsorption) {
  const OpticalConstants glass{8e-6, 0};
  const double tc = CriticalAngle(glass);
  EXPECT_DOUBLE_EQ(tc, std::sqrt(16e-6));
  const LayerStack mirror{{}, 0, 0};
  for (double f : {0.0, 0.2, 0.6, 0.99}) {
    const Reflectance r = One(mirror, {glass}, f * tc);
    EXPECT_NEAR(r.s, 1, 1e-12) << f;
    EXPECT_NEAR(r.p, 1, 1e-12) << f;
  }
  EXPECT_LT(One(mirror, {glass}, 1.01 * tc).s, 0.9);
  // With absorption the reflection below the critical angle is partial.
  EXPECT_LT(One(mirror, {kPt}, 0.5 * CriticalAngle(kPt)).s, 0.99);
  // A vacuum "substrate" reflects nothing, even at zero angle.
  EXPECT_EQ(One(mirror, {OpticalConstants{}}, 0).s, 0);
}

TEST(Reflectivity, SAndPAgreeAtGrazingAnglesAndPartAtFortyFive) {
  const LayerStack coated{{{0, 150, 3}}, 1, 5};
  for (double theta : {1e-3, 3e-3, 8e-3, 20e-3}) {
    const Reflectance r = One(coated, {kPt, kSi}, theta);
    EXPECT_LT(std::abs(r.p / r.s - 1), 4 * theta * theta) << theta;
  }
  // At 45 degrees a single interface has r_p = r_s^2 for any index.
  const double t45 = kPi / 4;
  const Reflectance r = One(LayerStack{{}, 0, 0}, {kPt}, t45);
  EXPECT_NEAR(r.p, r.s * r.s, 1e-6 * r.p);
  EXPECT_NEAR(r.Unpolarised(), (r.s + r.p) / 2, 0);
}

TEST(Reflectivity, RoughnessDampsLikeADebyeWallerFactorFarAboveTheEdge) {
  // Far above the critical angle kz0 kz1 -> kz0^2, and R -> R0 exp(-q^2 sigma^2).
  const double sigma = 5, theta = 0.05;
  const LayerStack rough{{}, 0, sigma}, smooth{{}, 0, 0};
  const double q = 2 * kK * std::sin(theta);
  const double ratio = One(rough, {kSi}, theta).s / One(smooth, {kSi}, theta).s;
  EXPECT_NEAR(ratio, std::exp(-q * q * sigma * sigma), 0.03 * ratio);
}

TEST(Reflectivity, ExtremeRoughnessNeverAmplifiesNorOverflows) {
  // Two dense layers below their critical angle, 1e4 A of roughness: the
  // Névot-Croce exponent between the evanescent media is large and positive,
  // and such points take non-amplifying factors.
  const LayerStack stack{{{0, 50, 1e4}, {1, 50, 1e4}}, 0, 1e4};
  for (double theta : {1e-4, 1e-3, 3e-3}) {
    const Reflectance r = One(stack, {kPt, kC}, theta);
    EXPECT_TRUE(std::isfinite(r.s) && std::isfinite(r.p)) << theta;
    EXPECT_LE(r.s, 1 + 1e-12) << theta;
    EXPECT_LE(r.p, 1 + 1e-12) << theta;
  }
}

TEST(Reflectivity, MultilayerPeaksSitWhereTheCorrectedBraggLawSays) {
  // 40 periods of W 12 A / B4C 18 A on Si at 8 keV.
  const double lambda = 1.5498, k = 2 * kPi / lambda;
  const OpticalConstants w{4.6e-5, 3.4e-6}, b4c{6.5e-6, 6.0e-9}, si{7.6e-6, 1.7e-7};
  LayerStack ml;
  LayerStack unrolled;  // the same stack with a medium of its own per layer
  for (int i = 0; i < 40; ++i) {
    ml.layers.push_back({0, 12, 3});
    ml.layers.push_back({1, 18, 3});
    unrolled.layers.push_back({2 * i, 12, 3});
    unrolled.layers.push_back({2 * i + 1, 18, 3});
  }
  ml.substrate = 2;
  unrolled.substrate = 80;
  ml.substrate_roughness = unrolled.substrate_roughness = 2;
  std::vector<OpticalConstants> media = {w, b4c, si}, many;
  for (int i = 0; i < 40; ++i) {
    many.push_back(w);
    many.push_back(b4c);
  }
  many.push_back(si);
  const PreparedStack p = Prepare(ml);
  EXPECT_EQ(p.interfaces.size(), 4u);  // vacuum/W, W/B4C, B4C/W, B4C/Si
  EXPECT_EQ(p.phases.size(), 2u);

  std::vector<double> theta, rs;
  for (int i = 0; i <= 4000; ++i)
    theta.push_back(0.2e-3 * i / 4000 * 400);  // 0 to 80 mrad
  const auto curve = AngleCurve(ml, media, k, theta);
  const auto same = AngleCurve(unrolled, many, k, theta);
  for (std::size_t i = 0; i < curve.size(); ++i) {
    ASSERT_NEAR(curve[i].s, same[i].s, 1e-12);
    rs.push_back(curve[i].s);
  }
  const double mean_delta = (12 * w.delta + 18 * b4c.delta) / 30;
  for (int order = 1; order <= 2; ++order) {
    const double predicted = BraggPeakAngle(order, 30, lambda, mean_delta);
    const CurvePeak peak = LocatePeak(theta, rs, predicted, 0.3 * lambda / 60);
    ASSERT_EQ(peak.order, 1);
    EXPECT_NEAR(peak.position, predicted, 0.01 * predicted) << order;
    EXPECT_GT(peak.reflectivity, order == 1 ? 0.3 : 0.02) << order;
  }
  // The wavelength form is the same law solved for lambda.
  const double t1 = BraggPeakAngle(1, 30, lambda, mean_delta);
  EXPECT_NEAR(BraggPeakWavelength(1, 30, t1, mean_delta, lambda), lambda, 1e-9);
  EXPECT_LT(BraggPeakAngle(1, 30, 100, 0), 0);  // beyond 90 degrees
}

TEST(Reflectivity, LocatePeakRefinesBetweenSamples) {
  std::vector<double> x, y;
  for (int i = 0; i < 50; ++i) {
    x.push_back(i * 0.1);
    y.push_back(1 - (x.back() - 2.33) * (x.back() - 2.33));
  }
  const CurvePeak p = LocatePeak(x, y, 2.5, 1);
  EXPECT_NEAR(p.position, 2.33, 1e-9);
  EXPECT_NEAR(p.reflectivity, 1, 1e-9);
  EXPECT_EQ(LocatePeak(x, y, 99, 1).order, 0);
}

}  // namespace
