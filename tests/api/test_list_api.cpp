// ZYT_LIST end to end through libzyt_list.so. Each test loads its own copy of
// the library, so that the directory it remembers starts out unknown. The
// program directory (where the shipped database files sit) is searched before
// "ZYT", so the fixtures here name entries the shipped files cannot hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api_calls.h"
#include "serve/platform.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using Names = std::vector<std::string>;

std::string ProgramDir() { return std::filesystem::path(zyt::ProgramPath()).parent_path().string() + "/"; }
bool Shipped(const std::string& file) { return zyt_test::Exists(ProgramDir() + file); }

// A private copy of the library, a fresh instance with its own state, and
// calls with guard bytes behind the name array.
class ListLibrary {
 public:
  ListLibrary() : fn_(lib_.list()) {}
  bool loaded() const { return fn_ != nullptr; }
  const std::string& error() const { return lib_.error(); }

  struct Result {
    int ierr = -999, count = -999;
    Names names;
    std::string buffer;  // the whole name array with its guard bytes
  };
  // Names of `len` characters into `max` elements, followed by guard bytes
  // that must stay untouched.
  Result operator()(std::string db, int x = 0, int f = 0, int c = 0, int max = 2000, int len = 20,
                    int count = -999) const {
    Result r;
    r.count = count;
    const std::size_t size = static_cast<std::size_t>(max > 0 ? max * len : 0);
    r.buffer.assign(size + 16, '?');
    fn_(db.data(), static_cast<int>(db.size()), &x, &f, &c, r.buffer.data(), len, &max, &r.count, &r.ierr);
    for (int i = 0; i < std::min(std::max(r.count, 0), std::max(max, 0)); ++i)
      r.names.push_back(zyt_test::Trim(r.buffer.substr(static_cast<std::size_t>(i * len), static_cast<std::size_t>(len))));
    EXPECT_EQ(r.buffer.substr(size), std::string(16, '?')) << "written beyond the name array";
    return r;
  }

 private:
  zyt_test::PrivateLibrary lib_{ZYT_LIB_DIR, "libzyt_list.so"};
  zyt_test::ListFn fn_;
};

std::vector<std::string> ErrorFile() { return zyt_test::SplitLines(zyt_test::ReadFile("Zyt_list.err")); }
std::string Tag(const char* t) { return "==> " + zyt_test::Pad(t, 16); }

class ListApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.loaded()) << lib_.error();
    cwd_ = std::make_unique<zyt_test::ScopedCwd>(work_.path());
    db_.write("coord.zyt", "#ZZ-Fixture\n1 1 2.33\n5.43\nSi\n  1 1\n0 0 0\n#ZZ-Empty\n0 1 0\n");
    db_.write("atom.zyt", "#Zq\n#Zr\n");
    db_.write("wave.zyt", "#ZZ-Ka1 1.0\n");
    db_.write("group.zyt", "#ZZ-Group\n#ZZ-Other\n");
    env_ = std::make_unique<zyt_test::ScopedEnv>("ZYT", db_.dir().c_str());
  }
  ListLibrary lib_;
  zyt_test::TempDir work_, db_;
  std::unique_ptr<zyt_test::ScopedCwd> cwd_;
  std::unique_ptr<zyt_test::ScopedEnv> env_;
};

TEST_F(ListApiTest, BadKeyIsFiledAndEachCallStartsAFreshErrorFile) {
  const std::string program = "==> " + zyt::ProgramPath();
  auto r = lib_("coord", 2, 0, 0, 10, 20, 77);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(r.count, 77);
  EXPECT_EQ(ErrorFile(), (std::vector<std::string>{program, Tag("Zyt_list"), "Invalid Xkey= 2"}));

  // From the second call on the entry saves the name the first one left.
  r = lib_("coord.dat", 0, -7, 0);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(ErrorFile(), (std::vector<std::string>{program, Tag("Zyt_list"), Tag("Zyt_list"), "Invalid Fkey=-7"}));
  r = lib_("coord", 0, 0, 100);
  EXPECT_EQ(ErrorFile(), (std::vector<std::string>{program, Tag("Zyt_list"), Tag("Zyt_list"), "Invalid Ckey=**"}));

  r = lib_("coord.dat");
  EXPECT_EQ(r.ierr, 3);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(ErrorFile(),
            (std::vector<std::string>{program, Tag("Zyt_list"), Tag("Zyt_list"), "Invalid Zyt file: coord.dat"}));
}

TEST_F(ListApiTest, FileNameForms) {
  auto reference = lib_("coord.zyt");
  EXPECT_EQ(reference.ierr, 0);
  EXPECT_GT(reference.count, 0);
  if (!Shipped("coord.zyt")) {
    EXPECT_EQ(reference.names, (Names{"ZZ-Empty", "ZZ-Fixture"}));
  }
  for (std::string n : {"COORD"s, "Coord.Zyt"s, "coord"s, "coord\0\0\0\0\0\0\0"s, "coord.zyt\0\0\0"s}) {
    SCOPED_TRACE(n);
    auto r = lib_(n);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.count, reference.count);
    EXPECT_EQ(r.names, reference.names);
  }
  EXPECT_FALSE(zyt_test::Exists("Zyt_list.err"));
}

TEST_F(ListApiTest, ProgramDirectoryFirstThenZyt) {
  struct Case {
    const char* db;
    const char* file;
    Names fixture;
  } cases[] = {
      {"group", "group.zyt", {"ZZ-Group", "ZZ-Other"}},
      {"wave", "wave.zyt", {"ZZ-Ka1"}},
      {"atom", "atom.zyt", {"Zq", "Zr"}},
      {"coord", "coord.zyt", {"ZZ-Empty", "ZZ-Fixture"}},
  };
  // One fresh library per file: the first file found fixes the directory.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ListLibrary lib;
    auto r = lib(c.db);
    EXPECT_EQ(r.ierr, 0);
    if (Shipped(c.file)) {
      EXPECT_NE(r.names, c.fixture);
    } else {
      EXPECT_EQ(r.names, c.fixture);
    }
  }
}

TEST_F(ListApiTest, CountBeyondMaxAndArrayBounds) {
  // Whatever file is found holds at least one name; with Max 0 none is
  // stored, and with Max 1 one at most.
  auto none = lib_("atom", 0, 0, 0, 0, 4);
  EXPECT_EQ(none.ierr, 10);
  EXPECT_EQ(none.count, 1);
  auto one = lib_("group", 0, 0, 0, 1, 10);
  EXPECT_LE(one.names.size(), 1u);
  if (!Shipped("group.zyt")) {
    EXPECT_EQ(one.ierr, 10);
    EXPECT_EQ(one.count, 2);
    EXPECT_EQ(one.names, (Names{"ZZ-Group"}));
  }
}

TEST_F(ListApiTest, FiltersOnOtherFilesConflict) {
  auto r = lib_("atom", 1, 0, 0, 2000, 4);
  EXPECT_EQ(r.ierr, 200);
  EXPECT_EQ(ErrorFile().back(), "Zyt_filter= 1 Full_filter= 0 Crystal_filter= 0");
  r = lib_("coord", -1, 1, 0);
  EXPECT_EQ(r.ierr, 200);
  EXPECT_EQ(r.count, 0);
}

TEST_F(ListApiTest, LongElementIsAStopNotACrash) {
  auto r = lib_("atom", 0, 0, 0, 2000, 40);
  EXPECT_EQ(r.ierr, 100);
  EXPECT_GT(r.count, 0);
  EXPECT_EQ(ErrorFile().back(), "Sort_Codes: long name");
  // The library goes on serving.
  r = lib_("atom", 0, 0, 0, 2000, 4);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_FALSE(zyt_test::Exists("Zyt_list.err"));
}

}  // namespace
