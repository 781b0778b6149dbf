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

ZytCall Calc(const std::string& code, std::vector<Miller> hkl = {}) {
  ZytCall c;
  PutText(c.code, code);
  PutText(c.line, "Cu-Ka1");
  c.hkl = std::move(hkl);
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
  // An atom.zyt whose sodium record cannot be read: the entry is written,
  // fails to compute, and goes again.
  const std::string atom = DbFilePath(db_.path(), "atom.zyt");
  std::string text = zyt_test::ReadFile(atom);
  const std::size_t na = text.find("11 22.9898 0.968");
  ASSERT_NE(na, std::string::npos);
  text.replace(na, 16, "11 weight 0.968");
  zyt_test::WriteFile(atom, text);
  const std::string coord = DbFilePath(db_.path(), "coord.zyt");
  const std::string before = zyt_test::ReadFile(coord);
  const std::string cif = Fixture("nacl.cif");
  try {
    AddToDatabase(db_.path(), cif, "", "");
    FAIL() << "no ComputeError";
  } catch (const ComputeError& e) {
    EXPECT_EQ(e.code, "rocksalt");
    EXPECT_EQ(e.ierr, 3);
    EXPECT_EQ(e.lines.back(), " - read error at element <Na  >");
    EXPECT_EQ(e.context, (std::vector<std::string>{
                             cif + ": the entry's components: Na (sites Na1), Cl (sites Cl1)",
                             cif + ": left out: the ionic charges (Cl-, Na+): atom.zyt holds neutral atoms"}));
  }
  EXPECT_EQ(zyt_test::ReadFile(coord), before);
  // The library has read the entry once; the next request no longer finds it.
  ZytCall c = Calc("rocksalt");
  EXPECT_NE(c.ierr, 0);
}

// The library takes one sample temperature per process from the first
// element it computes; imported entries hold their B at any, so a process
// that computed a shipped room-temperature crystal first still computes
// crystals measured at 100 K and at 295 K.
TEST_F(DbImport, MeasuredTemperatureDoesNotBindTheProcess) {
  ASSERT_EQ(Calc("Si", {{4, 0, 0}}).ierr, 0);
  AddToDatabase(db_.path(), Fixture("mixed_temperature.cif"), "", "");
  AddToDatabase(db_.path(), Fixture("perovskite_displacements.cif"), "", "");
  for (const char* code : {"cold_rocksalt", "srtio3", "Si"}) {
    ZytCall c = Calc(code, {{2, 0, 0}});
    EXPECT_EQ(c.ierr, 0) << code << ": " << MessageBlock(c).front();
  }
}

TEST_F(DbImport, MeasuredTemperatureFirstLeavesRoomForTheShippedData) {
  AddToDatabase(db_.path(), Fixture("mixed_temperature.cif"), "", "");
  for (const char* code : {"cold_rocksalt", "Si", "Sapphire"}) {
    ZytCall c = Calc(code, {{2, 2, 0}});
    EXPECT_EQ(c.ierr, 0) << code << ": " << MessageBlock(c).front();
  }
}

// The origin moved along c changes the phases only: the same material.
TEST_F(DbImport, NonStandardSettingComputesAsTheStandardOne) {
  const Added shifted = AddToDatabase(db_.path(), Fixture("quartz_origin_shifted.cif"), "", "");
  AddToDatabase(db_.path(), Fixture("quartz_standard.cif"), "", "");
  EXPECT_EQ(shifted.entry.symmetry, 2);
  EXPECT_EQ(shifted.entry.notes.front(),
            "Non-standard setting (Hexagonal/Threegonal): the CIF's 6 symmetry operations expand the sites");
  const std::vector<Miller> hkl{{1, 0, 0}, {1, 0, 1}, {1, 1, 2}, {2, 0, 3}};
  ZytCall a = Calc("quartz_shifted", hkl);
  ZytCall b = Calc("quartz_standard", hkl);
  ASSERT_EQ(a.ierr, 0);
  ASSERT_EQ(b.ierr, 0);
  EXPECT_FLOAT_EQ(a.xr0, b.xr0);
  for (std::size_t i = 0; i < hkl.size(); ++i) {
    EXPECT_NEAR(a.reflex[i].xrh, b.reflex[i].xrh, 1e-5 * b.reflex[i].xrh) << i;
    EXPECT_NEAR(a.reflex[i].xid, b.reflex[i].xid, 1e-5 * b.reflex[i].xid) << i;
  }
}

TEST_F(DbImport, RefusalWritesNothing) {
  const std::string coord = DbFilePath(db_.path(), "coord.zyt");
  const std::string before = zyt_test::ReadFile(coord);
  EXPECT_THROW(AddToDatabase(db_.path(), Fixture("refuse_split.cif"), "", ""), ImportError);
  EXPECT_THROW(AddToDatabase(db_.path(), Fixture("si.cif"), "Si", ""), ImportError);
  EXPECT_EQ(zyt_test::ReadFile(coord), before);
}

}  // namespace
