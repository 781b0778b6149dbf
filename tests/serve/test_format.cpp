/*
 * Checks a formatter driven by Fortran-style templates, in both directions. Writing goes into a
 * fixed block of characters or a growing list of lines; reading takes one line apart into typed
 * variables. The helpers prefill the block with '#', so a test sees what was written, what was
 * blanked and what was never touched. Most tests walk a table of template, values and expected
 * text, while the rest probe status codes, huge repeat counts, the template cache and the state of
 * variables after a failed read.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "serve/format.h"
#include "test_support.h"

using zyt_test::Pad;

namespace {

// Status and text are kept together because a failed write still leaves a defined block, which the
// tests check too.
struct Written {
  int status;
  std::vector<std::string> lines;  // every line of the block, untrimmed
};

// Writes into a block of nlines x width prefilled with '#', so that lines
// that are not reached show up unchanged.
Written Write(std::string_view tmpl, std::initializer_list<zyt::FmtArg> args, int width = 80, int nlines = 20) {
  // The block is one run of characters without separators or terminators; line i starts at i *
  // width.
  std::string block(static_cast<std::size_t>(width * nlines), '#');
  Written w;
  w.status = zyt::FormatWrite(block.data(), width, nlines, tmpl, args);
  for (int i = 0; i < nlines; ++i)
    w.lines.push_back(block.substr(static_cast<std::size_t>(i * width), static_cast<std::size_t>(width)));
  return w;
}

// Expected block: the given lines blank-padded, the rest untouched.
std::vector<std::string> Block(std::vector<std::string> lines, int width = 80, int nlines = 20) {
  // Lines the formatter started are blank to their full width, so an expected "" means a blank
  // line, while a line missing from the list must still be all '#'.
  std::vector<std::string> out;
  for (auto& l : lines)
    out.push_back(Pad(l, static_cast<std::size_t>(width)));
  while (static_cast<int>(out.size()) < nlines)
    out.push_back(std::string(static_cast<std::size_t>(width), '#'));
  return out;
}

// One field written into a line exactly as wide as the field.
std::string Field(std::string_view tmpl, zyt::FmtArg v, int width) {
  // The width must equal the field width in the template. A wider line would add trailing blanks
  // to the result, and a narrower one would return an overflow status.
  std::string line(static_cast<std::size_t>(width), '#');
  int st = zyt::FormatWrite(line.data(), width, 1, tmpl, {v});
  EXPECT_EQ(st, zyt::kFmtOk) << tmpl;
  return line;
}

// Each row gives a template, its values and the lines expected at the top of the block. In
// "('x',2(I2),'|',(I2,'.'))" the first pass uses up 1, 2 and 3; the values 4 and 5 then go through
// the last group alone, each on a new line. An integer too wide for its field becomes asterisks,
// as 100 does in I2.
TEST(FormatWrite, MessageTemplates) {
  struct Case {
    const char* tmpl;
    std::vector<zyt::FmtArg> args;
    std::vector<std::string> lines;
  } cases[] = {
      {"('Invalid ',A,I2)", {"Xkey=", 100}, {"Invalid Xkey=**"}},
      {"('Invalid ',A,I2)", {"Fkey=", -1}, {"Invalid Fkey=-1"}},
      {"(2('\"',A,'\"',/),/,' - structure code <',A,'> not ','found in these databases.',/,"
       "'Also it cannot not be parsed ','as a chemical formula')",
       {"/db/Coord.Zyt", "/db/Atom.Zyt", "Xyz"},
       {"\"/db/Coord.Zyt\"", "\"/db/Atom.Zyt\"", "", " - structure code <Xyz> not found in these databases.",
        "Also it cannot not be parsed as a chemical formula"}},
      {"(' \"',A,'\"',/,/,' - read error',' at element <',A,'>')",
       {"/db/atom.zyt", "Si  "},
       {" \"/db/atom.zyt\"", "", " - read error at element <Si  >"}},
      // Code page 437 box-drawing character, one byte.
      {"('  Select X-ray wave by one of the ways:',/,40('\xC4'),/,'Name of characteristic line:')",
       {},
       {"  Select X-ray wave by one of the ways:", std::string(40, '\xC4'), "Name of characteristic line:"}},
      {"('Spacing <',I1,'>:  ',10('_'))", {2}, {"Spacing <2>:  __________"}},
      {"('wave/2d=',F10.6,' > 1.')", {1.25}, {"wave/2d=  1.250000 > 1."}},
      {"('Too many components in material formula [max=',I3,']')", {10},
       {"Too many components in material formula [max= 10]"}},
      {"(' \"',A,'\"',/,/,' - inconsistent A,B,C for',' element <',A,'>:',/,15X,'f0=',G15.7,'  #  Z=',I5,/,"
       "'a1,b1,a2,b2: ',4G12.4)",
       {"atom.zyt", "Fe", 25.5, 26, 1.0, 2.0, 0.0, -3.5},
       {" \"atom.zyt\"", "", " - inconsistent A,B,C for element <Fe>:",
        std::string(15, ' ') + "f0=" + "   25.50000    " + "  #  Z=" + "   26",
        std::string("a1,b1,a2,b2: ") + "   1.000    " + "   2.000    " + "   0.000    " + "  -3.500    "}},
      // Commas left out next to / and literals; letters in either case;
      // anything after the closing parenthesis ignored.
      {"('a'//'b',i2'c')junk(", {7}, {"a", "", "b 7c"}},
      {"('it''s',1x,a,X,\"say \"\"hi\"\"\")", {"x"}, {"it's x say \"hi\""}},
      {"('a',2/,'b')", {}, {"a", "", "b"}},
      // Zero values: literals up to the first value descriptor.
      {"('abc',I3,'def')", {}, {"abc"}},
      // Values run out: literals go on up to the next value descriptor.
      {"(I3,' more',I3,' end')", {1}, {"  1 more"}},
      {"(I3,:,' more',I3)", {1}, {"  1"}},
      {"(I3,:,' more',I3)", {1, 2}, {"  1 more  2"}},
      // Reversion: to the template start, or to the last top-level group.
      {"(' v:',3I4)", {1, 2, 3, 4, 5, 6, 7}, {" v:   1   2   3", " v:   4   5   6", " v:   7"}},
      {"(' head',/,(2I4))", {1, 2, 3, 4, 5}, {" head", "   1   2", "   3   4", "   5"}},
      {"('x',2(I2),'|',(I2,'.'))", {1, 2, 3, 4, 5}, {"x 1 2| 3.", " 4.", " 5."}},
      {"('Conflicting',/,'Zyt_filter=',I2,' Full_filter=',I2,' Crystal_filter=',I2)", {1, 0, -1},
       {"Conflicting", "Zyt_filter= 1 Full_filter= 0 Crystal_filter=-1"}},
      {"(A,3X,A5,'|',A2)", {"a", "bc", "defg"}, {"a      bc|de"}},
  };
  for (auto& c : cases) {
    std::string block(80 * 20, '#');
    // Called directly because the arguments sit in a vector, which cannot be turned into the
    // initializer list that Write takes.
    int st = zyt::FormatWrite(block.data(), 80, 20, c.tmpl, c.args);
    EXPECT_EQ(st, zyt::kFmtOk) << c.tmpl;
    auto want = Block(c.lines);
    for (int i = 0; i < 20; ++i)
      EXPECT_EQ(block.substr(static_cast<std::size_t>(i * 80), 80), want[static_cast<std::size_t>(i)])
          << c.tmpl << " line " << i + 1;
  }
}

// Widths matter to the character here, as the rows show. G12.5 prints 0.5 as eight characters plus
// four blanks where an exponent would stand, but 123456 has more than five integer digits and
// takes the exponent form. Ties round away from zero (0.125 gives 0.13), a value rounded to zero
// loses its minus, the leading zero is dropped when room is short, and a three-digit exponent
// drops its letter E.
TEST(FormatWrite, NumberFields) {
  struct Case {
    const char* tmpl;
    zyt::FmtArg v;
    const char* want;
  } cases[] = {
      {"(G12.5)", 0.5, " 0.50000    "},
      {"(G12.5)", 123456.0, " 0.12346E+06"},
      {"(G12.5)", 0.0, "  0.0000    "},
      {"(G12.5)", -0.0, "  0.0000    "},
      {"(g12.6)", 1.5f, " 1.50000    "},
      {"(g12.6)", 0.1f, "0.100000    "},
      {"(g12.6)", 2.0f, " 2.00000    "},
      {"(g12.6)", -1.5, "-1.50000    "},
      {"(g12.6)", 123456.4, " 123456.    "},
      {"(g12.6)", 999999.7, "0.100000E+07"},
      {"(g12.6)", 1.0e6, "0.100000E+07"},
      {"(g12.6)", 0.09, "0.900000E-01"},
      {"(g12.6)", 0.0999999996, "0.100000    "},
      {"(g12.6)", 1.0e-30f, "0.100000E-29"},
      {"(G9.3)", 0.25, "0.250    "},
      {"(G5.3)", 1.5, "*****"},
      {"(G15.7)", 25.5, "   25.50000    "},
      {"(F6.3)", 0.5, " 0.500"},
      {"(F4.3)", 0.5, ".500"},
      {"(F5.3)", -0.5, "-.500"},
      {"(F6.3)", -0.5, "-0.500"},
      {"(F10.6)", 1.2345678, "  1.234568"},
      {"(F5.1)", 12345.0, "*****"},
      {"(F3.0)", 2.5, " 3."},
      {"(F5.2)", 0.125, " 0.13"},
      {"(F5.2)", -0.125, "-0.13"},
      {"(F6.2)", -0.001, "  0.00"},
      {"(F5.3)", 0.0007, "0.001"},
      {"(F4.1)", 9.96, "10.0"},
      {"(F3.1)", 9.96, "***"},
      {"(F8.2)", 3, "    3.00"},
      {"(F12.2)", 1.0e300, "************"},
      {"(E11.4)", 12.345, " 0.1235E+02"},
      {"(E10.4)", 12.345, "0.1235E+02"},
      {"(E9.4)", 12.345, ".1235E+02"},
      {"(E8.4)", 12.345, "********"},
      {"(E12.4)", -0.000123456, " -0.1235E-03"},
      {"(E12.4)", 9.99996, "  0.1000E+02"},
      {"(E10.3)", 0.0, " 0.000E+00"},
      {"(E12.4)", 1.0e100, "  0.1000+101"},
      {"(E12.4)", 2.5e-320, "  0.2500-319"},
      {"(I5)", -12, "  -12"},
      {"(I3)", -100, "***"},
      {"(i10)", 40000, "     40000"},
      {"(I5.3)", 7, "  007"},
      {"(I20)", std::numeric_limits<long long>::min(), "-9223372036854775808"},
      {"(I19)", std::numeric_limits<long long>::min(), "*******************"},
      {"(I3)", 0, "  0"},
  };
  // The length of the expected text sets the width of the line, so each expected string must be
  // exactly as long as its template's field.
  for (auto& c : cases)
    EXPECT_EQ(Field(c.tmpl, c.v, static_cast<int>(std::strlen(c.want))), c.want) << c.tmpl;
}

// The whole field is filled, with no sign and no text such as "NaN", whichever descriptor is used.
TEST(FormatWrite, NonFiniteValuesAreAsterisks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const char* t : {"(F8.3)", "(E8.3)", "(G8.3)"}) {
    EXPECT_EQ(Field(t, nan, 8), "********") << t;
    EXPECT_EQ(Field(t, -inf, 8), "********") << t;
  }
}

// The digits themselves are not compared in the loop. What counts is that the status is good and
// the line is fully written, either with digits, with asterisks or with blanks behind a narrow
// field.
TEST(FormatWrite, ExtremeValuesStayInTheirField) {
  // Wide fields of the largest and smallest magnitudes: right length, no stray bytes.
  const double values[] = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(), 1.0 / 3.0, -2.5, 0.5};
  for (double v : values)
    for (const char* t : {"(F1000.990)", "(E1000.990)", "(G1000.990)", "(F1.0)", "(E1.0)", "(G4.1)", "(F400.300)"}) {
      std::string out(1000, '#');
      int st = zyt::FormatWrite(out.data(), 1000, 1, t, {v});
      EXPECT_EQ(st, zyt::kFmtOk) << t << " " << v;
      // A '#' left over would mean that part of the line was neither written nor blanked.
      EXPECT_EQ(out.find('#'), std::string::npos) << t << " " << v;
    }
  // A half to 990 places: zeros past the exact expansion.
  std::string out(1000, ' ');
  zyt::FormatWrite(out.data(), 1000, 1, "(F1000.990)", {0.5});
  // The point and 990 places take 991 characters, so the leading zero stands at index 1000 - 992 =
  // 8. The five characters checked here end at index 12, which leaves 987 zeros.
  EXPECT_EQ(out.substr(8, 5), "0.500");
  EXPECT_EQ(out.substr(13), std::string(987, '0'));
}

TEST(FormatWrite, Status) {
  // More lines than the target: the lines already written stay, the others are untouched.
  Written w = Write("('one',/,'two',/,'three')", {}, 10, 2);
  // The third line finds no room in a block of two, yet "one" and "two" stay as written.
  EXPECT_EQ(w.status, zyt::kFmtOverflow);
  EXPECT_EQ(w.lines, Block({"one", "two"}, 10, 2));
  // A line wider than the target is cut at the width.
  w = Write("(A,I3)", {"abcdefghijkl", 5}, 10, 3);
  EXPECT_EQ(w.status, zyt::kFmtOverflow);
  // The text has 12 characters for 10 columns. Writing ends there: the value 5 does not appear and
  // the other two lines keep their '#'.
  EXPECT_EQ(w.lines, Block({"abcdefghij"}, 10, 3));
  // Huge repeat counts end at the edge of the target.
  w = Write("(99999999('x'))", {}, 10, 3);
  EXPECT_EQ(w.status, zyt::kFmtOverflow);
  EXPECT_EQ(w.lines, Block({"xxxxxxxxxx"}, 10, 3));
  w = Write("(2147483647/)", {}, 10, 3);
  EXPECT_EQ(w.status, zyt::kFmtOverflow);
  // Slashes blank the lines they pass, so all three lines are blank before the block runs out.
  EXPECT_EQ(w.lines, Block({"", "", ""}, 10, 3));
  w = Write("('a',99999999X,'b')", {}, 10, 2);
  EXPECT_EQ(w.status, zyt::kFmtOverflow);
  // Skipping past the right edge counts as overflow, and the 'b' behind it is not written.
  EXPECT_EQ(w.lines, Block({"a"}, 10, 2));
  // Repeats of nothing cost nothing.
  w = Write("(99999999(99999999(99999999(''))),'ok',99999999(:),I2)", {3}, 10, 2);
  // Carried out one by one, the nested repeats would take about 10 to the power 24 steps, so this
  // test ends only if empty repeats are skipped.
  EXPECT_EQ(w.status, zyt::kFmtOk);
  EXPECT_EQ(w.lines, Block({"ok 3"}, 10, 2));
  // A value of the wrong kind for its descriptor.
  EXPECT_EQ(Write("(I3)", {"text"}).status, zyt::kFmtBadTemplate);
  EXPECT_EQ(Write("(A)", {3}).status, zyt::kFmtBadTemplate);
  // A real value is not converted for an integer descriptor, although F8.2 accepts the integer 3
  // in the NumberFields table.
  EXPECT_EQ(Write("(I3)", {2.5}).status, zyt::kFmtBadTemplate);
  // A null target is reported as having no room, even though the width and line count given are
  // positive.
  EXPECT_EQ(zyt::FormatWrite(nullptr, 80, 1, "('x')", {}), zyt::kFmtOverflow);
}

TEST(FormatWrite, MalformedTemplates) {
  // Forty nested parentheses must be refused and twenty, tried at the end of this test, accepted.
  // The nesting limit lies somewhere between them.
  std::string deep = std::string(40, '(') + "I3" + std::string(40, ')');
  const std::string bad[] = {"",      "I3",    "(I3",    "(I3,,A)", "(I3,)",  "(,I3)",     "(Q3)",
                             "(I)",   "(F5)",  "(F5.)",  "(E5,2)",  "(I0)",   "(I1001)",   "(0I3)",
                             "('abc)", "(I3A)", "(3:)",  "(2(I3)A)", "(A0)", "(99999999999('x'))", deep};
  // One value is passed each time, so a template such as "(I3,)" has something to print before its
  // error. The blank line shows that the template is refused as a whole before any value goes out.
  for (const auto& t : bad) {
    Written w = Write(t, {1}, 10, 2);
    EXPECT_EQ(w.status, zyt::kFmtBadTemplate) << t;
    EXPECT_EQ(w.lines, Block({""}, 10, 2)) << t;  // the line that was started is blank
  }
  EXPECT_EQ(Write(std::string(20, '(') + "I3" + std::string(20, ')'), {1}).status, zyt::kFmtOk);
}

TEST(FormatWrite, TemplatesInReusedBuffers) {
  // The cache must notice a different template at the same address.
  char t[16];
  // Five bytes include the terminator, but the view below covers just the four characters. Address
  // and length stay equal for both templates, so the content alone tells them apart.
  std::memcpy(t, "(I3)", 5);
  EXPECT_EQ(Write(std::string_view(t, 4), {5}, 10, 1).lines[0], Pad("  5", 10));
  std::memcpy(t, "(I4)", 5);
  EXPECT_EQ(Write(std::string_view(t, 4), {5}, 10, 1).lines[0], Pad("   5", 10));
  // Many distinct templates: all still right after the cache has filled up.
  for (int i = 1; i <= 600; ++i) {
    // The number in the literal makes all 600 templates distinct, while the width runs through 1
    // to 9. For i = 600 the field is I7, which gives six blanks, then 1, then the text 600.
    std::string tmpl = "(I" + std::to_string(i % 9 + 1) + ",'" + std::to_string(i) + "')";
    std::string want = std::string(static_cast<std::size_t>(i % 9), ' ') + "1" + std::to_string(i);
    EXPECT_EQ(Write(tmpl, {1}, 20, 1).lines[0], Pad(want, 20)) << tmpl;
  }
}

TEST(FormatLines, UnboundedWidth) {
  // The old entry must vanish: the result replaces the list and is not appended to it.
  std::vector<std::string> lines{"stale"};
  EXPECT_EQ(zyt::FormatLines(lines, "(10A)", {"ab ", "c", "d"}), zyt::kFmtOk);
  // The three values end the output early although the template repeats A ten times. The blank
  // inside "ab " is kept.
  EXPECT_EQ(lines, (std::vector<std::string>{"ab cd"}));
  EXPECT_EQ(zyt::FormatLines(lines, "(2A)", {"a", "b", "c", "d", "e"}), zyt::kFmtOk);
  // Two values fill a line, then the template starts again on a new one, so five values make three
  // lines.
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "e"}));
  // UTF-8 literals are copied byte for byte.
  EXPECT_EQ(zyt::FormatLines(lines, "(3('─'),/,A)", {std::string(200, 'y')}), zyt::kFmtOk);
  EXPECT_EQ(lines, (std::vector<std::string>{"───", std::string(200, 'y')}));
  // Hostile repeat counts are bounded.
  EXPECT_EQ(zyt::FormatLines(lines, "(99999999(99999999('x')))", {}), zyt::kFmtOverflow);
  EXPECT_EQ(zyt::FormatLines(lines, "(2147483647/)", {}), zyt::kFmtOverflow);
}

TEST(FormatRead, Fields) {
  int n = -1;
  float o = -1;
  // I3 takes the first three characters and G12.5 the remaining ten. The line may end before the
  // field does.
  EXPECT_EQ(zyt::FormatRead("  5      2.33", "(I3,G12.5)", {n, o}), 0);
  EXPECT_EQ(n, 5);
  EXPECT_FLOAT_EQ(o, 2.33f);
  EXPECT_EQ(zyt::FormatRead("  5", "(I3,G12.5)", {n, o}), 0);
  EXPECT_EQ(n, 5);
  // The second field lies wholly behind the end of the line. It reads as blank, which sets the
  // variable to 0 and does not leave the old 2.33.
  EXPECT_EQ(o, 0.0f);

  struct Case {
    const char* tmpl;
    const char* line;
    double want;
  } cases[] = {
      {"(F5.2)", "12345", 123.45},     // implied decimals
      {"(F5.2)", "  -12", -0.12},
      {"(F6.2)", "   .5 ", 0.5},       // a point overrides them
      {"(G16.8)", "         1234567", 0.01234567},
      {"(E8.2)", "  12E1", 1.2},
      {"(E10.3)", " 1.5+3", 1500},     // exponent without a letter
      {"(E10.3)", " 1.5-3", 0.0015},
      {"(E10.3)", "1.5d2", 150},
      {"(e10.3)", "-1 2.5", -12.5},    // blanks in the field are ignored
      {"(F10.3)", "          ", 0},
      {"(g20.8)", "1.0E5", 100000},
      {"(g20.8)", "+3.", 3},
      {"(I5)", "  -42", -42},
      {"(2X,I2)", "xx12", 12},
      {"(I10)", "7", 7},
  };
  for (auto& c : cases) {
    double v = -99;
    EXPECT_EQ(zyt::FormatRead(c.line, c.tmpl, {v}), 0) << c.tmpl << " " << c.line;
    EXPECT_DOUBLE_EQ(v, c.want) << c.tmpl << " " << c.line;
  }
}

TEST(FormatRead, Texts) {
  // The arrays have no room for a terminator, so the strings compared below are built with an
  // explicit length.
  char mark[1], name[6];
  float wave = 0;
  // An A without a width takes as many characters as its target holds: six for the name, which
  // leaves the rest of the line to G16.8.
  EXPECT_EQ(zyt::FormatRead("#Cu-Ka1    1.540562", "(A1,A,G16.8)", {std::span<char>(mark), std::span<char>(name), wave}),
            0);
  EXPECT_EQ(std::string(mark, 1), "#");
  EXPECT_EQ(std::string(name, 6), "Cu-Ka1");
  EXPECT_FLOAT_EQ(wave, 1.540562f);
  char t[4];
  EXPECT_EQ(zyt::FormatRead("abcdefgh", "(A6)", {std::span<char>(t)}), 0);
  EXPECT_EQ(std::string(t, 4), "cdef");  // the rightmost 4 of 6
  EXPECT_EQ(zyt::FormatRead("abcdefgh", "(A2)", {std::span<char>(t)}), 0);
  // A field narrower than the target is placed at the left and the remainder blanked, so nothing
  // of the earlier "cdef" survives.
  EXPECT_EQ(std::string(t, 4), "ab  ");
  EXPECT_EQ(zyt::FormatRead("ab", "(1X,A)", {std::span<char>(t)}), 0);
  EXPECT_EQ(std::string(t, 4), "b   ");
}

TEST(FormatRead, Failures) {
  // The variables before the bad field keep what was read, the others their values.
  int a = -7, b = -7, c = -7;
  // The three fields are "  1", "  x" and "  3". Reading stops at the second, so c stays unset
  // although its own field is valid.
  EXPECT_GT(zyt::FormatRead("  1  x  3", "(3I3)", {a, b, c}), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -7);
  EXPECT_EQ(c, -7);
  // Each pair is a template and the line to read. Among them, 99999999999 fits its 12 columns but
  // not an int, and 1e999 is beyond a double.
  const char* bad[][2] = {{"(I3)", "1\t2"},       {"(I12)", "99999999999"}, {"(F10.2)", "1.5E"},
                          {"(F10.2)", "abc"},     {"(F10.2)", "1.2.3"},     {"(F10.2)", "1e999"},
                          {"(F10.2)", "-"},       {"(F10.2)", "1.5E+3x"},   {"(I3)", "1.5"}};
  for (auto& t : bad) {
    double v = 4;
    int i = 4;
    // The letter behind the parenthesis picks the target type, because an int is not accepted for
    // an F descriptor, as the last check of this test shows.
    int st = t[0][1] == 'I' ? zyt::FormatRead(t[1], t[0], {i}) : zyt::FormatRead(t[1], t[0], {v});
    EXPECT_EQ(st, zyt::kFmtBadField) << t[0] << " " << t[1];
    EXPECT_EQ(v, 4);
    EXPECT_EQ(i, 4);
  }
  float f = 1;
  // The value would fit a double; the range is checked against the type of the variable, whose
  // largest value is about 3.4e38.
  EXPECT_EQ(zyt::FormatRead("1.e39", "(F10.2)", {f}), zyt::kFmtBadField);  // beyond a float
  EXPECT_EQ(f, 1);
  EXPECT_EQ(zyt::FormatRead("1", "(I3", {a}), zyt::kFmtBadTemplate);
  EXPECT_EQ(zyt::FormatRead("1", "(F3.1)", {a}), zyt::kFmtBadTemplate);
}

// Reading handles a single line: a slash ends it, and so does the end of the template. Values left
// over do not start the template again as they do when writing, and their variables keep what they
// held.
TEST(FormatRead, EndsAtSlashAndTemplateEnd) {
  int a = 0, b = -7;
  EXPECT_EQ(zyt::FormatRead("12 34", "(I2,/,I2)", {a, b}), 0);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -7);
  a = 0;
  EXPECT_EQ(zyt::FormatRead("12 34", "(I2)", {a, b}), 0);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -7);
  // Repeats that only skip end at the line's end.
  EXPECT_EQ(zyt::FormatRead("12", "(99999999(99999999(1X)),I2)", {a}), 0);
  EXPECT_EQ(a, 0);
}

}  // namespace
