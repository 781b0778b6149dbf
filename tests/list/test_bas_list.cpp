// The listing reader over fixture files: plain listings, the three filters
// and their combinations, the detailed structure scan and its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serve/message.h"
#include "test_list_support.h"

namespace {

using zyt_list_test::ErrorFileLines;
using zyt_list_test::Header;
using zyt_list_test::List;
using zyt_list_test::Listing;
using Names = std::vector<std::string>;

// One entry of each kind the filters tell apart.
constexpr const char* kCoord =
    "; structure database for the filter tests\n"
    "#Si                  trailing text is not part of the name\n"
    "; a comment and a blank line before the first data line\n"
    "\n"
    "1 1 2.33\n"
    "5.4309\n"
    "Si\n"
    "  1 1.0\n"
    "0 0 0\n"
    "#Empty\n"
    "0 1 0\n"
    "#Glass\n"
    "0 8 2.2\n"
    "#AmorphSi\n"
    "1 8 2.3\n"
    "Si\n"
    " 30 1.0\n"
    "#ZeroLat\n"
    "1 1 2.0\n"
    "0\n"
    "Si\n"
    "  1 1.0\n"
    "0 0 0\n"
    "#BlankElem\n"
    "1 1 2.0\n"
    "5.0\n"
    "\n"
    "  1 1.0\n"
    "0 0 0\n"
    "#Occ150\n"
    "1 1 2.0\n"
    "5.0\n"
    "Si\n"
    "  1 150.\n"
    "0 0 0\n"
    "#Hex\n"
    "1 2 3.0\n"
    "; lattice a, c\n"
    "2.66,4.95\n"
    "Zn  1 0.5 293\n"
    "  2 1.0\n"
    "; positions\n"
    "0.3333 0.6667 0.25\n"
    "0.6667 0.3333 0.75\n";

class BasListTest : public zyt_list_test::ListTest {
 protected:
  std::string path(const char* file) const { return dir().file(file); }
};

// No filter is set, so entries are found by their # lines alone and a name ends at the first
// blank: "#Fe  26 55.85" gives Fe. The bare # gives the blank name. Fe and FE have the same key
// and stay in the order read.
TEST_F(BasListTest, ListsEveryFileSortedWithoutRegardToCase) {
  Write("atom.zyt",
        "; lines before the first entry are ignored\n"
        "#Fe  26 55.85\n"
        "1 1 1 1\n"
        "#FE\n"
        "#ab\n"
        "#\n"
        "#Cu\n");
  Write("wave.zyt", "#CuKa1  1.540562\n#MoKa1  0.70930\n#aGb\n");
  Write("group.zyt", "#Oxides\n#Metals     extra\n#semicond12345\n");
  Write("coord.zyt", kCoord);
  struct Case {
    const char* db;
    Names names;
  } cases[] = {
      // Equal keys keep file order; a blank name sorts first.
      {"atom", {"", "ab", "Cu", "Fe", "FE"}},
      {"wave", {"aGb", "CuKa1", "MoKa1"}},
      // Group names are 10 characters wide and reach the caller like the others.
      {"group", {"Metals", "Oxides", "semicond12"}},
      {"coord", {"AmorphSi", "BlankElem", "Empty", "Glass", "Hex", "Occ150", "Si", "ZeroLat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db);
    Listing got = List(c.db);
    EXPECT_EQ(got.ierr, 0);
    EXPECT_EQ(got.count, static_cast<int>(c.names.size()));
    EXPECT_EQ(got.names, c.names);
  }
  EXPECT_FALSE(zyt_test::Exists("Zyt_list.err"));
}

// Three elements of 12 characters, two entries: AmorphSi gets four blanks behind it, and the third
// element keeps its fill. With 5 characters it is cut to Amorp.
TEST_F(BasListTest, NamesArePaddedOrCutToTheElementLength) {
  Write("coord.zyt", "#AmorphSi\n#Si\n");
  std::string buf(3 * 12, '?');
  int count = 0, ierr = 0;
  zyt_list_test::CallList("coord", 0, 0, 0, buf.data(), 12, 3, count, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(buf, "AmorphSi    Si          ????????????");

  Listing cut = List("coord", 0, 0, 0, 5, 5);
  EXPECT_EQ(cut.names, (Names{"Amorp", "Si"}));
}

// Empty has no components and a symmetry code other than 8, and Xkey -1 picks it alone; Glass has
// none either, but its code 8 makes it amorphous, so Xkey 1 lists it. A non-zero Fkey or Ckey
// drops Empty whichever its sign. Fkey -1 picks the entries with a zero lattice constant, a blank
// component name or the 150. of Occ150.
TEST_F(BasListTest, FiltersAndTheirCombinations) {
  Write("coord.zyt", kCoord);
  const Names all{"AmorphSi", "BlankElem", "Empty", "Glass", "Hex", "Occ150", "Si", "ZeroLat"};
  const Names incomplete{"BlankElem", "Occ150", "ZeroLat"};
  const Names amorphous{"AmorphSi", "Glass"};
  struct Case {
    int x, f, c;
    Names names;
  } cases[] = {
      {0, 0, 0, all},
      {1, 0, 0, {"AmorphSi", "BlankElem", "Glass", "Hex", "Occ150", "Si", "ZeroLat"}},
      {-1, 0, 0, {"Empty"}},
      {0, 1, 0, {"AmorphSi", "Glass", "Hex", "Si"}},
      {1, 1, 0, {"AmorphSi", "Glass", "Hex", "Si"}},
      {0, -1, 0, incomplete},
      {0, 0, 1, {"BlankElem", "Hex", "Occ150", "Si", "ZeroLat"}},
      {0, 0, -1, amorphous},
      {1, 1, 1, {"Hex", "Si"}},
      {1, -1, 1, incomplete},
      // Ckey -1 lists an amorphous entry before its data are checked.
      {0, 1, -1, amorphous},
      {1, -1, -1, amorphous},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "keys " << c.x << ' ' << c.f << ' ' << c.c);
    Listing got = List("coord", c.x, c.f, c.c);
    EXPECT_EQ(got.ierr, 0);
    EXPECT_EQ(got.names, c.names);
    EXPECT_EQ(got.count, static_cast<int>(c.names.size()));
  }
}

// Xkey -1 cannot be joined with another non-zero key, and a single key is enough for a refusal
// outside coord.zyt. All four files exist, so code 200 comes from the keys and not from an open
// error.
TEST_F(BasListTest, ConflictingFilters) {
  Write("coord.zyt", kCoord);
  Write("atom.zyt", "#Fe\n");
  Write("wave.zyt", "#CuKa1  1.540562\n");
  Write("group.zyt", "#Oxides\n");
  struct Case {
    const char* db;
    int x, f, c;
    const char* values;
  } cases[] = {
      {"coord", -1, 1, 0, "Zyt_filter=-1 Full_filter= 1 Crystal_filter= 0"},
      {"coord", -1, 0, 1, "Zyt_filter=-1 Full_filter= 0 Crystal_filter= 1"},
      {"coord", -1, -1, -1, "Zyt_filter=-1 Full_filter=-1 Crystal_filter=-1"},
      // Filters belong to coord.zyt alone.
      {"atom", 1, 0, 0, "Zyt_filter= 1 Full_filter= 0 Crystal_filter= 0"},
      {"wave", 0, 0, -1, "Zyt_filter= 0 Full_filter= 0 Crystal_filter=-1"},
      {"group", 0, 1, 0, "Zyt_filter= 0 Full_filter= 1 Crystal_filter= 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    // Built before the call: EntryChain reads the routine name left by the previous call, which
    // may be blank before the first one. Zyt/BasList closes the chain because the reader itself
    // files this message.
    auto expected = Header([] {
      auto chain = zyt_list_test::EntryChain();
      chain.emplace_back("Zyt/BasList");
      return chain;
    }());
    expected.insert(expected.end(), {"Conflicting material selection filters specified,",
                                     "or the filters applied to other file than coord.zyt.", c.values});
    Listing got = List(c.db, c.x, c.f, c.c);
    EXPECT_EQ(got.ierr, 200);
    EXPECT_EQ(got.count, 0);
    EXPECT_EQ(ErrorFileLines(), expected);
  }
}

// Two good entries, then a damaged one named "Bad" from line 13 on.
std::string WithDamagedEntry(const char* body) {
  const char* good = "1 1 2\n5\nSi\n  1 1\n0 0 0\n";
  return std::string("#Zb\n") + good + "#Ab\n" + good + "#Bad\n" + body;
}

// Xkey 1 makes the reader parse the data under each name, and a damaged entry ends the scan. The
// line numbers in the read errors count from the top of the file: "abc" is the fourth line of its
// body, so 13 + 4 = 17.
TEST_F(BasListTest, DamagedEntryEndsAFilteredListing) {
  struct Case {
    const char* what;
    const char* body;
    int ierr;
    std::string line1, line3;  // line 1 without the path; line 3 in full
  } cases[] = {
      {"three lattice numbers for a cubic structure", "1 1 2\n5.43 0.3 1\nSi\n  1 1\n0 0 0\n", 143, "",
       "Bad - wrong number of lattice constants (3)"},
      {"one lattice number for a hexagonal structure", "1 2 2\n2.66\n", 143, "",
       "Bad - wrong number of lattice constants (1)"},
      {"symmetry code 9", "1 9 2\n", 141, "", "Bad - invalid symmetry code, (  9)"},
      {"symmetry code -1", "1 -1 2\n", 141, "", "Bad - invalid symmetry code, ( -1)"},
      {"eleven components", "11 1 2\n", 61, "", "Bad - number of components > 10"},
      {"21 atoms in a crystal", "1 1 2\n5\nSi\n 21 1.0\n", 51, "",
       "Bad - number of coords for component  1 not in the range [1-20]"},
      {"no atoms in an amorphous component", "2 8 2\nSi\n  4 1.0\nO\n  0 1.0\n", 51, "",
       "Bad - number of coords for component  2 not in the range [1-20]"},
      {"end of file inside the entry", "1 1 2\n5\nSi\n", 50, "", " - uncomplete data for structure <Bad>"},
      {"end of file before the first data line", "; only a comment\n\n", 50, "",
       " - uncomplete data for structure <Bad>"},
      {"unreadable count line", "1 1 2\n5\nSi\nabc\n", 40, "", " - read error of structure <Bad>, line=  17"},
      {"negative lattice number", "1 1 2\n-5\n", 40, "", " - read error of structure <Bad>, line=  15"},
      {"first data line not in integers", "1.5 1 2\n", 40, "", " - read error of structure <Bad>, line=  14"},
      {"unreadable position", "1 1 2\n5\nSi\n  1 1\n0 x 0\n", 40, "",
       " - read error of structure <Bad>, line=  18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("coord.zyt", WithDamagedEntry(c.body));
    auto expected = Header([] {
      auto chain = zyt_list_test::EntryChain();
      chain.emplace_back("Zyt/BasList");
      return chain;
    }());
    expected.insert(expected.end(), {"\"" + path("coord.zyt") + "\"", " ", c.line3});
    Listing got = List("coord", 1, 0, 0);
    EXPECT_EQ(got.ierr, c.ierr);
    // What was collected stays, in file order.
    EXPECT_EQ(got.count, 2);
    // The scan ends before the sort, so Zb still stands before Ab; only the two good entries
    // count.
    EXPECT_EQ(got.names, (Names{"Zb", "Ab"}));
    EXPECT_EQ(ErrorFileLines(), expected);
  }
}

// With all keys 0 the data are not checked: the three lattice numbers that give code 143 above
// pass here, and the sort runs.
TEST_F(BasListTest, DamagedEntryIsListedWithoutFilters) {
  Write("coord.zyt", WithDamagedEntry("1 1 2\n5.43 0.3 1\n"));
  Listing got = List("coord");
  EXPECT_EQ(got.ierr, 0);
  EXPECT_EQ(got.names, (Names{"Ab", "Bad", "Zb"}));
}

// Three names against room for two. The scan ends with code 10 at the first name too many, before
// the sort, which is why Zn still stands before Cu.
TEST_F(BasListTest, TooManyNames) {
  Write("wave.zyt", "#Zn\n#Cu\n#Ag\n");
  auto expected = Header([] {
    auto chain = zyt_list_test::EntryChain();
    chain.emplace_back("Zyt/BasList");
    return chain;
  }());
  expected.insert(expected.end(),
                  {" \"" + path("wave.zyt") + "\"", " ", " - too many elements. Buffer size exceeded"});

  // The first Max names are stored as read, the count is Max + 1, and the
  // caller's array is not written beyond Max elements.
  std::string buf(2 * 6 + 6, '?');
  int count = 0, ierr = 0;
  zyt_list_test::CallList("wave", 0, 0, 0, buf.data(), 6, 2, count, ierr);
  EXPECT_EQ(ierr, 10);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(buf, "Zn    Cu    ??????");
  EXPECT_EQ(ErrorFileLines(), expected);

  // Max itself is still allowed: three names fit three elements, and the list is sorted.
  Listing exact = List("wave", 0, 0, 0, 3, 6);
  EXPECT_EQ(exact.ierr, 0);
  EXPECT_EQ(exact.names, (Names{"Ag", "Cu", "Zn"}));

  // With Max 0 the first name is already too many, so the count is 0 + 1.
  Write("wave.zyt", "#Zn\n");
  Listing none = List("wave", 0, 0, 0, 0, 6);
  EXPECT_EQ(none.ierr, 10);
  EXPECT_EQ(none.count, 1);
}

// Room for one name is enough although coord.zyt has eight entries: those the filter leaves out do
// not use up Max.
TEST_F(BasListTest, FiltersCountOnlyListedEntries) {
  Write("coord.zyt", kCoord);
  Listing got = List("coord", -1, 0, 0, 1);
  EXPECT_EQ(got.ierr, 0);
  EXPECT_EQ(got.names, (Names{"Empty"}));
}

// Elements of 40 characters are too long for the sort, which raises a stop. By then both names are
// stored, so they come back in file order with code 100 from ReportListStop.
TEST_F(BasListTest, LongElementStopsAfterTheScan) {
  Write("atom.zyt", "#Si\n#Fe\n");
  Listing got = List("atom", 0, 0, 0, 5, 40);
  EXPECT_EQ(got.ierr, 100);
  EXPECT_EQ(got.count, 2);
  EXPECT_EQ(got.names, (Names{"Si", "Fe"}));
  auto lines = ErrorFileLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Sort_Codes: long name");
}

TEST_F(BasListTest, MissingFileIsTheOpenError) {
  Listing got = List("wave");
  EXPECT_EQ(got.ierr, 99);
  EXPECT_EQ(got.count, 0);
  auto lines = ErrorFileLines();
  // The path is looked up in the third line from the end, so a shorter file has to stop the test
  // here.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], " \"" + path("wave.zyt") + "\"");
  EXPECT_EQ(lines.back(), " - open error");
}

// Fkey 1 makes the reader parse the numbers and the component name with the carriage returns
// behind them. Empty has no components and is left out.
TEST_F(BasListTest, CrLfLineEnds) {
  Write("coord.zyt", "#Si\r\n1 1 2.33\r\n5.4309\r\nSi\r\n  1 1.0\r\n0 0 0\r\n#Empty\r\n0 1 0\r\n");
  Listing got = List("coord", 0, 1, 0);
  EXPECT_EQ(got.ierr, 0);
  EXPECT_EQ(got.names, (Names{"Si"}));
}

// DbPath has to hold the directory alone after a good listing and after an open error, since the
// next call starts from it.
TEST_F(BasListTest, DirectoryIsBareBetweenCalls) {
  Write("atom.zyt", "#Fe\n");
  List("atom");
  EXPECT_EQ(zyt::Lister().DbPath.trimmed(), dir().dir());
  List("group");  // missing: an open error leaves the directory too
  EXPECT_EQ(zyt::Lister().DbPath.trimmed(), dir().dir());
}

}  // namespace
