#include "rocking_curve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

// The curve loops below run in AVX-512 or AVX2 where the processor has it
// (on x86-64 Linux), with the exponential and the sine from glibc's vector
// library (libmvec), whose results lie within a few units in the last place
// of the scalar ones.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && defined(__GLIBC__)
#define ZYT_CURVE_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=haswell", "default")))
// glibc declares the vector forms only under -ffast-math, which this file
// does not take: declared here, for the loops that #pragma omp simd marks.
extern "C" {
#pragma omp declare simd notinbranch
double exp(double) noexcept;
#pragma omp declare simd notinbranch
double expm1(double) noexcept;
#pragma omp declare simd notinbranch
double sin(double) noexcept;
}
#else
#define ZYT_CURVE_CLONES
#endif

namespace zytcli {

namespace {

constexpr double kPi = std::numbers::pi;

Complex FromPolar(double modulus, double phase_over_pi) {
  return std::polar(modulus, kPi * phase_over_pi);
}

// Principal square root; std::sqrt of a complex goes through hypot and
// special-case handling that dominate a curve point's cost.
inline Complex Sqrt(Complex z) {
  const double x = z.real(), y = z.imag();
  const double m = std::sqrt(x * x + y * y);
  const double r = std::sqrt(0.5 * (m + std::fabs(x)));
  if (r == 0)
    return {0, 0};
  if (x >= 0)
    return {r, y / (2 * r)};
  return {std::fabs(y) / (2 * r), std::copysign(r, y)};
}

bool Finite(Complex z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

inline Complex ExpI(Complex z) {  // exp(i z)
  const double m = std::exp(-z.imag());
  return {m * std::cos(z.real()), m * std::sin(z.real())};
}

// sin(d) and 1 - cos(d) for the small offsets of a rocking curve (|d| below
// 1e-2 rad), from their series: no cancellation in 1 - cos, and no call, so
// that the loops below vectorise. The reciprocals are constants because a
// division by 6 would stay a division.
struct SinCos {
  double sin, one_minus_cos;
};
[[gnu::always_inline]] inline SinCos SinCosSeries(double d) {
  const double d2 = d * d;
  const double s = d * (1 - d2 * (1. / 6) * (1 - d2 * (1. / 20) * (1 - d2 * (1. / 42) * (1 - d2 * (1. / 72)))));
  const double omc =
      d2 * 0.5 * (1 - d2 * (1. / 12) * (1 - d2 * (1. / 30) * (1 - d2 * (1. / 56) * (1 - d2 * (1. / 90)))));
  return {s, omc};
}
constexpr double kSeriesBelow = 1e-2;
inline SinCos SinCosOffset(double d) {
  if (std::fabs(d) < kSeriesBelow)
    return SinCosSeries(d);
  const double h = std::sin(d / 2);
  return {std::sin(d), 2 * h * h};
}

// The beams at one point of a scan, in units of the vacuum wave number k:
// gamma0, gammah the normal components of the incident and the diffracted
// wave vector (inward positive), alpha = (|k0 + h|^2 - k^2) / k^2 the
// deviation from the Bragg condition, kt = k times the thickness.
struct Beams {
  double gamma0, gammah, alpha, kt;
};

struct PointOut {
  double r = 0, t = 0;
};

// First-order dispersion: (2 gamma0 q - chi0)(2 gammah q + alpha - chi0) =
// chih chihbar with u = 2 gamma0 q - chi0 the root of
// u^2 + B u - b chih chihbar = 0, B = chi0 (1 - b) + b alpha.
//
// The Bragg case runs in real arithmetic on plain doubles, the form that
// the curve loops below vectorise: chi0, chih chihbar and |chih|^2.
struct BraggChi {
  double c0r, c0i, pr, pim, chih2;
};
inline BraggChi BraggChiOf(const ChiSet& c) {
  const Complex p = c.chih * c.chihbar;
  return {c.chi0.real(), c.chi0.imag(), p.real(), p.imag(), std::norm(c.chih)};
}

// Everything multiplied by |gammah| so that b needs no division:
// B'' = chi0 (gamma0 + |gammah|) - gamma0 alpha,
// S''^2 = B''^2 - 4 gamma0 |gammah| chih chihbar, and S'' taken with
// Im S'' >= 0, the wave that decays into the crystal (without absorption,
// the one of smaller reflected amplitude).
struct BraggRoot {
  double br, bi, sr, si;
};
[[gnu::always_inline]] inline BraggRoot BraggRootAt(double g0, double ah, double alpha, const BraggChi& c) {
  const double br = c.c0r * (g0 + ah) - g0 * alpha, bi = c.c0i * (g0 + ah);
  const double k = 4 * g0 * ah;
  const double dr = br * br - bi * bi - k * c.pr, di = 2 * br * bi - k * c.pim;
  const double m = std::sqrt(dr * dr + di * di);
  const double t = std::sqrt(0.5 * (m + std::fabs(dr)));
  // t is 0 only where dr and di are, and the tiny term keeps the quotient
  // 0 there without a branch.
  const double cc = std::fabs(di) / (2 * t + 1e-300);
  const double sign = di != 0 ? di : br;
  return {br, bi, std::copysign(dr >= 0 ? t : cc, sign), dr >= 0 ? cc : t};
}

// R = |b| |chih|^2 / |u|^2 with u = (B + S) / 2, the form without the
// cancellation of S - B in the tails.
[[gnu::always_inline]] inline double ThickBraggAt(double g0, double ah, double alpha, const BraggChi& c) {
  const BraggRoot s = BraggRootAt(g0, ah, alpha, c);
  const double xr = s.br + s.sr, xi = s.bi + s.si;
  return 4 * g0 * ah * c.chih2 / (xr * xr + xi * xi);
}

[[gnu::always_inline]] inline PointOut PlateBraggAt(double g0, double ah, double alpha, double kt, const BraggChi& c) {
  const BraggRoot s = BraggRootAt(g0, ah, alpha, c);
  // u1, u2 = (+-S - B) / 2 (times |gammah|); r = e1/e2 with e_j = exp(i kt
  // q_j), bounded as q1 decays faster than q2. u1 = -2 gamma0 |gammah|
  // chih chihbar / (B + S), without the cancellation of S - B in the tails.
  const double xr = s.br + s.sr, xi = s.bi + s.si;
  const double over_g0ah = 1 / (g0 * ah);
  const double w = -2 * g0 * ah / (xr * xr + xi * xi);
  const double u1r = w * (c.pr * xr + c.pim * xi), u1i = w * (c.pim * xr - c.pr * xi);
  const double u2r = -0.5 * xr, u2i = -0.5 * xi;
  const double f = 0.5 * kt * over_g0ah;
  // r = mag exp(i phase), with cos(phase) = 1 - 2 sin^2(phase / 2) and
  // 1 - mag from expm1: |1 - r|^2 then has no cancellation for a thin or
  // weakly absorbing plate (and sine and cosine are no sincos pair, which
  // would not vectorise).
  const double phase = f * s.sr;
  const double mag = std::exp(-f * s.si), one_minus_mag = -std::expm1(-f * s.si);
  const double half = std::sin(0.5 * phase), ri = mag * std::sin(phase);
  const double two_mag_h2 = 2 * mag * half * half;
  const double rr = mag - two_mag_h2, one_minus_rr = one_minus_mag + two_mag_h2;
  const double dr = u2r - (u1r * rr - u1i * ri), di = u2i - (u1r * ri + u1i * rr);
  const double inv = 1 / (dr * dr + di * di);
  // 2 kt Im q1 with q1 = (u1 / |gammah| + chi0) / (2 gamma0).
  const double decay = kt * (u1i + c.c0i * ah) * over_g0ah;
  return {g0 * ah * c.chih2 * (one_minus_rr * one_minus_rr + ri * ri) * inv,
          std::exp(-decay) * (s.sr * s.sr + s.si * s.si) * inv};
}

struct FirstOrder {
  const ChiSet& c;
  Complex p;         // chih chihbar
  double chih2;      // |chih|^2
  BraggChi bragg;

  explicit FirstOrder(const ChiSet& chi)
      : c(chi), p(chi.chih * chi.chihbar), chih2(std::norm(chi.chih)), bragg(BraggChiOf(chi)) {}

  // The discriminant's root with the sign of the wave that decays into the
  // crystal (Im q largest); without absorption, the one of smaller |u|.
  inline Complex Root(Complex bb, double b) const {
    Complex s = Sqrt(bb * bb + 4 * b * p);
    if (s.imag() < 0 || (s.imag() == 0 && (s.real() * bb.real() + s.imag() * bb.imag()) < 0))
      s = -s;
    return s;
  }

  inline PointOut ThickBragg(const Beams& w) const {
    return {ThickBraggAt(w.gamma0, -w.gammah, w.alpha, bragg), 0};
  }
  inline PointOut PlateBragg(const Beams& w) const {
    return PlateBraggAt(w.gamma0, -w.gammah, w.alpha, w.kt, bragg);
  }

  inline PointOut PlateLaue(const Beams& w) const {
    const double b = w.gamma0 / w.gammah;
    const Complex bb = c.chi0 * (1 - b) + b * w.alpha;
    const Complex s = Root(bb, b);
    const Complex u1 = 0.5 * (s - bb), u2 = 0.5 * (-s - bb);
    const Complex e1 = ExpI(w.kt * (u1 + c.chi0) / (2 * w.gamma0));
    const Complex e2 = ExpI(w.kt * (u2 + c.chi0) / (2 * w.gamma0));
    const double s2 = std::norm(s);
    if (s2 == 0)  // degenerate roots: the limit of (e1 - e2) / s
      return {};
    PointOut o;
    o.r = std::fabs(b) * chih2 * std::norm(e1 - e2) / s2;
    o.t = std::norm(u2 * e1 - u1 * e2) / s2;
    return o;
  }
};

// The exact dispersion equation, a quartic in the normal shift q:
// (q^2 + 2 gamma0 q - chi0)(q^2 + 2 gammah q + alpha - chi0) = chih chihbar,
// whose four roots include the specularly reflected waves that matter at
// grazing incidence or exit. The boundary conditions match the field and its
// normal derivative of both beams at each surface (exact for sigma).
struct Exact {
  const ChiSet& c;
  Complex p;

  explicit Exact(const ChiSet& chi) : c(chi), p(chi.chih * chi.chihbar) {}

  static bool Roots(const Beams& w, const ChiSet& c, Complex p, std::array<Complex, 4>& z) {
    const double g0 = w.gamma0, gh = w.gammah, al = w.alpha;
    auto a_of = [&](Complex q) { return q * q + 2 * g0 * q - c.chi0; };
    auto b_of = [&](Complex q) { return q * q + 2 * gh * q + al - c.chi0; };
    // Starting points: the first-order pair, which the coupling has already
    // made complex where it must be (a real start stays real for real
    // coefficients), and the far roots of the two uncoupled beams.
    const double b = g0 / gh;
    const Complex bb = c.chi0 * (1 - b) + b * al;
    const Complex s = Sqrt(bb * bb + 4 * b * p);
    const Complex ra = Sqrt(g0 * g0 + c.chi0), rb = Sqrt(gh * gh + c.chi0 - al);
    z = {(0.5 * (s - bb) + c.chi0) / (2 * g0), (0.5 * (-s - bb) + c.chi0) / (2 * g0), -g0 - ra,
         gh < 0 ? -gh + rb : -gh - rb};
    // Separate coincident starts, which the simultaneous iteration needs.
    const double scale = std::sqrt(std::abs(p)) + std::abs(c.chi0) + 1e-30;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < i; ++j)
        if (std::abs(z[i] - z[j]) < 1e-3 * scale)
          z[i] += Complex(0.37, 0.61) * (scale * (i + 1) * 1e-2);
    // Aberth-Ehrlich iteration on the factored form, which keeps the small
    // roots precise.
    for (int it = 0; it < 80; ++it) {
      double worst = 0;
      for (int i = 0; i < 4; ++i) {
        const Complex q = z[i];
        const Complex fa = a_of(q), fb = b_of(q);
        const Complex f = fa * fb - p;
        const Complex df = (2.0 * q + 2 * g0) * fb + fa * (2.0 * q + 2 * gh);
        if (f == 0.0)
          continue;
        const Complex n = f / df;
        Complex sum = 0;
        for (int j = 0; j < 4; ++j)
          if (j != i)
            sum += 1.0 / (q - z[j]);
        const Complex step = n / (1.0 - n * sum);
        if (!std::isfinite(step.real()) || !std::isfinite(step.imag())) {
          z[i] += Complex(0.61, 0.37) * (1e-6 * scale);  // off a double root or a coincidence
          worst = 1;
          continue;
        }
        z[i] -= step;
        worst = std::max(worst, std::abs(step) / (std::abs(z[i]) + 1e-3 * scale));
      }
      if (worst < 1e-15)
        break;
    }
    // Near a double root the iteration converges only linearly; what it
    // reached is as good as the root's conditioning allows.
    for (const Complex& q : z)
      if (!Finite(q))
        return false;
    return true;
  }

  PointOut Solve(const Beams& w, Geometry geometry, bool plate) const {
    std::array<Complex, 4> q;
    if (!Roots(w, c, p, q))
      return {NAN, NAN};
    const double g0 = w.gamma0, gh = w.gammah;
    // Order the waves from the one that decays fastest into the crystal; a
    // wave that neither decays nor grows (no absorption) counts by the
    // direction of its energy flow.
    const double tol = 1e-9 * (std::abs(c.chi0) + std::sqrt(std::abs(p)));
    std::array<double, 4> key;
    for (int j = 0; j < 4; ++j) {
      key[j] = q[j].imag();
      if (std::fabs(key[j]) <= tol) {
        const Complex xi = (q[j] * q[j] + 2 * g0 * q[j] - c.chi0) / c.chihbar;
        const double flow = (g0 + q[j].real()) + (gh + q[j].real()) * std::norm(xi);
        key[j] = flow > 0 ? tol / 2 : -tol / 2;
      }
    }
    std::array<int, 4> order = {0, 1, 2, 3};
    std::sort(order.begin(), order.end(), [&](int a, int b) { return key[a] > key[b]; });
    q = {q[order[0]], q[order[1]], q[order[2]], q[order[3]]};
    // The diffracted wave in vacuum: gv^2 = gammah^2 - alpha; imaginary when
    // it cannot leave the surface.
    const Complex gv = Sqrt(Complex(gh * gh - w.alpha, 0));
    Complex sum_p, sum_m;  // gammah + gv and gammah - gv, the small one without cancellation
    if (gh < 0) {
      sum_p = -w.alpha / (gv - gh);
      sum_m = gh - gv;
    } else {
      sum_p = gh + gv;
      sum_m = w.alpha / (gh + gv);
    }
    std::array<Complex, 4> xi;
    for (int j = 0; j < 4; ++j)
      xi[j] = (q[j] * q[j] + 2 * g0 * q[j] - c.chi0) / c.chihbar;
    const double flux = gv.real() / g0;
    PointOut o;
    if (!plate) {
      // The two waves that decay into the crystal meet the upper surface.
      const Complex m00 = 2 * g0 + q[0], m01 = 2 * g0 + q[1];
      const Complex m10 = xi[0] * (sum_p + q[0]), m11 = xi[1] * (sum_p + q[1]);
      const Complex det = m00 * m11 - m01 * m10;
      const Complex c0 = 2 * g0 * m11 / det, c1 = -2 * g0 * m10 / det;
      o.r = std::norm(c0 * xi[0] + c1 * xi[1]) * flux;
      return o;
    }
    // A plate: each wave's amplitude is taken at the surface it decays from,
    // so no factor exp(i k q t) exceeds 1.
    std::array<Complex, 4> top, bottom;
    for (int j = 0; j < 4; ++j) {
      const Complex e = ExpI(w.kt * q[j]);
      if (q[j].imag() >= 0) {
        top[j] = 1;
        bottom[j] = e;
      } else {
        top[j] = ExpI(-w.kt * q[j]);
        bottom[j] = 1;
      }
    }
    std::array<std::array<Complex, 5>, 4> m;
    for (int j = 0; j < 4; ++j) {
      m[0][j] = top[j] * (2 * g0 + q[j]);
      m[1][j] = top[j] * xi[j] * (sum_p + q[j]);
      m[2][j] = bottom[j] * q[j];
      m[3][j] = bottom[j] * xi[j] * (sum_m + q[j]);
    }
    m[0][4] = 2 * g0;
    m[1][4] = m[2][4] = m[3][4] = 0;
    // Gaussian elimination with partial pivoting.
    for (int col = 0; col < 4; ++col) {
      int piv = col;
      for (int r = col + 1; r < 4; ++r)
        if (std::abs(m[r][col]) > std::abs(m[piv][col]))
          piv = r;
      std::swap(m[col], m[piv]);
      if (m[col][col] == 0.0)
        return {NAN, NAN};
      for (int r = col + 1; r < 4; ++r) {
        const Complex f = m[r][col] / m[col][col];
        for (int k = col; k < 5; ++k)
          m[r][k] -= f * m[col][k];
      }
    }
    std::array<Complex, 4> v;
    for (int r = 3; r >= 0; --r) {
      Complex s = m[r][4];
      for (int k = r + 1; k < 4; ++k)
        s -= m[r][k] * v[k];
      v[r] = s / m[r][r];
    }
    Complex rh = 0, t0 = 0, th = 0;
    for (int j = 0; j < 4; ++j) {
      rh += top[j] * xi[j] * v[j];
      t0 += bottom[j] * v[j];
      th += bottom[j] * xi[j] * v[j];
    }
    o.r = std::norm(geometry == Geometry::bragg ? rh : th) * flux;
    o.t = std::norm(t0);
    return o;
  }
};

// The geometry of the cut at the Bragg angle.
struct Cut {
  double sb = 0, cb = 0;    // sin and cos of the Bragg angle
  double x0 = 0;            // lambda / d at the centre
  double psi0 = 0;          // glancing angle of incidence to the surface
  double hz = 0;            // normal component of h / k0, per unit lambda / d
  double angle_sign = 1;    // d psi0 / d theta
  double sin_psi0 = 0, cos_psi0 = 0;
};

// The beams at an offset d from the Bragg angle, from sin d and 1 - cos d:
// sin(theta) - sin(thetaB), and gamma0 = sin(psi0 +- d).
[[gnu::always_inline]] inline Beams AngleBeams(const Cut& g, SinCos d, double kt) {
  Beams w;
  w.gamma0 = g.sin_psi0 * (1 - d.one_minus_cos) + g.angle_sign * g.cos_psi0 * d.sin;
  w.gammah = w.gamma0 + g.x0 * g.hz;
  w.alpha = -2 * g.x0 * (g.cb * d.sin - g.sb * d.one_minus_cos);
  w.kt = kt;
  return w;
}

// The common curves, a thick crystal or a plate in the Bragg case against
// angle (offsets below 1e-2 rad), as straight-line loops over the points
// that the compiler keeps in vector registers. Both add weight times their
// share to r (and t).
ZYT_CURVE_CLONES
void ThickBraggAngles(int n, const double* off_urad, const Cut& cut, const BraggChi& chi, double weight, double* r) {
  // Copies, which the vectoriser keeps in registers.
  const Cut g = cut;
  const BraggChi c = chi;
#pragma omp simd
  for (int i = 0; i < n; ++i) {
    const Beams w = AngleBeams(g, SinCosSeries(off_urad[i] * 1e-6), 0);
    r[i] += weight * ThickBraggAt(w.gamma0, -w.gammah, w.alpha, c);
  }
}

ZYT_CURVE_CLONES
void PlateBraggAngles(int n, const double* off_urad, const Cut& cut, const BraggChi& chi, double kt, double weight,
                      double* r, double* t) {
  const Cut g = cut;
  const BraggChi c = chi;
#pragma omp simd
  for (int i = 0; i < n; ++i) {
    const Beams w = AngleBeams(g, SinCosSeries(off_urad[i] * 1e-6), kt);
    const PointOut o = PlateBraggAt(w.gamma0, -w.gammah, w.alpha, kt, c);
    r[i] += weight * o.r;
    t[i] += weight * o.t;
  }
}

}  // namespace

PolarisedChi ChiFromLibrary(const ReflexChi& r, double theta_rad) {
  const Complex i(0, 1);
  const Complex chi0(r.xr0, r.xi0);
  const Complex xrh = FromPolar(r.xrh, r.xrh_phase);
  const Complex xid = FromPolar(r.xid, r.xid_phase);
  const Complex xiq = FromPolar(r.xiq, r.xiq_phase);
  const double c2 = std::cos(2 * theta_rad), c4 = std::cos(4 * theta_rad);
  auto set = [&](double cd, double cq) {
    ChiSet s;
    s.chi0 = chi0;
    s.chih = cd * (xrh + i * xid) + i * cq * xiq;
    s.chihbar = cd * (std::conj(xrh) + i * std::conj(xid)) + i * cq * std::conj(xiq);
    return s;
  };
  return {set(1, 1), set(c2, c4)};
}

std::optional<double> BraggAngle(double wave, double d) {
  if (!(wave > 0) || !(d > 0) || !std::isfinite(wave) || !std::isfinite(d))
    return std::nullopt;
  const double s = wave / (2 * d);
  if (!(s <= 1))
    return std::nullopt;
  // atan2 with the cosine from (1 - s)(1 + s) keeps the angle precise near
  // backscattering, where asin loses half the digits.
  return std::atan2(s, std::sqrt((1 - s) * (1 + s)));
}

CurveFigures CurveFiguresOf(const std::vector<double>& x, const std::vector<double>& y) {
  CurveFigures f;
  const std::size_t n = std::min(x.size(), y.size());
  if (n < 2)
    return f;
  // Four running maxima and the trapezoids summed in vector lanes: a single
  // running maximum or sum would wait on each step, which costs as much as
  // the thick crystal's curve. The maxima skip a NaN as one would.
  const double* xs = x.data();
  const double* ys = y.data();
  std::array<double, 4> peaks{};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (std::size_t k = 0; k < 4; ++k)
      peaks[k] = std::max(peaks[k], ys[i + k]);
  for (; i < n; ++i)
    peaks[0] = std::max(peaks[0], ys[i]);
  const double peak = std::max(std::max(peaks[0], peaks[1]), std::max(peaks[2], peaks[3]));
  const long count = static_cast<long>(n);
  double integral = 0;
#pragma omp simd reduction(+ : integral)
  for (long j = 1; j < count; ++j)
    integral += 0.5 * (ys[j] + ys[j - 1]) * (xs[j] - xs[j - 1]);
  f.peak_reflectivity = peak;
  f.integrated_reflectivity = integral;
  if (!(peak > 0))
    return f;
  const double half = peak / 2;
  std::size_t lo = 0, hi = n - 1;
  while (lo < n && y[lo] < half)
    ++lo;
  while (hi > 0 && y[hi] < half)
    --hi;
  if (lo == 0 || hi == n - 1)  // the curve does not fall to half within the range
    return f;
  auto cross = [&](std::size_t a, std::size_t b) {
    const double t = (half - y[a]) / (y[b] - y[a]);
    return x[a] + t * (x[b] - x[a]);
  };
  const double left = cross(lo - 1, lo), right = cross(hi + 1, hi);
  f.fwhm = right - left;
  f.centre_offset = 0.5 * (left + right);
  return f;
}

Curve ComputeCurve(const PolarisedChi& chi, const CrystalCut& cut, const ScanSpec& scan) {
  Curve out;
  auto refuse = [&](std::string why) {
    out.error = std::move(why);
    return out;
  };
  for (const ChiSet* s : {&chi.sigma, &chi.pi})
    if (!Finite(s->chi0) || !Finite(s->chih) || !Finite(s->chihbar))
      return refuse("the susceptibilities are not finite numbers");
  if (chi.sigma.chih == 0.0 || chi.sigma.chihbar == 0.0)
    return refuse("the reflection has no structure factor: it reflects nothing");
  if (!(scan.points >= 2 && scan.points <= kMaxCurvePoints))
    return refuse("the number of points must be 2 to " + std::to_string(kMaxCurvePoints));
  if (cut.thickness_um && !(*cut.thickness_um > 0 && std::isfinite(*cut.thickness_um)))
    return refuse("the thickness must be a positive number of micrometres");
  if (cut.geometry == Geometry::laue && !cut.thickness_um)
    return refuse("a Laue-case curve needs the thickness of the plate");
  if (!std::isfinite(cut.asym_deg) || !(std::fabs(cut.asym_deg) < 90))
    return refuse("the asymmetry angle must lie between -90 and 90 degrees");
  if (scan.from.has_value() != scan.to.has_value())
    return refuse("a scan range needs both ends");
  if (scan.from && !(std::isfinite(*scan.from) && std::isfinite(*scan.to) && *scan.from < *scan.to))
    return refuse("the scan range must run from a smaller to a larger offset");
  const auto theta_b = BraggAngle(cut.wave, cut.d);
  if (!theta_b)
    return refuse("the reflection does not exist at this wavelength");
  if (scan.axis == ScanAxis::energy && !(cut.energy_kev > 0 && std::isfinite(cut.energy_kev)))
    return refuse("an energy scan needs the energy");

  const double deg = kPi / 180;
  const double theta = *theta_b, asym = cut.asym_deg * deg;
  out.bragg_angle_deg = theta / deg;
  Cut g;
  g.x0 = cut.wave / cut.d;
  g.sb = g.x0 / 2;
  g.cb = std::sqrt((1 - g.sb) * (1 + g.sb));
  if (cut.geometry == Geometry::bragg) {
    if (!(std::fabs(asym) < theta))
      return refuse("the asymmetry angle is not smaller than the Bragg angle");
    g.psi0 = theta - asym;
    g.hz = -std::cos(asym);
    g.angle_sign = 1;
  } else {
    if (!(std::fabs(theta) + std::fabs(asym) < kPi / 2))
      return refuse("the asymmetry angle and the Bragg angle leave no Laue geometry");
    g.psi0 = kPi / 2 - theta + asym;
    g.hz = -std::sin(asym);
    g.angle_sign = -1;
  }
  const double gamma0_b = std::sin(g.psi0), gammah_b = gamma0_b + g.x0 * g.hz;
  out.b = gamma0_b / gammah_b;
  const double b = out.b;

  // The quartic where a glancing angle comes near the critical angle.
  const double critical = std::sqrt(std::fabs(chi.sigma.chi0.real()));
  const double glancing = std::min(std::asin(std::min(1.0, gamma0_b)), std::asin(std::min(1.0, std::fabs(gammah_b))));
  out.exact = scan.dispersion == Dispersion::exact ||
              (scan.dispersion == Dispersion::automatic && glancing < kExactBelowCritical * critical);

  const double energy_ev = 1e3 * cut.energy_kev;
  const double thick_a = cut.thickness_um ? *cut.thickness_um * 1e4 : 0;  // Angstrom

  // The range: the first-order total-reflection half-width in alpha,
  // widened by absorption and by a thin plate's fringes, about the
  // refraction-shifted centre.
  double lo, hi;
  if (scan.from) {
    lo = *scan.from;
    hi = *scan.to;
  } else {
    out.auto_range = true;
    const double pmax = std::max(std::abs(chi.sigma.chih * chi.sigma.chihbar), std::abs(chi.pi.chih * chi.pi.chihbar));
    const double w_darwin = 2 * std::sqrt(pmax) / std::sqrt(std::fabs(b));
    const double w_abs = std::fabs(chi.sigma.chi0.imag() * (1 - b) / b);
    const double w_thin = cut.thickness_um ? 2 * std::fabs(gammah_b) * cut.wave / thick_a : 0;
    const double half = 8 * std::max({w_darwin, w_abs, w_thin});
    const double centre = -chi.sigma.chi0.real() * (1 - b) / b;
    const double a_lo = centre - half, a_hi = centre + half;
    if (scan.axis == ScanAxis::angle) {
      auto theta_of = [&](double a) {
        const double s = g.sb - a / (2 * g.x0);
        return s >= 1 ? kPi / 2 : std::asin(std::max(-1.0, s));
      };
      lo = (theta_of(a_hi) - theta) * 1e6;
      hi = (theta_of(a_lo) - theta) * 1e6;
      // Keep the incidence above the surface.
      if (cut.geometry == Geometry::bragg)
        lo = std::max(lo, -0.999 * g.psi0 * 1e6);
      else
        hi = std::min(hi, 0.999 * g.psi0 * 1e6);
    } else {
      auto x_of = [&](double a) { return g.sb + std::sqrt(std::max(0.0, g.sb * g.sb + a)); };
      // E = E0 x0 / x
      lo = energy_ev * (g.x0 / x_of(a_hi) - 1);
      hi = energy_ev * (g.x0 / x_of(a_lo) - 1);
    }
  }

  const bool energy = scan.axis == ScanAxis::energy;
  const bool plate = cut.thickness_um.has_value();
  const bool need_sigma = scan.polarisation != BeamPolarisation::pi;
  const bool need_pi = scan.polarisation != BeamPolarisation::sigma;
  const double weight = need_sigma && need_pi ? 0.5 : 1.0;
  const FirstOrder fo_s(chi.sigma), fo_p(chi.pi);
  const Exact ex_s(chi.sigma), ex_p(chi.pi);
  g.sin_psi0 = std::sin(g.psi0);
  g.cos_psi0 = std::cos(g.psi0);
  const double kt_angle = 2 * kPi * thick_a / cut.wave;
  auto beams_at = [&](double off) {
    Beams w;
    if (!energy) {
      w = AngleBeams(g, SinCosOffset(off * 1e-6), kt_angle);
    } else {
      // x - x0 = -x0 (E - E0) / E
      const double rel = off / energy_ev;
      const double x = g.x0 / (1 + rel);
      const double dx = -g.x0 * rel / (1 + rel);
      w.gamma0 = gamma0_b;
      w.gammah = gamma0_b + x * g.hz;
      w.alpha = x * dx;  // x^2 - 2 x sin(thetaB) with 2 sin(thetaB) = x0
      w.kt = 2 * kPi * thick_a / (x * cut.d);
    }
    return w;
  };
  auto one = [&](const Beams& w, const FirstOrder& fo, const Exact& ex) {
    if (out.exact)
      return ex.Solve(w, cut.geometry, plate);
    if (!plate)
      return fo.ThickBragg(w);
    return cut.geometry == Geometry::bragg ? fo.PlateBragg(w) : fo.PlateLaue(w);
  };
  // Samples [a, b] at n points into the curve; false where the incidence
  // would come from below the surface.
  auto sample = [&](double a, double b, int n, Curve& c) {
    c.offset.resize(n);
    c.reflectivity.assign(n, 0);
    c.transmission.assign(n, 0);
    const double step = (b - a) / (n - 1);
    if (!out.exact && !energy && (!plate || cut.geometry == Geometry::bragg) &&
        std::fabs(a) < kSeriesBelow * 1e6 && std::fabs(b) < kSeriesBelow * 1e6 && beams_at(a).gamma0 > 0 &&
        beams_at(b).gamma0 > 0) {
      for (int i = 0; i < n; ++i)
        c.offset[i] = i == n - 1 ? b : a + step * i;
      for (const FirstOrder* fo : {need_sigma ? &fo_s : nullptr, need_pi ? &fo_p : nullptr}) {
        if (!fo)
          continue;
        if (plate)
          PlateBraggAngles(n, c.offset.data(), g, fo->bragg, kt_angle, weight, c.reflectivity.data(),
                           c.transmission.data());
        else
          ThickBraggAngles(n, c.offset.data(), g, fo->bragg, weight, c.reflectivity.data());
      }
      return true;
    }
    for (int i = 0; i < n; ++i) {
      const double off = i == n - 1 ? b : a + step * i;
      const Beams w = beams_at(off);
      if (!(w.gamma0 > 0))
        return false;
      PointOut sum;
      if (need_sigma) {
        const PointOut o = one(w, fo_s, ex_s);
        sum.r += o.r;
        sum.t += o.t;
      }
      if (need_pi) {
        const PointOut o = one(w, fo_p, ex_p);
        sum.r += o.r;
        sum.t += o.t;
      }
      c.offset[i] = off;
      c.reflectivity[i] = weight * sum.r;
      c.transmission[i] = weight * sum.t;
    }
    return true;
  };
  // At grazing angles the first-order range can miss the exact curve, whose
  // centre lies between the geometric Bragg angle and the first-order one:
  // a coarse look over both, then the range about what it found.
  if (out.auto_range && out.exact) {
    Curve coarse;
    const double a = std::min(lo, 0.0), b = std::max(hi, 0.0);
    if (sample(a, b, 2001, coarse)) {
      const CurveFigures f = CurveFiguresOf(coarse.offset, coarse.reflectivity);
      if (f.fwhm && f.centre_offset) {
        lo = std::max(a, *f.centre_offset - 8 * *f.fwhm);
        hi = std::min(b, *f.centre_offset + 8 * *f.fwhm);
      }
    }
  }
  if (energy && !(energy_ev + lo > 0))
    return refuse("the scan reaches photon energies at or below zero");
  const bool failed = !sample(lo, hi, scan.points, out);
  if (failed)
    return refuse("the scan reaches incidence angles at or below the surface");
  out.figures = CurveFiguresOf(out.offset, out.reflectivity);
  return out;
}

}  // namespace zytcli
