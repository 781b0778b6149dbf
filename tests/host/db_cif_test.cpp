// A CIF read into an entry, without the library: where each site's B comes
// from, the symmetry operations, the images of a site, the split of large
// components, and what the entry leaves out.
#include "db_cif.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace zytcli;

std::string Fixture(const char* name) { return std::string(ZYT_FIXTURE_DIR) + "/" + name; }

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
// group of the tables, and a shifted origin its own setting; images a thousandth apart are one atom; a component
// of more than 20 positions is cut into equal parts.
TEST(CifExpansion, CentringImagesAndSplitComponents) {
  Entry ops = ReadCifEntry(Fixture("centring_negative.cif"), "", "x");
  Entry name = ReadCifEntry(Fixture("centring_by_name.cif"), "", "x");
  ops.comments.clear();
  name.comments.clear();
  EXPECT_EQ(RenderEntry(ops), RenderEntry(name));
  EXPECT_EQ(ops.components.at(0).positions.size(), 6u);

  // A Hall symbol with a change of origin is a non-standard setting too.
  Entry hall = ReadCifEntry(Fixture("quartz_hall_shifted.cif"), "", "x");
  Entry listed = ReadCifEntry(Fixture("quartz_origin_shifted.cif"), "", "x");
  hall.comments.clear();
  listed.comments.clear();
  EXPECT_EQ(RenderEntry(hall), RenderEntry(listed));
  EXPECT_EQ(hall.notes, listed.notes);

  const Entry images = ReadCifEntry(Fixture("images_three_decimals.cif"), "", "");
  EXPECT_EQ(images.components.at(0).positions.size(), 6u);

  const Entry split = ReadCifEntry(Fixture("split_positions.cif"), "", "");
  ASSERT_EQ(split.components.size(), 3u);
  for (const Component& c : split.components) {
    EXPECT_EQ(c.positions.size(), 16u);
    EXPECT_EQ(c.sites, std::vector<std::string>{"Fe1"});
  }
}

}  // namespace
