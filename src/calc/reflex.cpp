#include "calc/reflex.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstddef>

#include "atom/atom.h"
#include "calc/bragan.h"
#include "calc/zyt1.h"
#include "core/error_codes.h"
#include "core/state.h"
#include "serve/message.h"

namespace zyt {

namespace {

float Phase(std::complex<double> x) {
  if (x.real() == 0 && x.imag() == 0)
    return 0;
  // A real sum gives 0 or 1, whatever the sign of its zero imaginary part.
  const double im = x.imag() == 0 ? 0.0 : x.imag();
  return static_cast<float>(std::atan2(im, x.real()) / std::acos(-1.0));
}

void ReportZeroIndices(int j, int nReflex) {
  Text<kMsgWidth>& line = Messages()(1);
  line = "Reflection    indices are not specified!";
  if (nReflex > 1)
    FormatWrite(line.span().subspan(11, 2), "(i2)", {j});
}

// floor(t) through the integer conversion, which is exact below 2^52 and
// cheaper than the library's floor; -0 comes back as +0, which the phase
// reduction below does not tell apart.
double Floor(double t) {
  if (!(std::abs(t) < 4.0e15))
    return std::floor(t);
  const double f = static_cast<double>(static_cast<long long>(t));
  return f > t ? f - 1.0 : f;
}

// exp(-2 pi I t). The phase is reduced to one turn first, and quarter turns
// are exact, so that the sums of centred and diamond-type structures cancel
// exactly for their forbidden reflections.
std::complex<double> Turn(double t) {
  t -= Floor(t);
  const double q = 4 * t;
  if (q == Floor(q)) {
    switch (static_cast<int>(q)) {
      case 0: return {1, 0};
      case 1: return {0, -1};
      case 2: return {-1, 0};
      case 3: return {0, 1};
      default: break;
    }
  }
  const double phase = -2 * std::acos(-1.0) * t;
  return {std::cos(phase), std::sin(phase)};
}

// Sum over the atom positions of component ic (0-based) of
// exp(-2 pi I (h x + k y + l z)).
std::complex<double> StructureSum(const CalcState& st, std::size_t ic, int h, int k, int l) {
  const int n = std::min(st.nAtoms[ic], kMaxPos);
  std::complex<double> sum = 0;
  for (int m = 0; m < n; ++m) {
    const auto im = static_cast<std::size_t>(m);
    sum += Turn(static_cast<double>(h) * st.X[ic][im] + static_cast<double>(k) * st.Y[ic][im] +
                static_cast<double>(l) * st.Z[ic][im]);
  }
  return sum;
}

}  // namespace

void Reflections(int nReflex, const int* IH, const int* IK, const int* IL, const ReflexOutputs& out,
                 int& ierr) {
  if (nReflex < 1)
    return;
  CalcState& st = State();
  if (st.Symmetry == kAmorphous) {
    for (int j = 0; j < nReflex; ++j)
      out.QB[j] = out.XrhMod[j] = out.XidMod[j] = out.XiqMod[j] = out.XrhPhase[j] = out.XidPhase[j] =
          out.XiqPhase[j] = 0;
    return;
  }
  for (int j = 0; j < nReflex; ++j) {
    const int h = IH[j], k = IK[j], l = IL[j];
    int index[4];
    int n = 3;
    if (st.Symmetry == kHexagonal) {
      // i = -(h + k); formed in 64 bits and kept in range, as it only shows
      // in the warning text.
      const long long i = -(static_cast<long long>(h) + k);
      index[0] = h, index[1] = k, index[3] = l;
      index[2] = static_cast<int>(std::clamp(i, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
      n = 4;
    } else {
      index[0] = h, index[1] = k, index[2] = l;
    }
    if (h == 0 && k == 0 && l == 0) {
      ReportZeroIndices(j + 1, nReflex);
      ierr = kErrNoIndices;
      return;
    }
    float d = 0;
    out.QB[j] = Bragan(st.Wave, index, n, 1, d);
    if (out.QB[j] == 0) {
      ierr = kErrNoReflection;
      return;
    }
    const float s = 1.0f / (2.0f * d);
    std::complex<double> xrh = 0, xid = 0, xiq = 0;
    for (int i = 1; i <= st.nComp; ++i) {
      st.iComp = i;
      const auto ic = static_cast<std::size_t>(i - 1);
      const AtomData& atom = st.atomData[ic];
      const double dw = std::exp(-static_cast<double>(atom.B) * s * s);
      const float f = Forfac(s, ierr);
      if (ierr != kOk)
        return;
      const std::complex<double> sum = static_cast<double>(st.Occup[ic]) * dw * StructureSum(st, ic, h, k, l);
      xrh += static_cast<double>(f) * st.Xfac * sum;
      xid += static_cast<double>(atom.Sd) * st.Ifac * sum;
      xiq += static_cast<double>(atom.Sq) * st.Ifac * sum;
    }
    out.XrhMod[j] = static_cast<float>(std::abs(xrh));
    out.XidMod[j] = static_cast<float>(std::abs(xid));
    out.XiqMod[j] = static_cast<float>(std::abs(xiq));
    out.XrhPhase[j] = Phase(xrh);
    out.XidPhase[j] = Phase(xid);
    out.XiqPhase[j] = Phase(xiq);
  }
}

}  // namespace zyt
