// The CIF import inside one process, through the program's own code and the
// shared library: the library's index of coord.zyt is built once per
// process, so an import into a directory the library has already indexed
// must still be seen by the computation that follows it. Each test runs in
// a process of its own (the directory a library takes is fixed at its first
// call); the program holds no database files beside it.
#include <gtest/gtest.h>

#include <string>

#include "data_dir.h"
#include "db_import.h"
#include "db_file.h"
#include "test_support.h"
#include "zyt_call.h"

namespace {

using namespace zytcli;

std::string Fixture(const char* name) { return std::string(ZYT_FIXTURE_DIR) + "/" + name; }

ZytCall Calc(const std::string& code) {
  ZytCall c;
  PutText(c.code, code);
  PutText(c.line, "Cu-Ka1");
  Invoke(c);
  return c;
}

class DbImport : public ::testing::Test {
 protected:
  void SetUp() override {
    InitDatabase(db_.path(), false);
    UseDataDir(db_.path());
  }
  zyt_test::TempDir db_;
};

TEST_F(DbImport, NewEntryComputesAfterTheIndexWasBuilt) {
  // The first request indexes the directory's coord.zyt as it stands.
  ZytCall si = Calc("Si");
  ASSERT_EQ(si.ierr, 0) << MessageBlock(si).front();
  EXPECT_EQ(Calc("MyNaCl").ierr, 4);  // not there yet: read as a formula

  const Added a = AddToDatabase(db_.path(), Fixture("nacl.cif"), "MyNaCl", "");
  EXPECT_NEAR(a.density, 2.1635, 1e-4);
  ZytCall mine = Calc("MyNaCl");
  ASSERT_EQ(mine.ierr, 0);
  ZytCall shipped = Calc("NaCl");
  EXPECT_EQ(mine.xr0, shipped.xr0);
  EXPECT_EQ(mine.xi0, shipped.xi0);
}

TEST_F(DbImport, EntryThatDoesNotComputeIsTakenOutAgain) {
  const std::string coord = DbFilePath(db_.path(), "coord.zyt");
  const std::string before = zyt_test::ReadFile(coord);
  try {
    AddToDatabase(db_.path(), Fixture("mixed_temperature.cif"), "", "");
    FAIL() << "no ComputeError";
  } catch (const ComputeError& e) {
    EXPECT_EQ(e.code, "cold_rocksalt");
    EXPECT_EQ(e.ierr, 3);
    EXPECT_EQ(e.lines.back(), " - Debye-Waller data temperature mismatch for <Cl  >");
  }
  EXPECT_EQ(zyt_test::ReadFile(coord), before);
  // The library has read the entry once; the next request no longer finds it.
  ZytCall c = Calc("cold_rocksalt");
  EXPECT_NE(c.ierr, 0);
}

TEST_F(DbImport, RefusalWritesNothing) {
  const std::string coord = DbFilePath(db_.path(), "coord.zyt");
  const std::string before = zyt_test::ReadFile(coord);
  EXPECT_THROW(AddToDatabase(db_.path(), Fixture("refuse_positions.cif"), "", ""), ImportError);
  EXPECT_THROW(AddToDatabase(db_.path(), Fixture("si.cif"), "Si", ""), ImportError);
  EXPECT_EQ(zyt_test::ReadFile(coord), before);
}

}  // namespace
