// Anomalous dispersion corrections from the element's absorption edges: each
// edge carries an oscillator strength spread above it by a power law; df2 is
// that spread, df1 its Kramers-Kronig partner (the edge function F).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "atom/atom.h"
#include "core/error_codes.h"
#include "core/state.h"
#include "serve/message.h"

namespace zyt {

namespace {

// Below this distance from the edge the logarithm of F is held finite: no
// single-precision energy resolves the edge more finely.
constexpr double kEdgeGap = 1.0e-7;

double LogGap(double a) { return std::log(std::max(std::abs(a), kEdgeGap)); }

// Energy of the current wavelength in keV; 0 when no wavelength is set.
double PhotonEnergy() {
  float wave = State().Wave;
  return wave > 0 ? static_cast<double>(kHc) / wave : 0.0;
}

// The df2 coefficient of edge j at x = E / E(j): nonzero above the edge only.
double AbsorptionTerm(double x, int j) {
  if (!(x > 1.0))
    return 0.0;
  double p = EdgeExponent(j);
  return static_cast<double>(State().k.pi) / 2.0 * p * std::pow(x, -p);
}

}  // namespace

float EdgeExponent(int j) {
  if (j == 1)
    return 1.75f;
  if (j == 2)
    return 1.3333333f;
  return 1.5f;
}

double EdgeF(double x, int j) {
  // x <= 0 (no energy) or not a number: the edge contributes nothing.
  if (!(x > 0.0) || std::isinf(x))
    return 0.0;
  if (j == 1) {
    const double r = std::sqrt(2.0);
    double z = std::pow(x, 0.25);
    double bracket = 0.25 * (LogGap(z - 1.0) - std::log(z + 1.0)) + 0.5 * std::atan(z) +
                     1.0 / (4.0 * r) * std::log((z * z - r * z + 1.0) / (z * z + r * z + 1.0)) +
                     1.0 / (2.0 * r) * (std::atan(r * z + 1.0) + std::atan(r * z - 1.0));
    return 7.0 * std::pow(x, -1.75) * 0.5 * bracket;
  }
  if (j == 2) {
    const double pi = 4.0 * std::atan(1.0);
    const double s3 = std::sqrt(3.0);
    double v = std::pow(x, 2.0 / 3.0);
    double bracket = LogGap(v - 1.0) - 0.5 * std::log(v * v + v + 1.0) +
                     s3 * (std::atan((2.0 * v + 1.0) / s3) - pi / 6.0);
    return 2.0 / 3.0 * std::pow(x, -4.0 / 3.0) * bracket;
  }
  double z = std::sqrt(x);
  double bracket = 0.25 * (LogGap(z - 1.0) - std::log(z + 1.0)) + 0.5 * std::atan(z);
  return 3.0 * std::pow(x, -1.5) * bracket;
}

void DispersionCorrections(float /*A*/, int /*mD*/) {
  CalcState& st = State();
  ElementWork& el = st.elem;
  double energy = PhotonEnergy();
  double df1 = 0, df2 = 0;
  int nE = std::clamp(el.nE, 0, kMaxEdges);
  for (int j = 1; j <= nE && energy > 0; ++j) {
    double edge = el.E[static_cast<std::size_t>(j - 1)];
    // An edge at zero (or negative) energy lies infinitely far below: its
    // terms vanish in the limit.
    if (!(edge > 0.0))
      continue;
    double x = energy / edge;
    double g = el.g[static_cast<std::size_t>(j - 1)];
    df1 += g * EdgeF(x, j);
    df2 += g * AbsorptionTerm(x, j);
  }
  st.comp().df1 = static_cast<float>(df1);
  st.comp().df2 = static_cast<float>(df2);
}

bool RankByDistance(const std::array<float, 5>& dist, int ranks, std::array<int, 5>& idx) {
  // The same exchanges and matches, written as selections rather than
  // branches: the distances come in every order.
  std::array<float, 5> sorted = dist;
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t k = 0; k < 4 - i; ++k) {
      const float a = sorted[k], b = sorted[k + 1];
      const bool exchange = a > b;
      sorted[k] = exchange ? b : a;
      sorted[k + 1] = exchange ? a : b;
    }
  for (int m = 0; m < ranks; ++m) {
    const auto im = static_cast<std::size_t>(m);
    int found = -1;
    for (std::size_t k = 0; k < 5; ++k)
      found = dist[k] == sorted[im] ? static_cast<int>(k) : found;
    idx[im] = found;
    if (found < 0)
      return false;
  }
  return true;
}

void GAUSS(float* a, float* b, float* x, int lda, int n, int& status) {
  constexpr double kTiny = 1.0e-26;
  auto at = [&](int r, int c) -> float& { return a[(r - 1) * lda + (c - 1)]; };
  auto fail = [&] {
    status = 1;
    for (int i = 0; i < n; ++i)
      x[i] = 0.0f;
  };
  status = 0;
  if (n < 1)
    return;
  for (int q = 1; q <= n - 1; ++q) {
    if (std::abs(at(q, q)) < kTiny) {
      int swap = 0;
      for (int r = q + 1; r <= n; ++r) {
        if (std::abs(at(r, q)) > kTiny) {
          swap = r;
          break;
        }
      }
      if (swap == 0)
        return fail();
      for (int c = q; c <= n; ++c)
        std::swap(at(q, c), at(swap, c));
      std::swap(b[q - 1], b[swap - 1]);
    }
    for (int r = q + 1; r <= n; ++r) {
      if (!(std::abs(at(r, q)) > kTiny))
        continue;
      double factor = static_cast<double>(at(r, q)) / at(q, q);
      for (int c = q; c <= n; ++c)
        at(r, c) = static_cast<float>(at(r, c) - factor * at(q, c));
      b[r - 1] = static_cast<float>(b[r - 1] - factor * b[q - 1]);
    }
  }
  if (!(std::abs(at(n, n)) >= kTiny))
    return fail();
  for (int r = n; r >= 1; --r) {
    double sum = b[r - 1];
    for (int c = r + 1; c <= n; ++c)
      sum -= static_cast<double>(at(r, c)) * x[c - 1];
    x[r - 1] = static_cast<float>(sum / at(r, r));
  }
  // Overflow in the solution is a failed solve, not a result.
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(x[i]))
      return fail();
}

namespace {

// The fit's coefficients depend only on the table's wavelengths and the
// edges, not on the X-ray energy: a scan over energies computes them once.
// Kept per component, for the exact inputs they were computed from.
constexpr int kFitEdges = 10;
struct FitCoefficients {
  bool valid = false;
  int nE = 0;
  float pi = 0;
  std::array<float, 5> lambda{};
  std::array<float, kFitEdges> E{};
  std::array<std::array<float, kFitEdges>, 5> real{}, absorption{};
};

const FitCoefficients& Coefficients(const float lambdaT[5], const ElementWork& el, int nE) {
  static std::array<FitCoefficients, kMaxComp> kept;
  const CalcState& st = State();
  FitCoefficients& c = kept[static_cast<std::size_t>(std::clamp(st.iComp, 1, kMaxComp) - 1)];
  std::array<float, kFitEdges> E{};
  std::copy_n(el.E.begin(), nE, E.begin());
  const float pi = st.k.pi;
  if (c.valid && c.nE == nE && std::memcmp(&c.pi, &pi, sizeof pi) == 0 &&
      std::memcmp(c.lambda.data(), lambdaT, sizeof c.lambda) == 0 && std::memcmp(c.E.data(), E.data(), sizeof E) == 0)
    return c;
  c.nE = nE;
  c.pi = pi;
  std::copy_n(lambdaT, 5, c.lambda.begin());
  c.E = E;
  for (std::size_t k = 0; k < 5; ++k) {
    double ek = static_cast<double>(kHc) / lambdaT[k];
    for (int j = 1; j <= nE; ++j) {
      const auto ij = static_cast<std::size_t>(j - 1);
      double edge = E[ij];
      double re = 0, ab = 0;
      if (edge > 0.0) {
        double x = ek / edge;
        re = EdgeF(x, j);
        ab = AbsorptionTerm(x, j);
      }
      c.real[k][ij] = static_cast<float>(re);
      c.absorption[k][ij] = static_cast<float>(ab);
    }
  }
  c.valid = true;
  return c;
}

}  // namespace

void DISINT(const float df1T[5], const float df2T[5], const float lambdaT[5], int& ierr) {
  CalcState& st = State();
  ElementWork& el = st.elem;
  std::string_view name = st.Elem[static_cast<std::size_t>(st.iComp - 1)].view();
  if (el.nE > 10)
    el.nE = 10;
  int nE = std::max(el.nE, 0);

  // Rank the table points by their distance in energy from the X-ray energy.
  double energy = PhotonEnergy();
  std::array<float, 5> dist{};
  for (std::size_t k = 0; k < 5; ++k)
    dist[k] = static_cast<float>(std::abs(energy - static_cast<double>(kHc) / lambdaT[k]));
  std::array<int, 5> idx{};
  if (!RankByDistance(dist, 5, idx)) {
    WriteMessage("('DISINT/GAUSS: problem sorting',' tabular df1,df2 for <',A,'>')", {name});
    ierr = kErrDispersionFit;
    return;
  }

  // Odd rows fit df1, even rows df2, two rows per table point, nearest first.
  const FitCoefficients& coef = Coefficients(lambdaT, el, nE);
  std::array<float, 100> a{};
  std::array<float, 10> rhs{}, sol{};
  for (int r = 1; r <= nE; ++r) {
    int k = idx[static_cast<std::size_t>((r - 1) / 2)];
    bool realRow = (r % 2) == 1;
    rhs[static_cast<std::size_t>(r - 1)] = realRow ? df1T[k] : df2T[k];
    const auto& row = realRow ? coef.real[static_cast<std::size_t>(k)] : coef.absorption[static_cast<std::size_t>(k)];
    std::copy_n(row.begin(), nE, a.begin() + (r - 1) * 10);
  }
  int status = 0;
  GAUSS(a.data(), rhs.data(), sol.data(), 10, nE, status);
  for (int j = 0; j < nE; ++j)
    el.g[static_cast<std::size_t>(j)] = sol[static_cast<std::size_t>(j)];
  if (status != 0) {
    WriteMessage("('DISINT/GAUSS: oscillator strength',' interpol.failed for element <',A,'>')",
                 {name});
    ierr = kErrDispersionFit;
  }
}

}  // namespace zyt
