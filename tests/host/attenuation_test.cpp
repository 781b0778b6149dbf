// Total attenuation from the shipped attenuation.json: the interpolation at
// edges and ends, the mixing by mass fraction, xraylib's totals, and the
// reader's refusals of a damaged file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "attenuation.h"
#include "test_support.h"

#ifdef ZYT_HAVE_XRL
#include <xraylib.h>
#endif

namespace {

using namespace zytcli;

const AttenuationTable& Shipped() {
  static const AttenuationTable t = ReadAttenuationTable(ZYT_SOURCE_DIR "/data/attenuation.json");
  return t;
}

double TotalOf(const std::vector<CompositionPart>& parts, double kev) {
  std::string error;
  const auto m = MixtureMassAttenuation(Shipped(), parts, kev, error);
  EXPECT_TRUE(m) << error;
  return m ? m->Total() : 0;
}

TEST(Attenuation, EdgesJumpAndTheTableEndsHold) {
  const ElementAttenuation* cu = Shipped().Find("Cu");
  ASSERT_NE(cu, nullptr);
  const double k = cu->edges.at("K");
  EXPECT_NEAR(k, 8.979, 0.002);
  // Photoabsorption jumps by about 7 across the K edge; scattering does not.
  const double below = CrossSection(cu->photo, k * 0.999), above = CrossSection(cu->photo, k * 1.001);
  EXPECT_GT(above / below, 6);
  EXPECT_LT(above / below, 9);
  EXPECT_NEAR(CrossSection(cu->coherent, k * 1.001) / CrossSection(cu->coherent, k * 0.999), 1, 0.01);
  // Outside the tables the end values hold, never an extrapolated blow-up.
  EXPECT_EQ(CrossSection(cu->incoherent, 5000), CrossSection(cu->incoherent, 1000));
  EXPECT_TRUE(std::isfinite(CrossSection(cu->photo, 0.01)));
  // Element symbols as the library may spell them.
  EXPECT_EQ(Shipped().Find("CU"), cu);
  EXPECT_EQ(Shipped().Find("Xx"), nullptr);
}

TEST(Attenuation, MixturesWeighByMass) {
  // Water: 2 H (1.008) and one O (15.999) by mass.
  const double kev = 10;
  const auto* h = Shipped().Find("H");
  const auto* o = Shipped().Find("O");
  const double wh = 2 * h->mass / (2 * h->mass + o->mass);
  const double expect = wh * ElementMassAttenuation(*h, kev).Total() + (1 - wh) * ElementMassAttenuation(*o, kev).Total();
  EXPECT_NEAR(TotalOf({{"H", 2}, {"O", 1}}, kev), expect, 1e-12 * expect);
  // The same composition split over components (occupancies) is the same.
  EXPECT_NEAR(TotalOf({{"H", 1}, {"O", 0.5}, {"H", 1}, {"O", 0.5}}, kev), expect, 1e-12 * expect);

  std::string error;
  EXPECT_FALSE(MixtureMassAttenuation(Shipped(), {{"Qq", 1}}, kev, error));
  EXPECT_EQ(error, "the attenuation table has no element Qq");
  EXPECT_FALSE(MixtureMassAttenuation(Shipped(), {}, kev, error));
}

TEST(Attenuation, EdgesInRangeOnceEach) {
  const auto marks = EdgesInRange(Shipped(), {{"Pb", 1}, {"Cu", 1}, {"Pb", 2}}, 8, 20);
  std::vector<std::string> names;
  for (const auto& m : marks)
    names.push_back(m.element + " " + m.edge);
  EXPECT_EQ(names, (std::vector<std::string>{"Cu K", "Pb L3", "Pb L2", "Pb L1"}));
}

// xraylib's CS_Total against Elam's tables as the hosts interpolate them:
// Debian's xraylib agrees with them to a few parts in 1e5 at these points.
TEST(Attenuation, AgreesWithXraylibTotals) {
#ifndef ZYT_HAVE_XRL
  const char* ci = std::getenv("CI");
  if (ci && std::string(ci) == "true")
    FAIL() << "xraylib (libxrl-dev) is not installed";
  GTEST_SKIP() << "xraylib (libxrl-dev) is not installed";
#else
  struct Material {
    const char* name;
    std::vector<CompositionPart> parts;
    double tolerance;
  };
  const std::vector<Material> materials = {
      {"Be", {{"Be", 1}}, 0.001},
      {"C", {{"C", 1}}, 0.001},
      {"C22H10N2O5", {{"C", 22}, {"H", 10}, {"N", 2}, {"O", 5}}, 0.001},
      {"Al", {{"Al", 1}}, 0.001},
      {"Si", {{"Si", 1}}, 0.001},
      {"Cu", {{"Cu", 1}}, 0.001},
      {"Pb", {{"Pb", 1}}, 0.001},
  };
  for (const auto& m : materials)
    for (double kev : {5.0, 8.0, 20.0, 50.0}) {
      xrl_error* err = nullptr;
      double ref = 0;
      if (m.parts.size() == 1) {
        ref = CS_Total(SymbolToAtomicNumber(m.name, &err), kev, &err);
      } else {
        ref = CS_Total_CP(m.name, kev, &err);
      }
      ASSERT_EQ(err, nullptr) << m.name;
      EXPECT_NEAR(TotalOf(m.parts, kev) / ref, 1, m.tolerance) << m.name << " at " << kev << " keV";
    }
#endif
}

TEST(Attenuation, DamagedFilesAreRefusedWithTheReason) {
  zyt_test::TempDir dir;
  const std::string good = zyt_test::ReadFile(ZYT_SOURCE_DIR "/data/attenuation.json");
  struct Case {
    std::string text, message;
  };
  std::string unsorted = good;
  // H's first two energies swapped: 4.60517, 4.82831.
  const auto at = unsorted.find("[4.60517,4.82831");
  ASSERT_NE(at, std::string::npos);
  unsorted.replace(at, 16, "[4.82831,4.60517");
  const std::vector<Case> cases = {
      {good.substr(0, good.size() / 2), "not a JSON document"},
      {"{\"format\":\"zyt-attenuation 9\",\"elements\":[]}", "not an attenuation table of this version (\"format\")"},
      {"{\"format\":\"zyt-attenuation 1\",\"elements\":[]}", "no elements"},
      {"{\"format\":\"zyt-attenuation 1\",\"elements\":[{\"symbol\":\"H\",\"z\":1,\"mass\":1}]}",
       "H: z, mass, photo or scatter missing or wrong"},
      {unsorted, "H: the energies are not increasing"},
  };
  for (const auto& c : cases) {
    dir.write("attenuation.json", c.text);
    try {
      ReadAttenuationTable(dir.file("attenuation.json"));
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), dir.file("attenuation.json") + ": " + c.message);
    }
  }
  EXPECT_THROW(ReadAttenuationTable(dir.file("missing.json")), std::runtime_error);
}

}  // namespace
