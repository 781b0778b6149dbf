#include "reflectivity.h"

#include <algorithm>
#include <cmath>

namespace zytcli {

namespace {

using C = std::complex<double>;

// Fresnel coefficient of an interface, 0 where both sides are the same
// empty medium.
inline C Fresnel(C a, C b) {
  const C sum = a + b;
  return sum == C(0) ? C(0) : (a - b) / sum;
}

}  // namespace

int LayerStack::MediumCount() const {
  int n = substrate + 1;
  for (const auto& l : layers)
    n = std::max(n, l.medium + 1);
  return n;
}

PreparedStack Prepare(const LayerStack& stack) {
  PreparedStack p;
  p.media = stack.MediumCount();
  auto interface = [&](int upper, int lower, double sigma) {
    for (std::size_t i = 0; i < p.interfaces.size(); ++i) {
      const auto& f = p.interfaces[i];
      if (f.upper == upper && f.lower == lower && f.roughness == sigma)
        return static_cast<int>(i);
    }
    p.interfaces.push_back({upper, lower, sigma});
    return static_cast<int>(p.interfaces.size() - 1);
  };
  auto phase = [&](int medium, double d) {
    for (std::size_t i = 0; i < p.phases.size(); ++i)
      if (p.phases[i].medium == medium && p.phases[i].thickness == d)
        return static_cast<int>(i);
    p.phases.push_back({medium, d});
    return static_cast<int>(p.phases.size() - 1);
  };
  int upper = -1;
  for (const auto& l : stack.layers) {
    p.interface_of.push_back(interface(upper, l.medium, l.roughness));
    p.phase_of.push_back(phase(l.medium, l.thickness));
    upper = l.medium;
  }
  p.interface_of.push_back(interface(upper, stack.substrate, stack.substrate_roughness));
  return p;
}

namespace {

// The points of one block, computed side by side: the recursion is a chain
// of dependent divisions per point, and independent points fill the wait.
constexpr int kBlock = 8;

struct Lanes {
  double re[kBlock], im[kBlock];
};

// damp_only: Névot-Croce factors that would amplify are taken as 1 (see
// ReflectPoints).
void ReflectBlock(const PreparedStack& stack, std::span<const OpticalConstants> media, double k, const double* theta,
                  int count, Reflectance* out, ReflectScratch& w, bool damp_only) {
  const int m = stack.media;
  const std::size_t ni = stack.interfaces.size(), np = stack.phases.size();
  w.eps.resize(static_cast<std::size_t>(m) + 1);
  w.kz.resize(static_cast<std::size_t>(m) + 1);
  w.rs.resize(ni * kBlock);
  w.rp.resize(ni * kBlock);
  w.phase.resize(np * kBlock);
  w.eps[0] = 1;
  for (int i = 0; i < m && i < static_cast<int>(media.size()); ++i)
    w.eps[i + 1] = C(1 - 2 * media[i].delta, 2 * media[i].beta);
  for (int b = 0; b < count; ++b) {
    const double sin_t = std::sin(theta[b]);
    // Slot 0 is vacuum; eps - cos^2 as sin^2 + (eps - 1), which keeps the
    // small difference exact at grazing angles.
    w.kz[0] = k * sin_t;
    for (int i = 0; i < m && i < static_cast<int>(media.size()); ++i)
      w.kz[i + 1] = k * std::sqrt(C(sin_t * sin_t) + C(-2 * media[i].delta, 2 * media[i].beta));
    for (std::size_t i = 0; i < ni; ++i) {
      const auto& f = stack.interfaces[i];
      const C ka = w.kz[f.upper + 1], kb = w.kz[f.lower + 1];
      C rs = Fresnel(ka, kb);
      C rp = Fresnel(ka / w.eps[f.upper + 1], kb / w.eps[f.lower + 1]);
      if (f.roughness > 0) {
        C arg = -2 * f.roughness * f.roughness * ka * kb;
        if (damp_only && arg.real() > 0)
          arg.real(0);
        const C nc = std::exp(arg);
        rs *= nc;
        rp *= nc;
      }
      w.rs[i * kBlock + b] = rs;
      w.rp[i * kBlock + b] = rp;
    }
    for (std::size_t i = 0; i < np; ++i)
      w.phase[i * kBlock + b] = std::exp(C(0, 2 * stack.phases[i].thickness) * w.kz[stack.phases[i].medium + 1]);
  }
  for (int b = count; b < kBlock; ++b) {  // idle lanes compute a harmless 0
    for (std::size_t i = 0; i < ni; ++i)
      w.rs[i * kBlock + b] = w.rp[i * kBlock + b] = 0;
    for (std::size_t i = 0; i < np; ++i)
      w.phase[i * kBlock + b] = 0;
  }

  // From the substrate up: X = (r + X e) / (1 + r X e), for s and p.
  Lanes xs, xp;
  const std::size_t last = stack.interface_of.size() - 1;
  const C* r0s = &w.rs[stack.interface_of[last] * kBlock];
  const C* r0p = &w.rp[stack.interface_of[last] * kBlock];
  for (int b = 0; b < kBlock; ++b) {
    xs.re[b] = r0s[b].real(), xs.im[b] = r0s[b].imag();
    xp.re[b] = r0p[b].real(), xp.im[b] = r0p[b].imag();
  }
  auto step = [](Lanes& x, const C* r, const C* e) {
    for (int b = 0; b < kBlock; ++b) {
      const double er = e[b].real(), ei = e[b].imag(), rr = r[b].real(), ri = r[b].imag();
      const double ar = x.re[b] * er - x.im[b] * ei, ai = x.re[b] * ei + x.im[b] * er;  // X e
      const double dr = 1 + rr * ar - ri * ai, di = rr * ai + ri * ar;                 // 1 + r X e
      const double nr = rr + ar, nim = ri + ai;                                        // r + X e
      const double inv = 1 / (dr * dr + di * di);
      x.re[b] = (nr * dr + nim * di) * inv;
      x.im[b] = (nim * dr - nr * di) * inv;
    }
  };
  for (std::size_t j = last; j-- > 0;) {
    const C* e = &w.phase[stack.phase_of[j] * kBlock];
    step(xs, &w.rs[stack.interface_of[j] * kBlock], e);
    step(xp, &w.rp[stack.interface_of[j] * kBlock], e);
  }
  for (int b = 0; b < count; ++b)
    out[b] = {xs.re[b] * xs.re[b] + xs.im[b] * xs.im[b], xp.re[b] * xp.re[b] + xp.im[b] * xp.im[b]};
}

// Between two media both below their critical angle Re(ka kb) < 0, and the
// standard Névot-Croce factor amplifies; for roughness far beyond the
// penetration depth without bound, to reflectivities above 1 or overflow.
// Such points (only those) are computed again with non-amplifying factors.
void ReflectPoints(const PreparedStack& stack, std::span<const OpticalConstants> media, double k, const double* theta,
                   int count, Reflectance* out, ReflectScratch& w) {
  ReflectBlock(stack, media, k, theta, count, out, w, false);
  for (int b = 0; b < count; ++b) {
    const Reflectance& r = out[b];
    if (!(r.s <= 1 + 1e-9 && r.p <= 1 + 1e-9))  // also NaN
      ReflectBlock(stack, media, k, theta + b, 1, out + b, w, true);
  }
}

}  // namespace

Reflectance Reflect(const PreparedStack& stack, std::span<const OpticalConstants> media, double k, double theta,
                    ReflectScratch& scratch) {
  Reflectance r;
  ReflectPoints(stack, media, k, &theta, 1, &r, scratch);
  return r;
}

std::vector<Reflectance> AngleCurve(const LayerStack& stack, std::span<const OpticalConstants> media, double k,
                                    std::span<const double> theta) {
  const PreparedStack p = Prepare(stack);
  ReflectScratch w;
  std::vector<Reflectance> out(theta.size());
  for (std::size_t i = 0; i < theta.size(); i += kBlock) {
    const int n = static_cast<int>(std::min<std::size_t>(kBlock, theta.size() - i));
    ReflectPoints(p, media, k, theta.data() + i, n, out.data() + i, w);
  }
  return out;
}

double CriticalAngle(const OpticalConstants& c) { return c.delta > 0 ? std::sqrt(2 * c.delta) : 0; }

double BraggPeakAngle(int order, double period, double lambda, double mean_delta) {
  if (order <= 0 || !(period > 0) || !(lambda > 0))
    return -1;
  const double q = order * lambda / (2 * period);
  const double s2 = q * q + 2 * mean_delta;
  if (!(s2 > 0) || s2 >= 1)
    return -1;
  return std::asin(std::sqrt(s2));
}

double BraggPeakWavelength(int order, double period, double theta, double mean_delta_at, double lambda_at) {
  if (order <= 0 || !(period > 0) || !(lambda_at > 0) || !(theta > 0))
    return -1;
  // sin^2 theta = (m lambda / 2 period)^2 + 2 c lambda^2, c = delta / lambda^2.
  const double c = mean_delta_at / (lambda_at * lambda_at);
  const double q = order / (2 * period);
  const double d = q * q + 2 * c;
  if (!(d > 0))
    return -1;
  return std::sin(theta) / std::sqrt(d);
}

CurvePeak LocatePeak(std::span<const double> x, std::span<const double> y, double predicted, double half_window) {
  CurvePeak peak;
  std::size_t best = x.size();
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (std::abs(x[i] - predicted) <= half_window && (best == x.size() || y[i] > y[best]))
      best = i;
  if (best == x.size())
    return peak;
  peak.order = 1;
  peak.predicted = predicted;
  peak.position = x[best];
  peak.reflectivity = y[best];
  if (best > 0 && best + 1 < x.size() && best + 1 < y.size()) {
    // Vertex of the parabola through the three samples (any spacing).
    const double x0 = x[best - 1], x1 = x[best], x2 = x[best + 1];
    const double y0 = y[best - 1], y1 = y[best], y2 = y[best + 1];
    const double d0 = (y1 - y0) / (x1 - x0), d1 = (y2 - y1) / (x2 - x1);
    const double a = (d1 - d0) / (x2 - x0);
    if (a < 0) {  // y = y0 + d0 (x - x0) + a (x - x0)(x - x1)
      const double vertex = (x0 + x1) / 2 - d0 / (2 * a);
      if (vertex >= x0 && vertex <= x2) {
        peak.position = vertex;
        peak.reflectivity = std::max(y1, y0 + d0 * (vertex - x0) + a * (vertex - x0) * (vertex - x1));
      }
    }
  }
  return peak;
}

}  // namespace zytcli
