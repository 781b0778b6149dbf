// The fast rounding path, which needs 128-bit integers, against the exact
// one, which is all the 32-bit Windows build has: wherever the fast path
// decides, both must give the same digits, or the two builds would print
// different numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "serve/format_decimal.h"

namespace {

using zyt::fmt::Decimal;

std::string Digits(const Decimal& d) { return std::string(d.dig, static_cast<std::size_t>(d.n)); }

std::vector<double> Samples() {
  std::vector<double> v;
  std::mt19937_64 gen(20240518);
  std::uniform_real_distribution<double> decade(-30.0, 30.0), unit(1.0, 10.0);
  for (int i = 0; i < 3000; ++i) {
    double a = std::pow(10.0, decade(gen));
    v.push_back(a);
    v.push_back(static_cast<double>(static_cast<float>(a)));  // the values the library mostly writes
  }
  // Exact halves at every position, where the two paths could part.
  for (int k = 1; k <= 12; ++k)
    for (int j = 0; j < 40; ++j)
      v.push_back(std::ldexp(2.0 * j + 1.0, -k) * std::pow(10.0, j % 7));
  // Just below and at powers of ten, where rounding carries into a new digit.
  for (int e = -20; e <= 20; ++e) {
    double p = std::pow(10.0, e);
    v.push_back(p);
    v.push_back(std::nextafter(p, 0.0));
    v.push_back(p * (1 - 5e-7));
    v.push_back(p * 9.9999995);
  }
  for (int i = 1; i < 200; ++i)
    v.push_back(i * 0.05);
  return v;
}

TEST(FormatDecimal, FastAndExactRoundingAgree) {
  int compared = 0, tried = 0;
  for (double a : Samples()) {
    for (int sig = 0; sig < 2; ++sig) {
      const bool by_sig = sig == 1;
      for (int keep = by_sig ? 1 : 0; keep <= (by_sig ? 18 : 27); ++keep) {
        ++tried;
        Decimal fast, exact;
        if (!zyt::fmt::FastRound(a, by_sig, keep, fast))
          continue;
        ASSERT_TRUE(zyt::fmt::ExactRound(a, by_sig, keep, zyt::fmt::kMaxField, exact));
        ++compared;
        SCOPED_TRACE(testing::Message() << std::hexfloat << a << (by_sig ? " significant " : " places ") << keep);
        ASSERT_EQ(fast.zero, exact.zero);
        ASSERT_EQ(Digits(fast), Digits(exact));
        if (!fast.zero) {
          ASSERT_EQ(fast.exp, exact.exp);
        }
      }
    }
  }
  // The comparison means something only where the fast path decides.
  EXPECT_GT(compared, tried / 2);
}

}  // namespace
