/*
 * Checks the text helpers that work in place on text of fixed length: case conversion, shifting,
 * packing numbers into text and reading them back, and lookups of paths and environment variables.
 * A helper can change the characters of its span but not their number, so the expected strings
 * include the blank padding. Outputs often start from odd values such as 9 or -1, which show
 * whether they were written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "serve/strings.h"
#include "test_support.h"

using zyt_test::Pad;

namespace {

// Works on its own copy of s, so literals can be passed; mode 1 lowers and mode 0 raises the case.
std::string Apply(void (*fn)(std::span<char>, int), std::string s, int mode) {
  fn(s, mode);
  return s;
}

TEST(Strings, CaseConversion) {
  EXPECT_EQ(Apply(zyt::Case, "COORD.ZYT", 1), "coord.zyt");
  EXPECT_EQ(Apply(zyt::Case, "coord.zyt1", 0), "COORD.ZYT1");
  // Cyrillic of code page 866: capital A (128) <-> small a (160), capital R (144) <-> small r (224).
  std::string cyr = "\x80\x90\xf0\xf1";
  // The small letters lie in two ranges, so the offset differs: 128 goes to 160 (+32), but 144
  // goes to 224 (+80). Codes 240 and 241 stay.
  EXPECT_EQ(Apply(zyt::Case, cyr, 1), "\xa0\xe0\xf0\xf1");
  EXPECT_EQ(Apply(zyt::Case, "\xa0\xe0\xaf\xef", 0), "\x80\x90\x8f\x9f");
  // Only up to the trimmed length, and codes above 239 stay.
  EXPECT_EQ(Apply(zyt::Caselat, "AB  ", 1), "ab  ");
  // Caserus leaves the Latin Z alone, whereas Case converts both alphabets.
  EXPECT_EQ(Apply(zyt::Caserus, "\xf5Z", 1), "\xf5Z");
}

// shift is the number of leading blanks removed, n the length up to the last nonblank. "   12 "
// gives 3 and 2 and keeps its six characters; inner blanks count, so "AB  C " has n 5.
TEST(Strings, Txtshift) {
  struct Case {
    std::string in, out;
    int shift, n;
  } cases[] = {
      {"   12 ", "12    ", 3, 2},
      {"AB  C ", "AB  C ", 0, 5},
      {"      ", "      ", 0, 0},
      {" x", "x ", 1, 1},
  };
  for (auto& c : cases) {
    std::string s = c.in;
    int shift = -1, n = -1;
    zyt::Txtshift(s, shift, n);
    EXPECT_EQ(s, c.out) << c.in;
    EXPECT_EQ(shift, c.shift) << c.in;
    EXPECT_EQ(n, c.n) << c.in;
  }
}

TEST(Strings, Pakint) {
  int v[] = {12, -3, 40000};
  std::string t(12, 'x');
  int last = 0;
  zyt::Pakint(v, 3, t, last);
  EXPECT_EQ(t, "12 -3 40000 ");
  EXPECT_EQ(last, 11);
  std::string s(8, 'x');
  zyt::Pakint(v, 3, s, last);
  // After "12 -3 " two characters are left, too few for 40000. It is dropped whole, and last
  // becomes the text length 8 instead of the 5 characters used.
  EXPECT_EQ(s, "12 -3   ");
  EXPECT_EQ(last, 8);
  last = 77;
  zyt::Pakint(v, 0, s, last);
  EXPECT_EQ(s, "        ");
  // With no values the text is blanked but last is left as it was.
  EXPECT_EQ(last, 77);
}

TEST(Strings, Pakreal) {
  struct Case {
    float v;
    std::string out;
  } cases[] = {
      {0.0f, "0."}, {-0.0f, "0."}, {2.5f, "2.5"}, {2.0f, "2."}, {1.5f, "1.5"}, {-0.25f, "-.25"},
  };
  for (auto& c : cases) {
    std::string t(20, ' ');
    int last = 0;
    zyt::Pakreal(&c.v, 1, t, last);
    EXPECT_EQ(zyt_test::Trim(t), c.out) << c.v;
    EXPECT_EQ(last, static_cast<int>(c.out.size())) << c.v;
  }
  // Exponent forms keep four mantissa digits before a one-digit exponent.
  float big = 123456789.0f;
  std::string t(20, ' ');
  int last = 0;
  zyt::Pakreal(&big, 1, t, last);
  std::string got = zyt_test::Trim(t);
  // The digits are cut, not rounded: 0.123456789 rounded to four places would be 0.1235. The zero
  // before the point is optional here.
  EXPECT_TRUE(got == "0.1234E+9" || got == ".1234E+9") << got;
}

TEST(Strings, NColumn) {
  std::string a = "1.5,2.0\t3e-2";
  EXPECT_EQ(zyt::N_column(a), 3);
  EXPECT_EQ(a, "1.5 2.0 3E-2");
  // The blank after the exponent letter is taken as a plus sign, so this is one number, not two.
  std::string b = "2.5e 3";
  EXPECT_EQ(zyt::N_column(b), 1);
  EXPECT_EQ(b, "2.5E+3");
  std::string blank = "    ";
  EXPECT_EQ(zyt::N_column(blank), 0);
}

TEST(Strings, Rdreal) {
  struct Case {
    std::string in;
    int err;
    float v[3];
  } cases[] = {
      {"1, 2.5", 0, {1.0f, 2.5f, 0.0f}},
      {"12 1E5 -3.5e-1", 0, {12.0f, 1.0e5f, -0.35f}},
      {"abc", 1, {0, 0, 0}},
      {"123456789012345678901", 1, {0, 0, 0}},
      {"", 0, {0, 0, 0}},
  };
  for (auto& c : cases) {
    std::string s = c.in.empty() ? std::string(4, ' ') : c.in;
    // Starting from 9 shows that values absent from the text are set to 0.
    float v[3] = {9, 9, 9};
    int err = -1;
    zyt::Rdreal(v, 3, s, err);
    EXPECT_EQ(err, c.err) << c.in;
    if (c.err != 0)
      continue;
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(v[i], c.v[i]) << c.in << " value " << i;
    }
  }
}

TEST(Strings, Rdint) {
  int v[2] = {5, 5};
  int err = -1;
  std::string a = "7,8";
  zyt::Rdint(v, 2, a, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v[1], 8);
  // A tab is an error for Rdint, though Rdreal takes it as a separator.
  std::string b = "7\t8";
  v[0] = v[1] = 5;
  zyt::Rdint(v, 2, b, err);
  EXPECT_EQ(err, 1);
  std::string c = "   ";
  zyt::Rdint(v, 2, c, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 0);
  std::string d = "  -4   ";
  v[0] = v[1] = 5;
  zyt::Rdint(v, 2, d, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(v[0], -4);
  EXPECT_EQ(v[1], 0);
}

TEST(Strings, DefpatAndEnvironment) {
  std::string dir(80, 'x');
  zyt::Defpat(dir);
  std::string d = zyt_test::Trim(dir);
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.back(), '/');
  // Trailing blanks of the name are ignored. The test program has to be called test_serve and lie
  // in the directory Defpat returns.
  EXPECT_TRUE(zyt::FileExst(d + "test_serve  "));
  EXPECT_FALSE(zyt::FileExst(d + "no-such-file"));
  std::string shortdir(2, 'x');
  zyt::Defpat(shortdir);
  EXPECT_EQ(shortdir, "  ");  // too long for the text: blank

  zyt_test::ScopedEnv env("ZYT_TEST_VAR", "abcdef");
  std::string v(4, 'x');
  zyt::GetEnvText("ZYT_TEST_VAR", v);
  // A value longer than the text is cut; an unset variable leaves the text blank.
  EXPECT_EQ(v, "abcd");
  std::string w(10, 'x');
  zyt::GetEnvText("ZYT_TEST_UNSET_VAR", w);
  EXPECT_EQ(w, std::string(10, ' '));
}

}  // namespace
