// Photo-absorption cross-section of one atom, split into its dipole and
// quadrupole parts. When the chosen way cannot be applied, the cross-section
// is taken from df2 instead and the message lines say so; that is a warning,
// not a failure.
#include <algorithm>
#include <array>
#include <cmath>

#include "atom/atom.h"
#include "core/state.h"
#include "serve/message.h"

namespace zyt {

namespace {

// Single-precision fractional constants of the shell model, used as floats
// so results match the published reference values.
constexpr float k128_3 = 42.66667f;
constexpr float k1024_3 = 341.3333f;
constexpr float k8_3 = 2.666667f;
constexpr float k1_350 = 0.002857143f;
constexpr float k2048_5 = 409.6f;
constexpr float k2944_3 = 981.3333f;
constexpr float k8192_9 = 910.2222f;
constexpr float k8192_15 = 546.1334f;

// Stobbe factor H(n, x) for x < 1. At the edge (x -> 1) n' grows without
// bound and n' * atan(n / n') tends to n, so the limit exp(-4n) is used.
double Stobbe(int n, double x) {
  if (!(x < 1.0))
    return std::exp(-4.0 * n);
  double tau = std::sqrt(x / (1.0 - x));
  double np = n * tau;
  if (np == 0.0)
    return 0.0;  // x = 0: the factor vanishes with x^3 anyway
  double pi = static_cast<double>(State().k.pi);
  return std::exp(-4.0 * np * std::atan(n / np)) / (1.0 - std::exp(-2.0 * pi * np));
}

// Continuation of H below the hydrogen-like K edge (lambda >= lambda_K). At
// lambda = lambda_K, t is infinite and t * ln((t+1)/(t-1)) tends to 2.
double StobbeBeyondK(double lambda, double lambdaK) {
  double gap = lambda - lambdaK;
  if (!(gap > 0.0))
    return std::exp(-4.0);
  double t = std::sqrt(lambda / gap);
  return std::exp(-2.0 * t * std::log1p(2.0 / (t - 1.0)));
}

enum class Fallback { None, Screening, Range, LongWave, Weight };

// Line 1 of the warning names the element in the middle of the reason;
// lines 2 and 3 are the same for every reason.
void WarnFallback(Fallback why, std::string_view name) {
  struct Reason {
    std::string_view before, after;
  };
  static constexpr Reason kReasons[] = {
      {"", ""},
      {"unknown screening constants for", ""},
      {"chemical number of", " not in range (6-54)"},
      {"too long wave for", ""},
      {"unknown weigth of", ""},
  };
  const Reason& r = kReasons[static_cast<int>(why)];
  WriteMessage("('CROSEC: ',A,' element <',A,'>',A,/,/,'-- Using the dispersion corrections to evaluate Xi0!')",
               {r.before, name, r.after});
}

// Hydrogen-like shell model with screening constants s1..s5. Returns the
// fallback reason when it cannot be applied.
Fallback ShellModel(int Z, double& sd, double& sq) {
  CalcState& st = State();
  const ElementWork& el = st.elem;
  const double lambda = st.Wave;
  const double pi = st.k.pi, r0 = st.k.r0, R = st.k.rydberg;
  const double q = st.k.compton / lambda;
  const auto& s = el.absPar;
  if (s[0] == 0.0f)
    return Fallback::Screening;
  if (Z < 6 || Z > 54)
    return Fallback::Range;

  auto edgeWave = [&](int n, double screen) { return n * n / (R * (Z - screen) * (Z - screen)); };
  const double prefix = pi * r0 * lambda;

  // K shell: threshold from the file's first edge when it gives one.
  const double lambdaK = edgeWave(1, s[0]);
  const double e1 = el.nE > 0 ? el.E[0] : 0.0;
  const double lambdaKf = e1 > 0 ? static_cast<double>(kHc) / e1 : lambdaK;
  const double lambdaL = edgeWave(2, s[1]);
  const double lambdaM = edgeWave(3, s[2]);
  const double lambdaM3d = edgeWave(3, s[3]);
  const double lambdaN = edgeWave(4, s[4]);

  // Subshells 1s 2s 2p 3s 3p 3d 4s 4p: the longest wave each absorbs, and
  // the hydrogen-like edge that x = lambda / edge is taken against.
  static constexpr std::array<int, 8> capacity = {2, 2, 6, 2, 6, 10, 2, 6};
  const std::array<double, 8> reach = {lambdaKf, lambdaL, lambdaL, lambdaM, lambdaM, lambdaM3d, lambdaN, lambdaN};
  const std::array<double, 8> edge = {lambdaK, lambdaL, lambdaL, lambdaM, lambdaM, lambdaM3d, lambdaN, lambdaN};

  double kSum = 0, kQuad = 0, lSum = 0, lQuad = 0, mSum = 0, nSum = 0;
  int placed = 0;
  for (int sub = 0; sub < 8 && placed < Z; ++sub) {
    const auto idx = static_cast<std::size_t>(sub);
    int electrons = std::min(capacity[idx], Z - placed);
    placed += electrons;
    if (!(lambda <= reach[idx])) {
      if (sub == 7)
        return Fallback::LongWave;  // N 4p: beyond its edge the model has no answer
      continue;
    }
    const double N = electrons;
    const double x = lambda / edge[idx];
    switch (sub) {
      case 0: {  // K 1s
        double H = lambda >= lambdaK ? StobbeBeyondK(lambda, lambdaK) : Stobbe(1, x);
        double base = k128_3 * prefix * x * x * x * H;
        double ck = 1.0 + 0.4 * (1.0 - 2.0 * x) * q +
                    q * q * k1_350 * (16.0 * (9.0 - 8.0 * x) * (4.0 - 3.0 * x) - 366.0 * x + 296.0 * x * x + 59.0);
        kSum += N * base * ck;
        kQuad += N * base * 0.4 * (4.0 - 3.0 * x) * q;
        break;
      }
      case 1:
      case 2: {  // L 2s, 2p
        double H = Stobbe(2, x);
        double cl = 1.0 + 0.4 * (1.0 - 2.0 * x) * q;
        double base, quad;
        if (sub == 1) {
          base = k1024_3 * prefix * x * x * x * (1.0 + 3.0 * x) * H;
          quad = base * 1.6 * (x - 1.0) * (x - 1.0) * q;
        } else {
          base = k1024_3 * prefix * x * x * x * x * (1.0 + k8_3 * x) * H;
          quad = base * 0.8 * (1.0 + 3.0 * x) * (11.0 - 6.0 * x) / (3.0 + 8.0 * x) * q;
        }
        lSum += N * base * cl;
        lQuad += N * quad;
        break;
      }
      case 3:
      case 4: {  // M 3s, 3p
        double H = Stobbe(3, x);
        double x2 = x * x, x3 = x2 * x;
        if (sub == 3)
          mSum += N * 128.0 * prefix * x3 * (128.0 * x3 + 208.0 * x2 + 96.0 * x + 9.0) * H;
        else
          mSum += N * 1024.0 * prefix * x3 * x * (28.0 * x2 + 26.0 * x + 3.0) * H;
        break;
      }
      case 5: {  // M 3d
        double x2 = x * x;
        mSum += N * k2048_5 * prefix * x2 * x2 * x * (48.0 * x2 + 46.0 * x + 5.0) * Stobbe(3, x);
        break;
      }
      case 6: {  // N 4s
        double x2 = x * x, x3 = x2 * x, x4 = x2 * x2, x5 = x4 * x;
        nSum += N * k8192_9 * prefix * x3 *
                (320.0 * x5 + k2944_3 * x4 + 1024.0 * x3 + 424.0 * x2 + 69.0 * x + 3.0) * Stobbe(4, x);
        break;
      }
      case 7: {  // N 4p
        double x2 = x * x, x3 = x2 * x, x4 = x2 * x2;
        nSum += N * k8192_15 * prefix * x4 *
                (2112.0 * x4 + 6016.0 * x3 + 5304.0 * x2 + 1400.0 * x + 75.0) * Stobbe(4, x);
        break;
      }
      default:
        break;
    }
  }
  sd = nSum + mSum + lSum + kSum;
  sq = lQuad + kQuad;
  return Fallback::None;
}

}  // namespace

void CROSEC(float A, float c, float d, int Z, float& Sd, float& Sq, int& mA) {
  static bool saved = false;
  RoutineScope scope("Zyt/CroSec", saved);
  CalcState& st = State();
  const double lambda = st.Wave;
  std::string_view name = st.Elem[static_cast<std::size_t>(st.iComp - 1)].view();

  double sd = 0, sq = 0;
  Fallback why = Fallback::None;
  // Without a wavelength there is nothing to absorb.
  if (!(lambda > 0)) {
    Sd = 0;
    Sq = 0;
    return;
  }
  if (mA == 1) {
    why = ShellModel(Z, sd, sq);
  } else if (mA >= 2 && mA <= 4) {
    if (A == 0.0f)
      why = Fallback::Weight;
    else
      sd = (static_cast<double>(c) - static_cast<double>(d) * lambda) * lambda * lambda * lambda * A *
           1.0e16 / st.k.avogadro;
  } else {
    mA = 5;
  }
  if (why != Fallback::None) {
    WarnFallback(why, name);
    mA = 5;
  }
  if (mA == 5) {
    sd = 2.0 * st.k.r0 * lambda * st.comp().df2;
    sq = 0;
  }
  Sd = static_cast<float>(sd);
  Sq = static_cast<float>(sq);
}

}  // namespace zyt
