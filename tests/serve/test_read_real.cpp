// Reading one real field directly gives what the G descriptor of FormatRead
// gives, value for value and failure for failure, and the rounding to single
// precision is the C library's, and so is the rounding to double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "serve/format.h"
#include "serve/strings.h"

namespace {

// Reads the field with both readers, the template being as wide as the field: "5.431021" is read
// with (g8.8). Both must succeed or both fail.
void ExpectSameAsTemplate(const std::string& field) {
  float direct = -7.0f, viaTemplate = -7.0f;
  const bool ok = zyt::ReadRealField(field, 8, direct);
  const int status = zyt::FormatRead(field, "(g" + std::to_string(field.size()) + ".8)", {viaTemplate});
  ASSERT_EQ(ok, status == 0) << field;
  if (ok) {
    // Comparing bytes rather than values also tells -0 from 0.
    EXPECT_EQ(std::memcmp(&direct, &viaTemplate, sizeof direct), 0) << field << ": " << direct << " " << viaTemplate;
  }
}

TEST(ReadRealField, AgreesWithTheTemplateReader) {
  // The list mixes exponent forms, malformed fields, numbers without a point and the limits of
  // single precision; 3.4028235E38 still rounds to a finite float, 3.4028236E38 does not. Just the
  // agreement is checked, not which fields are valid.
  for (const char* f : {"1.", "-1.", "+.5", "0.4632", "5.431021", "1.E5", "1.E+5", "2.5E-3", "2.5D-3", "2.5d3",
                        "2.5+3", "2.5-3", "1.5E", "1.5E+", "1.5EE3", "..5", "-", "+", ".", "E5", "1.x",
                        "123", "123E2", "1.0E39", "1.0E-39", "1.0E-46", "1.0E-50", "-0.", "3.4028235E38",
                        "3.4028236E38", "1.17549435E-38", "1.4E-45", "0.000000000000000000000000000000000001",
                        "123456789012345678901234567890.", "1.0E99999999", "1.0E-99999999"})
    ExpectSameAsTemplate(f);
}

TEST(ReadRealField, RandomDecimalsRoundAsStrtof) {
  std::mt19937 gen(12345);
  std::uniform_int_distribution<int> digits(1, 12), digit(0, 9), exponent(-45, 38), sign(0, 1);
  for (int i = 0; i < 20000; ++i) {
    std::string mant;
    for (int k = digits(gen); k > 0; --k)
      mant += static_cast<char>('0' + digit(gen));
    // Digits 4632 with exponent -3 and a minus sign become "-4.632E-3"; a single digit 5 becomes
    // "5." before the E.
    std::string field = (sign(gen) ? "-" : "") + mant.substr(0, 1) + "." + mant.substr(1) + "E" +
                        std::to_string(exponent(gen));
    float v = 0;
    const float want = std::strtof(field.c_str(), nullptr);
    // Values such as 9.9E38 overflow to infinity in strtof, and there the reader must report
    // failure. Values too small for a float come out finite and must be read.
    ASSERT_EQ(zyt::ReadRealField(field, 8, v), std::isfinite(want)) << field;
    if (std::isfinite(want)) {
      ASSERT_EQ(std::memcmp(&v, &want, sizeof v), 0) << field;
    }
    double dv = 0;
    const double dwant = std::strtod(field.c_str(), nullptr);
    // Width 40 exceeds the longest field, 18 characters, and no exponent drawn here overflows a
    // double, so this read has to succeed.
    ASSERT_EQ(zyt::FormatRead(field, "(g40.8)", {dv}), 0) << field;
    ASSERT_EQ(dv, dwant) << field;
    if (i % 20 == 0)
      ExpectSameAsTemplate(field);
  }
}

TEST(ReadRealField, FreeFormatReadingOfALine) {
  char line[] = "0.493002,10.5109\t0.322912 26.1257 1e-3 4 2E5  ";
  float v[8] = {};
  int err = 0;
  zyt::Rdreal(v, 8, std::span<char>(line, std::strlen(line)), err);
  EXPECT_EQ(err, 0);
  // Comma, tab and blank all separate values. The line holds seven numbers, so the eighth is set
  // to 0 without an error.
  const float want[8] = {0.493002f, 10.5109f, 0.322912f, 26.1257f, 1e-3f, 4.0f, 2e5f, 0.0f};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(v[i], want[i]) << i;
  char bad[] = "1.0 x2 3";
  zyt::Rdreal(v, 3, std::span<char>(bad, std::strlen(bad)), err);
  EXPECT_EQ(err, 1);
}

}  // namespace
