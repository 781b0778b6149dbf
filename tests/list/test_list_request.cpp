// The request steps around the reader: key checks, the file name, the error
// file and the routine-name stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list/list_request.h"
#include "serve/message.h"
#include "test_list_support.h"

namespace {

using zyt_list_test::ErrorFileLines;
using zyt_list_test::Header;
using zyt_list_test::List;
using zyt_list_test::Listing;
using Names = std::vector<std::string>;
using namespace std::string_literals;

// Gives each test a coord.zyt with a crystal, an entry without components and an amorphous one. No
// other database file is written, so a request for atom ends in an open error.
class ListRequestTest : public zyt_list_test::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    Write("coord.zyt", "#Si\n1 1 2.33\n5.43\nSi\n  1 1\n0 0 0\n#Empty\n0 1 0\n#Glass\n0 8 2.2\n");
  }
};

TEST_F(ListRequestTest, FileNameIsCaseBlindAndCutTo12) {
  const Names all{"Empty", "Glass", "Si"};
  // The s suffix keeps the NULs; a plain literal would end at the first one. In the last name the
  // x stands in column 13, one past the cut.
  const std::string names[] = {
      "coord.zyt", "coord", "COORD", "Coord.Zyt", "COORD.ZYT",
      "coord\0\0\0\0\0\0\0"s,          // a C host's NUL padding
      "coord.zyt\0\0\0\0\0\0\0\0\0"s,  // the same behind the full name
      "coord.zyt   and more",          // beyond column 12 nothing counts
      "coord       x",
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    Listing got = List(n);
    EXPECT_EQ(got.ierr, 0);
    EXPECT_EQ(got.names, all);
  }
}

// Of "coord.zytXYZ" a length of 9 gives coord.zyt, 5 gives coord and 3 gives coo, which is
// unknown. A null pointer or a negative length ends in the same code 3.
TEST_F(ListRequestTest, OnlyTheGivenLengthOfTheNameIsRead) {
  const char buf[] = "coord.zytXYZ";
  int x = 0, count = -1, ierr = -1, max = 5;
  std::string names(5 * 20, ' ');
  zyt::ListRequest(buf, 9, &x, &x, &x, names.data(), 20, &max, &count, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(count, 3);
  zyt::ListRequest(buf, 5, &x, &x, &x, names.data(), 20, &max, &count, &ierr);
  EXPECT_EQ(ierr, 0);
  zyt::ListRequest(buf, 3, &x, &x, &x, names.data(), 20, &max, &count, &ierr);
  EXPECT_EQ(ierr, 3);
  EXPECT_EQ(ErrorFileLines().back(), "Invalid Zyt file: coo");
  zyt::ListRequest(nullptr, 9, &x, &x, &x, names.data(), 20, &max, &count, &ierr);
  EXPECT_EQ(ierr, 3);
  zyt::ListRequest(buf, -4, &x, &x, &x, names.data(), 20, &max, &count, &ierr);
  EXPECT_EQ(ierr, 3);
}

// The keys are valid, so the name check is reached. By then the count has gone from 55 to 0, while
// the caller's names stay as they were.
TEST_F(ListRequestTest, UnknownFileName) {
  for (std::string n : {"coord.dat", "coordzyt", "", " coord", "coord.zyt.x", "atoms"}) {
    SCOPED_TRACE(n);
    auto expected = Header(zyt_list_test::EntryChain());
    // For the empty name the text would end in a blank, hence the trim.
    expected.push_back(zyt_test::Trim("Invalid Zyt file: " + n));
    std::string names(20, '?');
    int x = 0, count = 55, ierr = -1, max = 1;
    zyt::ListRequest(n.data(), static_cast<int>(n.size()), &x, &x, &x, names.data(), 20, &max, &count, &ierr);
    EXPECT_EQ(ierr, 3);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, std::string(20, '?'));
    EXPECT_EQ(ErrorFileLines(), expected);
  }
}

// Keys run from -1 to 1 and are printed two characters wide, so 100 becomes **. A refused key
// returns before the count is touched: 77 stays, where an unknown file name gives 0.
TEST_F(ListRequestTest, InvalidKeys) {
  struct Case {
    int x, f, c;
    const char* db;
    const char* line;
  } cases[] = {
      {2, 0, 0, "coord", "Invalid Xkey= 2"},
      {-5, 0, 0, "coord", "Invalid Xkey=-5"},
      {100, 0, 0, "coord", "Invalid Xkey=**"},
      {0, 3, 0, "coord", "Invalid Fkey= 3"},
      {0, 0, -2, "coord", "Invalid Ckey=-2"},
      // Keys are checked in order, and before the file name.
      {0, 7, 9, "coord", "Invalid Fkey= 7"},
      {2, 3, 4, "coord.dat", "Invalid Xkey= 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto expected = Header(zyt_list_test::EntryChain());
    expected.emplace_back(c.line);
    std::string names(20, '?');
    std::string db = c.db;
    int count = 77, ierr = -1, max = 1;
    zyt::ListRequest(db.data(), static_cast<int>(db.size()), &c.x, &c.f, &c.c, names.data(), 20, &max, &count,
                     &ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(ErrorFileLines(), expected);
  }
}

TEST_F(ListRequestTest, EachCallStartsAFreshErrorFile) {
  EXPECT_EQ(List("coord", 2).ierr, 1);
  // Taken after the first call, so the chain starts with the Zyt_list which that call left.
  // Comparing the whole file shows that the second message replaced the first.
  auto expected = Header(zyt_list_test::EntryChain());
  expected.emplace_back("Invalid Xkey= 2");
  EXPECT_EQ(List("coord", 2).ierr, 1);
  EXPECT_EQ(ErrorFileLines(), expected);
  // A good call leaves no error file, not even the one from the failed call before.
  EXPECT_EQ(List("coord").ierr, 0);
  EXPECT_FALSE(zyt_test::Exists("Zyt_list.err"));
}

TEST_F(ListRequestTest, RoutineStackIsRestoredOnEveryReturn) {
  const auto& c = zyt::Control();
  // A first good call sets the baseline, because the routine name may be blank before it.
  List("coord");
  const int depth = c.RoutineDepth;
  for (Listing got : {List("coord"), List("coord", 5), List("nothing"), List("coord", -1, 1), List("atom"),
                      List("coord", 0, 0, 0, 0), List("coord", 0, 0, 0, 5, 33)}) {
    SCOPED_TRACE(got.ierr);
    EXPECT_EQ(c.RoutineDepth, depth);
    EXPECT_EQ(c.RoutineName.trimmed(), "Zyt_list");
    EXPECT_EQ(c.BatchMode, 1);
  }
}

// A null key counts as 0, and a null count or error pointer is passed over. An element length of
// -3 still lets all three entries be counted.
TEST_F(ListRequestTest, AbsentArraysAndCounters) {
  int x = 0, max = 5, ierr = -1, count = -1;
  std::string db = "coord";
  // No name array: nothing can be stored, so the first name is one too many.
  zyt::ListRequest(db.data(), 5, &x, &x, &x, nullptr, 20, &max, &count, &ierr);
  EXPECT_EQ(ierr, 10);
  EXPECT_EQ(count, 1);
  std::string names(5 * 20, ' ');
  zyt::ListRequest(db.data(), 5, nullptr, nullptr, nullptr, names.data(), 20, &max, nullptr, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(names.substr(0, 5), "Empty");
  zyt::ListRequest(db.data(), 5, &x, &x, &x, names.data(), -3, &max, &count, nullptr);
  EXPECT_EQ(count, 3);
}

TEST(ListStop, StopTextIsFiled) {
  // No request runs here, so the test sets the error file and batch mode itself. The directory is
  // declared before cwd and so outlives it.
  zyt_test::TempDir dir;
  zyt_test::ScopedCwd cwd(dir.path());
  zyt::Control().ErrorFile = "Zyt_list.err";
  zyt::Control().BatchMode = 1;
  EXPECT_EQ(zyt::ReportListStop(zyt::StopRequest{zyt::Text<80>("Sort_Codes: long name")}), 100);
  EXPECT_EQ(ErrorFileLines().back(), "Sort_Codes: long name");
  // A stop text too short for a message line is not filed, and the code stays.
  EXPECT_EQ(zyt::ReportListStop(zyt::StopRequest{zyt::Text<80>(" ")}), 100);
  EXPECT_EQ(ErrorFileLines().back(), "Sort_Codes: long name");
}

}  // namespace
