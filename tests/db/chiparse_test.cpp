#include "db_fixture.h"

using namespace zyt;
using namespace zyt_test;

namespace {

struct Parsed {
  int error = 0;
  std::vector<std::string> comps;  // "Name:count"
  std::string formula;             // as given back, trimmed
  std::string line1;
};

Parsed Parse(std::string_view text, int max = 10) {
  Messages().clear();
  Messages()(2) = "untouched";
  Text<20> f(text);
  Text<4> names[12];
  int counts[12] = {};
  // Starts below the valid range, so a call that never sets the count fails the check instead of
  // passing as an empty result.
  int n = -1;
  Parsed p;
  ChiParse(f.span(), max, n, names[0].data(), 4, counts, p.error);
  EXPECT_GE(n, 0);
  EXPECT_LE(n, max);
  for (int i = 0; i < n; ++i)
    p.comps.push_back(std::string(names[i].trimmed()) + ":" + std::to_string(counts[i]));
  p.formula = std::string(f.trimmed());
  p.line1 = Trim(Messages()(1).view());
  EXPECT_EQ(Messages()(2), "untouched");  // only line 1 is written
  return p;
}

using V = std::vector<std::string>;

TEST(ChiParseTest, ValidFormulas) {
  struct Case {
    const char* formula;
    V comps;
    const char* rewritten;
  };
  // A group's factor multiplies the counts inside it: (NH4)2 gives N 1*2 = 2 and H 4*2 = 8, and
  // (H99)99 gives 9801. Repeated elements stay separate entries, as in HOH. A sign belongs to the
  // name, so Fe+2 is two of "Fe+". Blanks go before counts are read, so "H 1 2" means H12.
  const Case cases[] = {
      {"Al2O3", {"Al:2", "O:3"}, "Al2O3"},
      {"Ca(OH)2", {"Ca:1", "O:2", "H:2"}, "Ca(OH)2"},
      {"(NH4)2SO4", {"N:2", "H:8", "S:1", "O:4"}, "(NH4)2SO4"},
      {"Ca(OH)Cl", {"Ca:1", "O:1", "H:1", "Cl:1"}, "Ca(OH)Cl"},
      {"(SiO2)(Al2O3)", {"Si:1", "O:2", "Al:2", "O:3"}, "(SiO2)(Al2O3)"},
      {"HOH", {"H:1", "O:1", "H:1"}, "HOH"},
      {"Al2 O3", {"Al:2", "O:3"}, "Al2O3"},
      {"Al_2O_3", {"Al:2", "O:3"}, "Al2O3"},
      {"Al^2O^3", {"Al:2", "O:3"}, "Al2O3"},
      {" Al2O3^", {"Al:2", "O:3"}, "Al2O3"},
      {"Al2\tO3_", {"Al:2", "O:3"}, "Al2O3"},
      {"Fe+2", {"Fe+:2", }, "Fe+2"},
      {"Fe-O", {"Fe-:1", "O:1"}, "Fe-O"},
      {"AL2O3", {"A:1", "L:2", "O:3"}, "AL2O3"},
      {"(H99)99", {"H:9801"}, "(H99)99"},
      {"H 1 2", {"H:12"}, "H12"},
      {"(OH)12Ca", {"O:12", "H:12", "Ca:1"}, "(OH)12Ca"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    Parsed p = Parse(c.formula);
    EXPECT_EQ(p.error, 0);
    EXPECT_EQ(p.comps, c.comps);
    EXPECT_EQ(p.formula, c.rewritten);
    EXPECT_EQ(p.line1, "");
  }
}

TEST(ChiParseTest, Failures) {
  const std::string syntax = "Syntax error in material formula";
  const std::string illegal = "Illegal character(s) in material formula";
  struct Case {
    const char* formula;
    int error;
    std::string line1;
    const char* rewritten;
  };
  // With 99 accepted in the other table, H0 and H100 fix the range of a count at 1 to 99. An
  // illegal character leaves the text as given ("Si O*" keeps its blank), while a syntax error
  // returns it already stripped ("H O 0" becomes "HO0").
  const Case cases[] = {
      {"", -1, "No material formula specified!", ""},
      {"^_\t", -1, "No material formula specified!", ""},
      {"Fe0.9O", 1, illegal, "Fe0.9O"},
      {"Si O*", 1, illegal, "Si O*"},
      {"Si\xE0", 1, illegal, "Si\xE0"},
      {"H+", 1, syntax, "H+"},
      {"H100", 1, syntax, "H100"},
      {"H0", 1, syntax, "H0"},
      {"H00", 1, syntax, "H00"},
      {"(OH)0", 1, syntax, "(OH)0"},
      {"(OH)100", 1, syntax, "(OH)100"},
      {"((OH)2)2", 1, "Enclosed loops not allowed in material formula", "((OH)2)2"},
      {"(OH", 1, syntax, "(OH"},
      {"OH)", 1, syntax, "OH)"},
      {"()", 1, syntax, "()"},
      {"(OH)a", 1, syntax, "(OH)a"},
      {"(OH))", 1, syntax, "(OH))"},
      {"2H", 1, syntax, "2H"},
      {"H(2O)", 1, syntax, "H(2O)"},
      {"si", 1, syntax, "si"},
      {"Fe+-", 1, syntax, "Fe+-"},
      {"H O 0", 1, syntax, "HO0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    Parsed p = Parse(c.formula);
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(p.line1, c.line1);
    EXPECT_EQ(p.formula, c.rewritten);
  }
}

TEST(ChiParseTest, TooManyComponents) {
  // Eleven components against a limit of ten: the first ten stay stored, and only the eleventh
  // raises the error.
  Parsed p = Parse("HHHHHHHHHHH");
  EXPECT_EQ(p.error, 1);
  EXPECT_EQ(p.line1, "Too many components in material formula [max= 10]");
  EXPECT_EQ(p.comps.size(), 10u);
  EXPECT_EQ(Parse("HHHHHHHHHH").error, 0);
  EXPECT_EQ(Parse("HO", 1).line1, "Too many components in material formula [max=  1]");
}

TEST(ChiParseTest, PartialResultsStayOnFailure) {
  // The stray bracket is met after both components are stored, so a filled list does not mean
  // success; callers must look at the error.
  Parsed p = Parse("Al2O3)");
  EXPECT_EQ(p.error, 1);
  EXPECT_EQ(p.comps, (V{"Al:2", "O:3"}));
}

}  // namespace
