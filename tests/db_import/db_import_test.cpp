// The CIF import inside one process, through the program's own code and the
// shared library: the library's index of coord.zyt is built once per
// process, so an import into a directory the library has already indexed
// must still be seen by the computation that follows it. Each test runs in
// a process of its own (the directory a library takes is fixed at its first
// call); the program holds no database files beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data_dir.h"
#include "db_cif.h"
#include "db_command.h"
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

// The component lines of an entry: element, B and T0 as written.
std::vector<std::string> ComponentLines(const Entry& e) {
  std::vector<std::string> out;
  std::string text = RenderEntry(e);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[0])))
      out.push_back(line);
  }
  return out;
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

// Where each site's B comes from: U_iso or B_iso as given, B_eq of the U_ij
// (with the oblique axes of a monoclinic cell), the chosen value for a site
// without displacements; all with T0 = 0.
TEST(CifDisplacements, EverySiteGetsTheBItsFileGivesOrTheChosenOne) {
  const Entry e = ReadCifEntry(Fixture("perovskite_displacements.cif"), "", "");
  EXPECT_EQ(ComponentLines(e), (std::vector<std::string>{"Sr   1 0.631655 0", "Ti   1 0.394784 0", "O    1 0.0 0"}));
  EXPECT_EQ(e.notes, (std::vector<std::string>{
                         "B from the U_ij (B_eq) for site Ti1",
                         "B = 0 A^2 for site O1: the CIF gives no displacements for it (--b sets another value)",
                         "Measured at 295 K; the B values hold as given at any sample temperature"}));
  const Entry chosen = ReadCifEntry(Fixture("perovskite_displacements.cif"), "", "", 0.35);
  EXPECT_EQ(ComponentLines(chosen).back(), "O    1 0.35 0");
  // U_eq = (U11 a*^2 a^2 + U22 + U33 c*^2 c^2 + 2 U13 a a* c c* cos beta) / 3
  // with a a* = c c* = 1 / sin beta.
  const Entry mono = ReadCifEntry(Fixture("monoclinic_aniso.cif"), "", "");
  const double s2 = std::pow(std::sin(100 * M_PI / 180), 2);
  const double u_eq = (0.010 / s2 + 0.012 + 0.014 / s2 + 2 * 0.004 / s2 * std::cos(100 * M_PI / 180)) / 3;
  EXPECT_NEAR(mono.components.front().b, 8 * M_PI * M_PI * u_eq, 1e-9);
  EXPECT_THROW(ReadCifEntry(Fixture("si.cif"), "", "", -1), ImportError);
}

// What the entry cannot hold is named, so that a failure or a density off
// the CIF's can be traced to it.
TEST(CifImport, SaysWhatTheEntryLeavesOut) {
  const Entry e = ReadCifEntry(Fixture("ammonium_chloride.cif"), "", "");
  EXPECT_EQ(e.ignored, (std::vector<std::string>{
                           "the hydrogen atoms attached to site N1 (_atom_site_attached_hydrogens)",
                           "the ionic charges (Cl1-, N3-): atom.zyt holds neutral atoms"}));
  EXPECT_TRUE(ReadCifEntry(Fixture("rutile.cif"), "", "").ignored.empty());
}

// Operations with the centring written as negative fractions give the
// group of the tables; images a thousandth apart are one atom; a component
// of more than 20 positions is cut into equal parts.
TEST(CifExpansion, CentringImagesAndSplitComponents) {
  Entry ops = ReadCifEntry(Fixture("centring_negative.cif"), "", "x");
  Entry name = ReadCifEntry(Fixture("centring_by_name.cif"), "", "x");
  ops.comments.clear();
  name.comments.clear();
  EXPECT_EQ(RenderEntry(ops), RenderEntry(name));
  EXPECT_EQ(ops.components.at(0).positions.size(), 6u);

  const Entry images = ReadCifEntry(Fixture("images_three_decimals.cif"), "", "");
  EXPECT_EQ(images.components.at(0).positions.size(), 6u);

  const Entry split = ReadCifEntry(Fixture("split_positions.cif"), "", "");
  ASSERT_EQ(split.components.size(), 3u);
  for (const Component& c : split.components) {
    EXPECT_EQ(c.positions.size(), 16u);
    EXPECT_EQ(c.sites, std::vector<std::string>{"Fe1"});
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
