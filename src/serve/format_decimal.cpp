#include "serve/format_decimal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zyt::fmt {

namespace {

// Exact decimal digits of any double need at most 767 significant digits.
constexpr int kExactPrecision = 800;

// |a| (finite, nonzero) printed with prec+1 significant digits.
struct Printed {
  char buf[kExactPrecision + 16];
  const char* digits;  // prec+1 digits, no point
  int count;
  int exp;  // Fortran exponent: value = 0.digits * 10^exp
};

void Print(double a, int prec, Printed& p) {
  int len = std::snprintf(p.buf, sizeof p.buf, "%.*e", prec, a);
  // d.ddddde+XX: move the leading digit over the point.
  char* e = std::strchr(p.buf, 'e');
  p.exp = std::atoi(e + 1) + 1;
  *e = '\0';
  (void)len;
  if (prec > 0)
    p.buf[1] = p.buf[0];
  p.digits = prec > 0 ? p.buf + 1 : p.buf;
  p.count = prec + 1;
}

// Fast exact rounding for the common magnitudes: a = M * 2^e2 scaled by
// 10^p = 5^p * 2^p is an exact 128-bit integer times a power of two, so its
// integer part and the comparison of the rest with one half are exact.
#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 U128;
#define ZYT_HAVE_U128 1
#endif

constexpr int kFastPow = 27;     // 5^27 < 2^63
constexpr int kFastDigits = 19;  // 10^19 < 2^64

constexpr std::array<std::uint64_t, kFastDigits + 1> kPow10 = [] {
  std::array<std::uint64_t, kFastDigits + 1> t{};
  t[0] = 1;
  for (std::size_t i = 1; i < t.size(); ++i)
    t[i] = t[i - 1] * 10;
  return t;
}();

// floor(a * 10^p) for finite a > 0 and 0 <= p <= kFastPow, and whether the
// rest is at least one half; false when it does not fit 64 bits.
#ifdef ZYT_HAVE_U128
bool ScaledFloor(double a, int p, std::uint64_t& floor, bool& up) {
  int ex = 0;
  double f = std::frexp(a, &ex);
  auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
  U128 x = m;
  std::uint64_t five = 1;
  for (int i = 0; i < p; ++i)
    five *= 5;
  x *= five;
  int t = ex - 53 + p;  // a * 10^p = x * 2^t
  if (t >= 0) {
    if (t >= 64 || (x >> (127 - t)) != 0)
      return false;
    U128 v = x << t;
    if ((v >> 64) != 0)
      return false;
    floor = static_cast<std::uint64_t>(v);
    up = false;
    return true;
  }
  int sh = -t;
  if (sh >= 127)
    return false;
  U128 v = x >> sh;
  if ((v >> 64) != 0)
    return false;
  U128 rest = x - (v << sh);
  up = rest >= (U128{1} << (sh - 1));  // an exact half rounds away from zero
  floor = static_cast<std::uint64_t>(v);
  return true;
}
#else
// Without 128-bit integers (32-bit targets) every value takes the exact
// snprintf path.
bool ScaledFloor(double, int, std::uint64_t&, bool&) { return false; }
#endif

int DigitCount(std::uint64_t v) {
  int n = 1;
  while (n <= kFastDigits && v >= kPow10[static_cast<std::size_t>(n)])
    ++n;
  return n;
}

void PutDigits(std::uint64_t v, int n, char* out) {
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

}  // namespace

bool FastRound(double a, bool by_sig, int keep, Decimal& out) {
  if (by_sig) {
    int n = keep;
    if (n < 1 || n >= kFastDigits)
      return false;
    int e = static_cast<int>(std::floor(std::log10(a))) + 1;
    for (int tries = 0; tries < 3; ++tries) {
      int p = n - e;
      if (p < 0 || p > kFastPow)
        return false;
      std::uint64_t v = 0;
      bool up = false;
      if (!ScaledFloor(a, p, v, up))
        return false;
      if (v >= kPow10[static_cast<std::size_t>(n)]) {
        ++e;
        continue;
      }
      if (v < kPow10[static_cast<std::size_t>(n - 1)]) {
        --e;
        continue;
      }
      if (up && ++v == kPow10[static_cast<std::size_t>(n)]) {
        v = kPow10[static_cast<std::size_t>(n - 1)];
        ++e;
      }
      PutDigits(v, n, out.dig);
      out.n = n;
      out.exp = e;
      out.zero = false;
      return true;
    }
    return false;
  }
  if (keep > kFastPow)
    return false;
  std::uint64_t v = 0;
  bool up = false;
  if (!ScaledFloor(a, keep, v, up) || v >= kPow10[kFastDigits - 1])
    return false;
  v += up ? 1 : 0;
  if (v == 0) {
    out.n = 0;
    out.zero = true;
    return true;
  }
  int n = DigitCount(v);
  PutDigits(v, n, out.dig);
  out.n = n;
  out.exp = n - keep;
  out.zero = false;
  return true;
}

bool ExactRound(double a, bool by_sig, int keep, int max_digits, Decimal& out) {
  // Correctly rounded digits, a few more than kept, settle the rounding
  // unless they read as an exact half; then the exact expansion decides.
  Printed p;
  Print(a, 24, p);
  int n = 0;
  int up = 0;  // -1 round down, 1 round up, 0 a half as far as printed
  for (;;) {
    n = by_sig ? keep : p.exp + keep;
    if (n > max_digits + 1)
      return false;
    bool exact = p.count > kExactPrecision;
    if (n + 1 > p.count && !exact) {
      Print(a, std::min(n + 24, kExactPrecision), p);
      continue;
    }
    if (n < 0 || n >= p.count) {
      up = -1;  // beyond the exact digits everything is zero
    } else if (p.digits[n] != '5') {
      up = p.digits[n] > '5' ? 1 : -1;
    } else {
      up = 0;
      for (int i = n + 1; i < p.count && up == 0; ++i)
        if (p.digits[i] != '0')
          up = 1;
    }
    if (up == 0 && !exact) {
      Print(a, kExactPrecision, p);
      continue;
    }
    break;
  }
  if (up == 0)
    up = 1;  // an exact half goes away from zero
  out.exp = p.exp;
  if (n <= 0) {
    if (up > 0 && n == 0) {
      out.dig[0] = '1';
      out.n = 1;
      out.exp += 1;
      out.zero = false;
    }
    return true;
  }
  for (int i = 0; i < n; ++i)
    out.dig[i] = i < p.count ? p.digits[i] : '0';
  out.n = n;
  if (up > 0) {
    int i = n - 1;
    while (i >= 0 && out.dig[i] == '9')
      out.dig[i--] = '0';
    if (i >= 0) {
      ++out.dig[i];
    } else {
      out.dig[0] = '1';
      out.exp += 1;
      if (!by_sig) {  // one more integer digit in fixed notation
        if (n + 1 > max_digits)
          return false;
        out.dig[n] = '0';
        out.n = n + 1;
      }
    }
  }
  out.zero = std::all_of(out.dig, out.dig + out.n, [](char c) { return c == '0'; });
  return true;
}

bool RoundDecimal(double a, bool by_sig, int keep, int max_digits, Decimal& out) {
  out.n = 0;
  out.exp = 0;
  out.zero = true;
  a = std::fabs(a);
  if (a == 0) {
    out.n = by_sig ? keep : 0;
    std::fill_n(out.dig, std::max(out.n, 0), '0');
    return out.n <= max_digits;
  }
  return FastRound(a, by_sig, keep, out) || ExactRound(a, by_sig, keep, max_digits, out);
}

}  // namespace zyt::fmt
