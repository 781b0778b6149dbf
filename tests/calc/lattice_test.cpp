// Cell volume, reciprocal metric and reciprocal-vector lengths, checked
// against the direct metric tensor inverted here.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>

#include "calc/lattice.h"
#include "core/state.h"
#include "serve/stop.h"

namespace {

using zyt::State;

// Checks BACKLAT, which turns State().Lattice into Volume and the six values of Recip, and
// VectorLength and ScalarProduct, which work with that metric. SetLattice replaces the whole
// State, so RecipReady goes back to 0 and no metric of an earlier cell is reused. Expected values
// come from closed formulas or from a metric tensor inverted in double precision.
void SetLattice(float a, float b, float c, float alpha, float beta, float gamma) {
  State() = zyt::CalcState{};
  State().Lattice = {a, b, c, alpha, beta, gamma};
}

double Rad(double deg) { return deg * std::numbers::pi / 180; }

TEST(Backlat, CubicCell) {
  const float a = 5.4309f;
  SetLattice(a, a, a, 90, 90, 90);
  zyt::BACKLAT();
  const auto& st = State();
  EXPECT_EQ(st.RecipReady, 1);
  EXPECT_NEAR(st.Volume, std::pow(static_cast<double>(a), 3), 1e-4);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(st.Recip[static_cast<std::size_t>(i)], 1 / (double(a) * a), 1e-9);
  // The last three values are the mixed products, which vanish when the axes are at right angles.
  for (int i = 3; i < 6; ++i)
    EXPECT_NEAR(st.Recip[static_cast<std::size_t>(i)], 0, 1e-8);
  const int h[3] = {1, 1, 1};
  EXPECT_NEAR(zyt::VectorLength(h, 3), std::sqrt(3.0) / a, 1e-6);
}

TEST(Backlat, HexagonalCellAndFourIndices) {
  const float a = 3.0f, c = 5.0f;
  SetLattice(a, a, c, 90, 90, 120);
  zyt::BACKLAT();
  const auto& m = State().Recip;
  EXPECT_NEAR(m[0], 4 / (3.0 * a * a), 1e-6 * m[0]);
  EXPECT_NEAR(m[3], 2 / (3.0 * a * a), 1e-7);  // gamma* = 60 degrees
  EXPECT_NEAR(State().Volume, a * a * c * std::sqrt(3.0) / 2, 1e-4);
  // The third of four indices is -(h + k) and adds nothing: both forms give 2 / (3 * sqrt(3)) =
  // 0.385.
  const int three[3] = {1, 0, 0}, four[4] = {1, 0, -1, 0};
  EXPECT_FLOAT_EQ(zyt::VectorLength(three, 3), zyt::VectorLength(four, 4));
  EXPECT_NEAR(zyt::VectorLength(three, 3), 2 / (a * std::sqrt(3.0)), 1e-6);
}

TEST(Backlat, TriclinicCellInvertsTheDirectMetric) {
  const double a = 5, b = 6, c = 7, al = 80, be = 85, ga = 95;
  SetLattice(a, b, c, al, be, ga);
  zyt::BACKLAT();
  const double ca = std::cos(Rad(al)), cb = std::cos(Rad(be)), cg = std::cos(Rad(ga));
  const double G[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
  const double det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) -
                     G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                     G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
  EXPECT_NEAR(State().Volume, std::sqrt(det), 1e-3);
  // Inverse by cofactors: a*^2, b*^2, c*^2, a*b*cos(gamma*), a*c*cos(beta*), b*c*cos(alpha*).
  const double inv[6] = {(G[1][1] * G[2][2] - G[1][2] * G[2][1]) / det, (G[0][0] * G[2][2] - G[0][2] * G[2][0]) / det,
                         (G[0][0] * G[1][1] - G[0][1] * G[1][0]) / det, -(G[0][1] * G[2][2] - G[0][2] * G[2][1]) / det,
                         (G[0][1] * G[1][2] - G[0][2] * G[1][1]) / det, -(G[0][0] * G[1][2] - G[0][2] * G[1][0]) / det};
  // One absolute tolerance serves all six values, scaled by inv[0], the largest of them in this
  // cell.
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_NEAR(State().Recip[i], inv[i], 1e-6 * std::abs(inv[0])) << i;
  const int h1[3] = {1, -2, 3}, h2[3] = {2, 1, -1};
  double expected = 0;
  const int* p = h1;
  const int* q = h2;
  // Puts the six values back into a symmetric matrix: index 3 is the (1,2) term, 4 the (1,3) and 5
  // the (2,3).
  const double M[3][3] = {{inv[0], inv[3], inv[4]}, {inv[3], inv[1], inv[5]}, {inv[4], inv[5], inv[2]}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      expected += p[i] * M[i][j] * q[j];
  EXPECT_NEAR(zyt::ScalarProduct(h1, h2, 3), expected, 1e-6);
}

TEST(Backlat, AnglesThatMakeNoCellStop) {
  struct Case {
    float alpha, beta, gamma;
  };
  // The first three give 1 - ca^2 - cb^2 - cg^2 + 2 ca cb cg = 0, for instance 1 - 3 + 2 for zero
  // angles. NaN needs its own case because it compares false with <= 0.
  for (Case c : {Case{120, 120, 120}, Case{0, 0, 0}, Case{90, 90, 180}, Case{NAN, 90, 90}}) {
    SetLattice(5, 5, 5, c.alpha, c.beta, c.gamma);
    try {
      zyt::BACKLAT();
      ADD_FAILURE() << c.alpha << " " << c.beta << " " << c.gamma;
    } catch (const zyt::StopRequest& stop) {
      EXPECT_EQ(stop.text, "BACKLAT: wol<=0");
    }
    // The flag must stay clear, or a later length would use a metric that was never finished.
    EXPECT_EQ(State().RecipReady, 0);
  }
}

TEST(Backlat, ExtremeIndicesDoNotOverflow) {
  SetLattice(1, 1, 1, 90, 90, 90);
  // Each square is 2^62, and the sum 3 * 2^62 exceeds even a signed 64-bit integer.
  const int h[3] = {INT_MIN, INT_MIN, INT_MIN};
  // The ready flag is clear: the length computes the metric first.
  EXPECT_NEAR(zyt::VectorLength(h, 3), std::sqrt(3.0) * 2147483648.0, 1e3);
  EXPECT_EQ(State().RecipReady, 1);

  SetLattice(2, 2, 3, 90, 90, 120);
  const int hex[4] = {INT_MIN, INT_MIN, INT_MAX, 0};  // i does not enter
  // |H|^2 = 4 / (3 a^2) (h^2 + h k + k^2) + l^2 / c^2 = 4 h^2 / a^2.
  EXPECT_NEAR(zyt::VectorLength(hex, 4), 2 * 2147483648.0 / 2, 1e3);
  // Opposite signs make h k negative, so h^2 + h k + k^2 is about h^2 and the length about 2/3 *
  // 2^31.
  const int mixed[3] = {INT_MAX, INT_MIN, INT_MAX};
  const double hh = INT_MAX, kk = INT_MIN, ll = INT_MAX;
  const double q = 4 / (3.0 * 4) * (hh * hh + hh * kk + kk * kk) + ll * ll / 9;
  EXPECT_NEAR(zyt::VectorLength(mixed, 3), std::sqrt(q), 1e-6 * std::sqrt(q));
}

}  // namespace
