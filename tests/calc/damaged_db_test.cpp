// The driver on damaged database files: a line entry without a usable
// wavelength, and atom or line files that hold no entry at all (read again on
// the next request rather than kept for good).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "calc/zyt1.h"
#include "core/state.h"
#include "serve/message.h"
#include "test_support.h"

namespace {

using zyt::State;
using zyt_test::Pad;

std::string Fixture(const char* name) {
  return zyt_test::ReadFile(std::string(ZYT_SOURCE_DIR) + "/tests/fixtures/calc/" + name);
}

class DamagedDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"coord.zyt", "atom.zyt", "wave.zyt"})
      dir_.write(name, Fixture(name));
    State() = zyt::CalcState{};
    State().DbPath = dir_.dir();
    State().DbDirLen = State().DbPath.length();
    zyt::Messages().clear();
  }

  // Element Si at the wavelength of line Cu-Ka1.
  int Run() {
    State().Line = "Cu-Ka1";
    std::string c = Pad("Si", 20);
    float wave = 0, rho = 0, xr0 = 0, xi0 = 0;
    std::array<float, 6> lattice{};
    int symmetry = 0, mode = 0, ierr = -99;
    State().nComp = 0;
    for (auto& e : State().Elem)
      e.clear();
    zyt::ReflexOutputs out{};
    zyt::Zyt1(lattice.data(), wave, c.data(), rho, 0, nullptr, nullptr, nullptr, symmetry, mode, out, xr0, xi0, ierr);
    return ierr;
  }
  std::string Line(int i) { return zyt_test::Trim(zyt::Messages()(i).view()); }

  zyt_test::TempDir dir_;
};

TEST_F(DamagedDbTest, LineWithoutUsableWavelengthIsAReadError) {
  for (const char* field : {"", "0.0", "-1.5", "1.0e39"}) {
    SCOPED_TRACE(field);
    State().wave.Loaded = 0;
    dir_.write("wave.zyt", std::string("#Cu-Ka1 ") + field + "\n");
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(Line(1), " \"" + dir_.file("wave.zyt") + "\"");
    EXPECT_EQ(Line(3), " - read error");
  }
}

TEST_F(DamagedDbTest, EmptyAtomAndLineFilesAreReadAgain) {
  for (const char* name : {"atom.zyt", "wave.zyt"}) {
    SCOPED_TRACE(name);
    dir_.write(name, "");
    EXPECT_GT(Run(), 0);
    dir_.write(name, Fixture(name));
    EXPECT_EQ(Run(), 0) << Line(1) << Line(3);
  }
}

}  // namespace
