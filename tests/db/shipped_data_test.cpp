// The shipped database files index cleanly and every structure of coord.zyt
// reads without an error.
#include "db_fixture.h"

using namespace zyt;
using namespace zyt_test;

namespace {

class ShippedData : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    UseDir(SourceDataDir() + "/");
    // A skip raised in SetUp keeps the test body from running. Only coord.zyt and atom.zyt are
    // checked here, so the test that needs wave.zyt looks for it itself.
    if (!Exists(SourceDataDir() + "/coord.zyt") || !Exists(SourceDataDir() + "/atom.zyt"))
      GTEST_SKIP() << "data files not generated";
  }
};

TEST_F(ShippedData, EveryStructureReads) {
  auto& s = State();
  int err = 0;
  BasIni("coord.zyt", s.coord, 1, err);
  ASSERT_EQ(err, 0) << ::testing::PrintToString(Msg(3));
  // Count bounds the loop below, so just the first Complete names are read.
  s.coord.Count = s.coord.Complete;
  BasIni("atom.zyt", s.atom, 0, err);
  ASSERT_EQ(err, 0) << ::testing::PrintToString(Msg(3));
  // With no entries the loop would not run and the test would pass without reading anything.
  ASSERT_GT(s.coord.Count, 0);
  for (int i = 0; i < s.coord.Count; ++i) {
    Text<20> code = s.coord.Names[static_cast<std::size_t>(i)].view();
    SCOPED_TRACE(std::string(code.trimmed()));
    // State is shared by all passes, so values left by the previous structure are cleared before
    // RedCor runs.
    s.Elem = {};
    s.Occup = {};
    s.Lattice = {};
    s.Poisson = 0;
    float rho = 0;
    // Reset so that one structure's failure is not reported again for the next.
    err = 0;
    RedCor(code.data(), 0, rho, err);
    EXPECT_EQ(err, 0) << ::testing::PrintToString(Msg(5));
    if (err == 0 && s.Symmetry != 8) {
      RedLat(code.data(), s.LatNeed, err);
      EXPECT_EQ(err, 0) << ::testing::PrintToString(Msg(10));
    }
  }
}

TEST_F(ShippedData, EveryLineReads) {
  if (!Exists(SourceDataDir() + "/wave.zyt"))
    GTEST_SKIP();
  auto& s = State();
  int err = 0;
  BasIni("wave.zyt", s.wave, 0, err);
  ASSERT_EQ(err, 0);
  for (int i = 0; i < s.wave.Count; ++i) {
    // RedWav has no name parameter; the line to look up is handed over in the shared state.
    s.Line = s.wave.Names[static_cast<std::size_t>(i)].view();
    SCOPED_TRACE(std::string(s.Line.trimmed()));
    float wave = 0;
    RedWav(wave, 0, err);
    EXPECT_EQ(err, 0);
    EXPECT_GT(wave, 0.0f);
  }
}

}  // namespace
