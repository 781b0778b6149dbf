#include "calc/lattice.h"

#include <cmath>
#include <cstdint>

#include "core/state.h"
#include "serve/stop.h"

namespace zyt {

void BACKLAT() {
  CalcState& st = State();
  const double a = st.Lattice[0], b = st.Lattice[1], c = st.Lattice[2];
  const double r = std::atan(1.0) * 0.022222223;  // pi / 180
  const double ca = std::cos(st.Lattice[3] * r), cb = std::cos(st.Lattice[4] * r),
               cg = std::cos(st.Lattice[5] * r);
  const double sa = std::sin(st.Lattice[3] * r), sb = std::sin(st.Lattice[4] * r),
               sg = std::sin(st.Lattice[5] * r);
  const double W = ((2 * cb * ca - cg) * cg - cb * cb - ca * ca) + 1;
  // Written so that a NaN angle counts as no cell as well.
  if (!(W > 0))
    Stop("BACKLAT: wol<=0");
  const double w = std::sqrt(W);
  st.Volume = static_cast<float>(w * a * b * c);
  const double as = sa / (a * w), bs = sb / (b * w), cs = sg / (c * w);
  const double cosAlphaS = (cb * cg - ca) / (sb * sg);
  const double cosBetaS = (cg * ca - cb) / (sg * sa);
  const double cosGammaS = (ca * cb - cg) / (sa * sb);
  st.Recip = {as * as, bs * bs, cs * cs, as * bs * cosGammaS, as * cs * cosBetaS, bs * cs * cosAlphaS};
  st.RecipReady = 1;
}

namespace {

// Index products of the caller's arbitrary 32-bit indices cannot overflow in
// 64 bits; their sums are formed in double, where they cannot overflow either.
double Product(int x, int y) { return static_cast<double>(static_cast<std::int64_t>(x) * y); }

double ScalarProductD(const int* h1, const int* h2, int n) {
  CalcState& st = State();
  if (!st.RecipReady)
    BACKLAT();
  const int last = n - 1;
  const int x1 = h1[0], y1 = h1[1], z1 = h1[last];
  const int x2 = h2[0], y2 = h2[1], z2 = h2[last];
  const auto& m = st.Recip;
  return Product(x1, x2) * m[0] + Product(y1, y2) * m[1] + Product(z1, z2) * m[2] +
         (Product(x1, y2) + Product(y1, x2)) * m[3] + (Product(x1, z2) + Product(z1, x2)) * m[4] +
         (Product(y1, z2) + Product(z1, y2)) * m[5];
}

}  // namespace

float ScalarProduct(const int* h1, const int* h2, int n) {
  return static_cast<float>(ScalarProductD(h1, h2, n));
}

float VectorLength(const int* h, int n) {
  // A metric spoilt by rounding may give a tiny negative square; it has no length.
  const double q = ScalarProductD(h, h, n);
  return static_cast<float>(std::sqrt(q < 0 ? 0.0 : q));
}

}  // namespace zyt
