// The environment a host runs the libraries in: the variable "ZYT" unset,
// empty, naming a missing or unreadable directory or a path longer than 80
// characters; a current directory where no error file can be written; and
// database files that are directories, empty, or cut in the middle of an
// entry. Every fault gets its code and message, the process goes on, and
// once the fault is repaired where the library looks, the next request
// succeeds. This program lives in a directory without database files, so
// "ZYT" decides where they are; every case loads fresh library copies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api_calls.h"
#include "serve/platform.h"

namespace {

namespace fs = std::filesystem;
using zyt_test::CalcCall;
using zyt_test::ListCall;
using Lines = std::vector<std::string>;

std::string Shipped(const char* name) { return zyt_test::ReadFile(zyt_test::SourceDataDir() + "/" + name); }

// The text up to the end of the line that holds `marker`, `extra` lines more.
std::string CutAfter(const std::string& text, const std::string& marker, int extra) {
  std::size_t pos = text.find(marker);
  for (int i = 0; i <= extra && pos != std::string::npos; ++i)
    pos = text.find('\n', pos + 1);
  return text.substr(0, pos + 1);
}

std::string ProgramDir() { return fs::path(zyt::ProgramPath()).parent_path().string() + "/"; }

// The two libraries, freshly loaded, with the calls the cases make.
struct Libraries {
  zyt_test::PrivateLibrary calcLib{ZYT_LIB_DIR, "libzyt.so"};
  zyt_test::PrivateLibrary listLib{ZYT_LIB_DIR, "libzyt_list.so"};

  // Si 220 at Cu-Ka1: needs all three files of the calculation.
  CalcCall calc(int mode = 0) {
    CalcCall c("Si", 0);
    c.lineName("Cu-Ka1").reflections({{2, 2, 0}});
    c.Mode = mode;
    c.run(calcLib.zyt());
    return c;
  }
  // A request that stops, which the calculation files in its error file.
  int stop() {
    CalcCall c("Air", 1.5405f);
    if (c.run(calcLib.zyt()) != 0)
      return -1;
    c.Mode = 3;
    c.Rho = -1;
    return c.run(calcLib.zyt());
  }
  ListCall listing(const char* file = "coord", int xkey = 0) {
    ListCall c(file, 20);
    c.xkey = xkey;
    c.run(listLib.list());
    return c;
  }
};

Lines Messages(const CalcCall& c, int n = 3) {
  Lines out;
  for (int i = 1; i <= n; ++i)
    out.push_back(c.message(i));
  return out;
}

// The lister's message in its error file, behind the header lines.
Lines ListMessage() {
  Lines out;
  for (const std::string& line : zyt_test::SplitLines(zyt_test::ReadFile("Zyt_list.err")))
    if (line.rfind("==> ", 0) != 0)
      out.push_back(line);
  return out;
}

Lines OpenError(const std::string& path) { return {" \"" + path + "\"", "", " - open error"}; }
Lines ListOpenError(const std::string& path) { return {" \"" + path + "\"", " ", " - open error"}; }

class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(ZYT_LIB_DIR "/libzyt.so"));
    // The program directory must not hold database files, or it would win.
    ASSERT_FALSE(fs::exists(ProgramDir() + "coord.zyt"));
    cwd_ = std::make_unique<zyt_test::ScopedCwd>(work_.path());
    for (const char* name : {"coord.zyt", "atom.zyt", "wave.zyt", "group.zyt"})
      db_.write(name, Shipped(name));
  }
  zyt_test::TempDir work_, db_;
  std::unique_ptr<zyt_test::ScopedCwd> cwd_;
};

TEST_F(Environment, ZytUnsetOrEmpty) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value ? "empty" : "unset");
    Libraries libs;
    auto env = std::make_unique<zyt_test::ScopedEnv>("ZYT", value);
    auto c = libs.calc();
    EXPECT_EQ(c.IERR, 3);
    EXPECT_EQ(Messages(c), OpenError(ProgramDir() + "coord.zyt"));
    auto l = libs.listing();
    EXPECT_EQ(l.ierr, 99);
    EXPECT_EQ(ListMessage(), ListOpenError(ProgramDir() + "coord.zyt"));

    env.reset();
    env.reset();
  env = std::make_unique<zyt_test::ScopedEnv>("ZYT", db_.path().c_str());
    // The calculation has settled on the program directory and keeps it.
    EXPECT_EQ(libs.calc().IERR, 3);
    // The lister searches again while it has found no directory.
    l = libs.listing();
    EXPECT_EQ(l.ierr, 0);
    EXPECT_GT(l.count, 10);
  }
}

TEST_F(Environment, ZytNamesAMissingDirectory) {
  Libraries libs;
  const std::string dir = db_.file("later");
  zyt_test::ScopedEnv env("ZYT", dir.c_str());
  auto c = libs.calc();
  EXPECT_EQ(c.IERR, 3);
  EXPECT_EQ(Messages(c), OpenError(dir + "/coord.zyt"));
  EXPECT_EQ(libs.listing().ierr, 99);
  EXPECT_EQ(ListMessage(), ListOpenError(dir + "/coord.zyt"));

  fs::create_directory(dir);
  for (const char* name : {"coord.zyt", "atom.zyt", "wave.zyt"})
    zyt_test::WriteFile(dir + "/" + name, Shipped(name));
  c = libs.calc();
  EXPECT_EQ(c.IERR, 0) << c.message(1);
  EXPECT_EQ(libs.listing().ierr, 0);
}

TEST_F(Environment, ZytNamesAnUnreadableDirectory) {
  Libraries libs;
  zyt_test::ScopedEnv env("ZYT", db_.path().c_str());
  ASSERT_EQ(chmod(db_.path().c_str(), 0), 0);
  auto c = libs.calc();
  auto l = libs.listing();
  chmod(db_.path().c_str(), 0700);
  if (geteuid() == 0) {
    // The superuser reads a directory whatever its mode: nothing to refuse.
    EXPECT_EQ(c.IERR, 0);
    EXPECT_EQ(l.ierr, 0);
  } else {
    EXPECT_EQ(c.IERR, 3);
    EXPECT_EQ(Messages(c), OpenError(db_.path() + "/coord.zyt"));
    EXPECT_EQ(l.ierr, 99);
    EXPECT_EQ(libs.calc().IERR, 0);
    EXPECT_EQ(libs.listing().ierr, 0);
  }
}

TEST_F(Environment, ZytLongerThan80Characters) {
  Libraries libs;
  std::string dir = db_.path();
  while (dir.size() <= 90)
    dir += "/longer_directory_name";
  fs::create_directories(dir);
  for (const char* name : {"coord.zyt", "atom.zyt", "wave.zyt"})
    zyt_test::WriteFile(dir + "/" + name, Shipped(name));
  auto env = std::make_unique<zyt_test::ScopedEnv>("ZYT", dir.c_str());
  // Only 80 characters are taken: that names no directory the files fit in.
  auto c = libs.calc();
  EXPECT_EQ(c.IERR, 3);
  EXPECT_EQ(c.message(1), (" \"" + dir).substr(0, 80));
  EXPECT_EQ(c.message(3), " - open error");
  auto l = libs.listing();
  EXPECT_EQ(l.ierr, 99);
  ASSERT_EQ(ListMessage().size(), 3u);
  EXPECT_EQ(ListMessage()[0].substr(0, 40), (" \"" + dir).substr(0, 40));
  EXPECT_EQ(c.IERR, 3);

  // A short path: the lister searches again; the calculation keeps the
  // directory it took, as it does after any open error.
  env.reset();
  env = std::make_unique<zyt_test::ScopedEnv>("ZYT", db_.path().c_str());
  EXPECT_EQ(libs.listing().ierr, 0);
  EXPECT_EQ(libs.calc().IERR, 3);
}

TEST_F(Environment, BothLibrariesAgreeAtThe80CharacterLimit) {
  // A directory of n characters holding the files. With its separator and
  // "coord.zyt" it fits 80 characters up to n = 70; beyond, both
  // libraries report the open error for the path they tried, never a cut
  // or separator-less one.
  for (std::size_t n : {70u, 71u, 79u, 80u, 81u}) {
    SCOPED_TRACE(n);
    std::string dir = db_.path() + "/";
    ASSERT_LT(dir.size(), 70u);
    dir += std::string(n - dir.size(), 'd');
    fs::create_directory(dir);
    for (const char* name : {"coord.zyt", "atom.zyt", "wave.zyt"})
      zyt_test::WriteFile(dir + "/" + name, Shipped(name));
    Libraries libs;
    zyt_test::ScopedEnv env("ZYT", dir.c_str());
    auto c = libs.calc();
    auto l = libs.listing();
    if (n == 70) {
      EXPECT_EQ(c.IERR, 0) << c.message(1);
      EXPECT_EQ(l.ierr, 0);
      continue;
    }
    // "ZYT" is read up to 80 characters; the separator goes behind them.
    std::string tried = dir.substr(0, 80) + "/coord.zyt";
    EXPECT_EQ(c.IERR, 3);
    EXPECT_EQ(Messages(c), (Lines{" \"" + tried.substr(0, 78), "", " - open error"}));
    EXPECT_EQ(l.ierr, 99);
    EXPECT_EQ(ListMessage(), ListOpenError(tried.substr(0, 75)));
  }
}

TEST_F(Environment, ErrorFileCannotBeWritten) {
  zyt_test::ScopedEnv env("ZYT", db_.path().c_str());
  {
    // The error files' names are taken by directories.
    Libraries libs;
    fs::create_directory("Zyt_DLL.err");
    fs::create_directory("Zyt_list.err");
    EXPECT_EQ(libs.stop(), 100);
    EXPECT_EQ(libs.calc().IERR, 0);
    EXPECT_EQ(libs.listing("coord", 2).ierr, 1);
    EXPECT_EQ(libs.listing().ierr, 0);
    fs::remove("Zyt_DLL.err");
    fs::remove("Zyt_list.err");
    EXPECT_EQ(libs.stop(), 100);
    EXPECT_EQ(zyt_test::SplitLines(zyt_test::ReadFile("Zyt_DLL.err")).back(), "Error in db_control");
    EXPECT_EQ(libs.listing("coord", 2).ierr, 1);
    EXPECT_EQ(ListMessage(), Lines{"Invalid Xkey= 2"});
  }
  {
    // The current directory is gone.
    Libraries libs;
    zyt_test::TempDir gone;
    zyt_test::ScopedCwd cwd(gone.path());
    fs::remove(gone.path());
    EXPECT_EQ(libs.stop(), 100);
    EXPECT_EQ(libs.calc().IERR, 0);
    EXPECT_EQ(libs.listing("coord", 2).ierr, 1);
    EXPECT_EQ(libs.listing().ierr, 0);
    fs::create_directory(gone.path());
  }
}

TEST_F(Environment, DatabaseFileIsADirectory) {
  zyt_test::ScopedEnv env("ZYT", db_.path().c_str());
  for (const char* name : {"coord.zyt", "atom.zyt", "wave.zyt"}) {
    SCOPED_TRACE(name);
    Libraries libs;
    fs::remove(db_.file(name));
    fs::create_directory(db_.file(name));
    auto c = libs.calc();
    EXPECT_EQ(c.IERR, 3);
    EXPECT_EQ(Messages(c), OpenError(db_.file(name)));
    if (std::string(name) == "coord.zyt") {
      EXPECT_EQ(libs.listing().ierr, 99);
      EXPECT_EQ(ListMessage(), ListOpenError(db_.file(name)));
    }
    fs::remove(db_.file(name));
    db_.write(name, Shipped(name));
    c = libs.calc();
    EXPECT_EQ(c.IERR, 0) << c.message(1) << " / " << c.message(3);
    EXPECT_EQ(libs.listing().ierr, 0);
  }
}

TEST_F(Environment, DatabaseFileIsEmpty) {
  zyt_test::ScopedEnv env("ZYT", db_.path().c_str());
  struct Case {
    const char* name;
    Lines message;  // of the calculation
  };
  const Case cases[] = {
      // Without structures, Si is still an element of atom.zyt.
      {"coord.zyt", {"", "", ""}},
      {"atom.zyt", {" \"" + db_.file("atom.zyt") + "\"", "", " - element name <Si  > - not found"}},
      {"wave.zyt", {" \"" + db_.file("wave.zyt") + "\"", "", " - line <Cu-Ka1> - not found"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Libraries libs;
    db_.write(k.name, "");
    auto c = libs.calc();
    EXPECT_EQ(Messages(c), k.message);
    EXPECT_EQ(c.IERR, k.message[0].empty() ? 0 : 3);
    auto l = libs.listing(k.name);
    EXPECT_EQ(l.ierr, 0);
    EXPECT_EQ(l.count, 0);
    db_.write(k.name, Shipped(k.name));
    c = libs.calc(-1);
    EXPECT_EQ(c.IERR, 0) << c.message(1) << " / " << c.message(3);
    EXPECT_GT(libs.listing(k.name).count, 0);
  }
}

TEST_F(Environment, DatabaseFileCutInAnEntry) {
  zyt_test::ScopedEnv env("ZYT", db_.path().c_str());
  struct Case {
    const char* name;
    std::string cut;
    Lines message;
  };
  const Case cases[] = {
      {"coord.zyt", CutAfter(Shipped("coord.zyt"), "0.250000 0.250000 0.250000", 0),
       {"\"" + db_.file("coord.zyt") + "\"", "", "Si - uncomplete data for the structure"}},
      {"atom.zyt", CutAfter(Shipped("atom.zyt"), "\n#Si  ", 4),
       {" \"" + db_.file("atom.zyt") + "\"", "", " - uncomplete data for element <Si  >"}},
      // The line's header stands, its wavelength is gone.
      {"wave.zyt", CutAfter(Shipped("wave.zyt"), "#Cr-Ka1", 0) + "#Cu-Ka1",
       {" \"" + db_.file("wave.zyt") + "\"", "", " - read error"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Libraries libs;
    db_.write(k.name, k.cut);
    auto c = libs.calc();
    EXPECT_EQ(c.IERR, 3);
    EXPECT_EQ(Messages(c), k.message);
    db_.write(k.name, Shipped(k.name));
    c = libs.calc(-1);
    EXPECT_EQ(c.IERR, 0) << c.message(1) << " / " << c.message(3);
  }
  // The lister reads every structure in detail under the structure filter.
  Libraries libs;
  db_.write("coord.zyt", cases[0].cut);
  EXPECT_EQ(libs.listing("coord", 1).ierr, 50);
  EXPECT_EQ(ListMessage(), (Lines{"\"" + db_.file("coord.zyt") + "\"", " ", " - uncomplete data for structure <Si>"}));
  db_.write("coord.zyt", Shipped("coord.zyt"));
  EXPECT_EQ(libs.listing("coord", 1).ierr, 0);
}

}  // namespace
