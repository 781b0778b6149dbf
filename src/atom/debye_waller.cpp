// Debye-Waller parameter B: given directly with the temperature at which it
// holds, or from the Debye temperature in the Debye model. The sample
// temperature is one value for the whole library: no request carries it, so
// the first element that needs one fixes it.
#include <cmath>

#include "atom/atom.h"
#include "core/error_codes.h"
#include "core/state.h"
#include "serve/message.h"

namespace zyt {

namespace {

constexpr float kRoomTemp = 293.0f;

void Mismatch(std::string_view path, std::string_view name) {
  WriteMessage("(' \"',A,'\"',/,/,' - Debye-Waller data',' temperature mismatch for <',A,'>')",
               {path, name});
}

}  // namespace

int EffectiveDwMode(int mW) {
  CalcState& st = State();
  int over = st.DwMode[static_cast<std::size_t>(st.iComp - 1)];
  return (over >= 1 && over <= 3) ? over : mW;
}

double DebyeFunction(double x) {
  if (std::isnan(x))
    return x;
  if (!(x > 0.0))
    return 1.0;  // the limit at x -> 0
  if (std::isinf(x))
    return 0.0;  // the limit at x -> infinity
  auto g = [](double t) { return t == 0.0 ? 1.0 : t / std::expm1(t); };
  const double gx = g(x);
  double prev = 1.0e38;
  double h = x / 2.0;
  // Simpson sums with 4, 8, 16, ... intervals until two agree to 0.001. The
  // cap on the halvings only matters for arguments no data should give.
  for (int intervals = 4; intervals <= (1 << 20); intervals *= 2) {
    h /= 2.0;
    double odd = 0, even = 0;
    for (int i = 1; i < intervals; ++i) {
      double gi = g(i * h);
      (i % 2 ? odd : even) += gi;
    }
    double phi = h / 3.0 * (1.0 + 4.0 * odd + 2.0 * even + gx) / x;
    if (std::abs(phi - prev) <= 0.001)
      return phi;
    prev = phi;
  }
  return prev;
}

void DebyeWaller(int mode, float value, float t0, float A, std::string_view path,
                 std::string_view name, float& B, int& ierr) {
  CalcState& st = State();
  float& T = st.SampleTemp;
  if (mode == 1) {
    if (t0 == 0.0f)
      t0 = kRoomTemp;
    if (T == 0.0f)
      T = t0;
    if (T != t0) {
      Mismatch(path, name);
      ierr = kErrTemperature;
      return;
    }
    B = value;
    return;
  }

  float theta = value < 0.001f ? 0.001f : value;
  double m = static_cast<double>(A) / st.k.avogadro;
  // NaN weights are refused with zero ones: neither gives a mass.
  if (!(m != 0.0) || std::isnan(m)) {
    WriteMessage("(' \"',A,'\"',/,/,' - zero atomic weight',' for <',A,'>')", {path, name});
    ierr = kErrDatabase;
    return;
  }
  if (mode == 2) {
    if (T == 0.0f)
      T = kRoomTemp;
    if (T != kRoomTemp) {
      Mismatch(path, name);
      ierr = kErrTemperature;
      return;
    }
  } else if (T == 0.0f) {
    WriteMessage("('Enter  sample temperature (Kelvin degr.)_?',/,/,"
                 "'This request is not supported in the current version of Zyt.')",
                 {});
    ierr = kErrTemperature;
    return;
  }
  double x = static_cast<double>(theta) / T;
  double hp = static_cast<double>(st.k.hbar) * st.k.pi * 2.0e8;
  double b = 12.0 * hp * hp / (m * st.k.boltzmann * theta) * (DebyeFunction(x) / x + 0.25);
  B = static_cast<float>(b);
}

}  // namespace zyt
