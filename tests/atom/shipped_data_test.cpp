// Every entry of the shipped atom.zyt reads without error and gives sane
// physics at a few common wavelengths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "atom/atom.h"
#include "core/state.h"
#include "db/db.h"
#include "serve/message.h"
#include "test_support.h"

namespace {

using zyt::State;

TEST(ShippedAtomData, EveryElementReads) {
  zyt::CalcState& st = State();
  st.k = zyt::Constants{};
  st.k.pi = static_cast<float>(4.0 * std::atan(1.0));
  const std::string dir = zyt_test::SourceDataDir() + "/";
  st.DbPath = dir;
  st.DbDirLen = static_cast<int>(dir.size());
  st.atom = zyt::AtomIndex{};
  int ierr = 0;
  // Builds the index from the real file with the library's own reader, unlike the hand-made index
  // of the fixture tests.
  zyt::BasIni("atom.zyt", st.atom, 0, ierr);
  ASSERT_EQ(ierr, 0);
  // Guards the loop below, which would pass without testing anything if the index were empty.
  ASSERT_GT(st.atom.Count, 80);
  st.DwMode.fill(0);

  // In energy these are about 8.05, 17.5, 62 and 1.55 keV, so entries are read on both sides of
  // many edges.
  for (float wave : {1.54052f, 0.70926f, 0.2f, 8.0f}) {
    st.Wave = wave;
    // Set before the reads because entries with Debye-Waller mode 3 need a temperature.
    st.SampleTemp = 293.0f;
    for (int i = 0; i < st.atom.Count; ++i) {
      const auto name = st.atom.Names[static_cast<std::size_t>(i)];
      st.iComp = 1;
      st.Elem[0] = name;
      zyt::Messages().clear();
      float density = 0, weight = 0;
      ierr = 0;
      zyt::RedPar("Element             ", density, weight, ierr);
      std::string what = std::string(name.view()) + " at " + std::to_string(wave);
      ASSERT_EQ(ierr, 0) << what << ": " << zyt_test::Lines(zyt::Messages().data(), 3, 80)[2];
      const zyt::AtomData& at = st.atomData[0];
      EXPECT_GT(weight, 0.0f) << what;
      EXPECT_GT(density, 0.0f) << what;
      EXPECT_TRUE(std::isfinite(at.f0) && std::isfinite(at.df1) && std::isfinite(at.df2)) << what;
      // Without df1, f0 is the coefficient sum, or Z itself where coefficients are absent.
      EXPECT_NEAR(at.f0 - at.df1, static_cast<float>(at.Z), 0.08) << what;
      EXPECT_TRUE(std::isfinite(at.Sd) && at.Sd >= 0 && std::isfinite(at.Sq)) << what;
      EXPECT_TRUE(std::isfinite(at.B) && at.B > 0) << what;
      // A zero first coefficient means there are none, and Forfac would answer with an error.
      if (at.coef[0] != 0.0f) {
        int ferr = 0;
        float fh = zyt::Forfac(0.5f, ferr);
        EXPECT_EQ(ferr, 0) << what;
        EXPECT_TRUE(std::isfinite(fh)) << what;
      }
    }
  }
  // The state outlives this test, so the path is not left for later ones.
  st.DbPath.clear();
  st.DbDirLen = 0;
}

}  // namespace
