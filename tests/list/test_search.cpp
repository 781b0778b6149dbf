// Where the reader looks for a database file: the directory found before,
// the program's directory, then the one named by "ZYT".
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "list/bas_list.h"
#include "list/list_state.h"
#include "serve/message.h"
#include "serve/platform.h"
#include "test_list_support.h"

namespace {

using zyt_list_test::ErrorFileLines;
using zyt_list_test::ForgetDirectory;
using Names = std::vector<std::string>;

struct Result {
  int error = -1;
  int count = -1;
  Names names;
};

// Lists `file` (6 characters wide) through the reader itself, so that file
// names the program directory does not ship can be used.
Result Read(const std::string& file) {
  Result r;
  std::string buf(10 * 6, ' ');
  zyt::BasList(file, buf.data(), 6, 10, r.count, 6, 0, 0, 0, 0, r.error);
  for (int i = 0; i < std::min(std::max(r.count, 0), 10); ++i)
    r.names.push_back(zyt_test::Trim(buf.substr(static_cast<std::size_t>(i * 6), 6)));
  return r;
}

std::string ProgramDir() { return std::filesystem::path(zyt::ProgramPath()).parent_path().string() + "/"; }

// A file name of this process alone, so parallel runs do not meet.
std::string UniqueName(const char* stem) { return std::string(stem) + std::to_string(getpid()) + ".zyt"; }

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetDirectory();
    // The reader files its messages the way the entry sets the channel up.
    zyt::Control().BatchMode = 1;
    zyt::Control().ErrorFile = "Zyt_list.err";
    cwd_ = std::make_unique<zyt_test::ScopedCwd>(work_.path());
  }
  void TearDown() override {
    ForgetDirectory();
    cwd_.reset();
  }
  zyt_test::TempDir work_, a_, b_;
  std::unique_ptr<zyt_test::ScopedCwd> cwd_;
};

TEST_F(SearchTest, FindsTheFileInTheZytDirectoryAndKeepsIt) {
  std::string file = UniqueName("zz_env");
  a_.write(file, "#FromA\n");
  b_.write(file, "#FromB\n");
  a_.write("zz_other.zyt", "#Other\n");
  zyt_test::ScopedEnv env("ZYT", a_.path().c_str());  // no closing separator: it is appended

  Result r = Read(file);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.names, (Names{"FromA"}));
  EXPECT_EQ(zyt::Lister().DbDirLen, static_cast<int>(a_.dir().size()));
  EXPECT_EQ(zyt::Lister().DbPath.trimmed(), a_.dir());

  // Later calls take the same directory, for every file, whatever ZYT says.
  zyt_test::ScopedEnv other("ZYT", b_.dir().c_str());
  EXPECT_EQ(Read(file).names, (Names{"FromA"}));
  EXPECT_EQ(Read("zz_other.zyt").names, (Names{"Other"}));
}

TEST_F(SearchTest, ProgramDirectoryComesFirst) {
  std::string file = UniqueName("zz_prog");
  std::string in_program = ProgramDir() + file;
  zyt_test::WriteFile(in_program, "#InBin\n");
  struct Remove {
    std::string path;
    ~Remove() { std::filesystem::remove(path); }
  } remove{in_program};
  ASSERT_TRUE(zyt_test::Exists(in_program));
  a_.write(file, "#FromA\n");
  zyt_test::ScopedEnv env("ZYT", a_.dir().c_str());

  Result r = Read(file);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.names, (Names{"InBin"}));
  EXPECT_EQ(zyt::Lister().DbPath.trimmed(), ProgramDir());
}

TEST_F(SearchTest, OpenErrorNamesThePathLastTried) {
  std::string file = UniqueName("zz_none");
  struct Case {
    const char* zyt;
    std::string path;
  } cases[] = {
      {nullptr, ProgramDir() + file},
      {"", ProgramDir() + file},
      {a_.path().c_str(), a_.dir() + file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    zyt_test::ScopedEnv env("ZYT", c.zyt);
    Result r = Read(file);
    EXPECT_EQ(r.error, 99);
    auto lines = ErrorFileLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], " \"" + c.path + "\"");
    EXPECT_EQ(lines.back(), " - open error");
    // Nothing was found, so the next call searches again.
    EXPECT_TRUE(zyt::Lister().DbPath.blank());
    EXPECT_EQ(zyt::Lister().DbDirLen, 0);
  }
}

TEST_F(SearchTest, OverlongZytDirectory) {
  std::string file = UniqueName("zz_long");
  // 80 characters and more cannot hold a file name behind them; the path in
  // the message is cut to what a message line holds beside its quotes.
  for (std::size_t n : {72u, 79u, 80u, 120u, 400u}) {
    SCOPED_TRACE(n);
    std::string dir = "/nonexistent/" + std::string(n - 13, 'd');
    zyt_test::ScopedEnv env("ZYT", dir.c_str());
    Result r = Read(file);
    EXPECT_EQ(r.error, 99);
    std::string tried = (dir + "/" + file).substr(0, 75);
    auto lines = ErrorFileLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], " \"" + tried + "\"");
    EXPECT_EQ(lines.back(), " - open error");
    EXPECT_TRUE(zyt::Lister().DbPath.blank());
  }
}

TEST_F(SearchTest, LongDirectoryThatFitsIsUsed) {
  // A directory whose path with the file name fills DbPath exactly.
  std::string file = "zz.zyt";
  std::string dir = a_.path() + "/";
  dir += std::string(80 - dir.size() - file.size() - 1, 'x');
  std::filesystem::create_directory(dir);
  zyt_test::WriteFile(dir + "/" + file, "#Deep\n");
  zyt_test::ScopedEnv env("ZYT", dir.c_str());
  Result r = Read(file);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.names, (Names{"Deep"}));
  EXPECT_EQ(zyt::Lister().DbDirLen, 80 - static_cast<int>(file.size()));

  // A longer name does not fit behind the directory kept: its path cut to
  // 80 characters names another file, which is never opened.
  zyt_test::WriteFile(dir + "/zzz.zy", "#Wrong\n");
  r = Read("zzz.zyt");
  EXPECT_EQ(r.error, 99);
  EXPECT_TRUE(r.names.empty());
  EXPECT_EQ(zyt::Lister().DbDirLen, 80 - static_cast<int>(file.size()));
  EXPECT_EQ(zyt::Lister().DbPath.trimmed(), dir + "/");
}

}  // namespace
