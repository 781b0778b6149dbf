// The driver on its own, with the database directory set directly: the page
// layout of the required-parameters list, and the routine-name stack after
// a stop.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "calc/zyt1.h"
#include "core/state.h"
#include "serve/message.h"
#include "serve/stop.h"
#include "test_support.h"

namespace {

using zyt::State;
using zyt_test::Pad;

// Runs Zyt1 directly on a coord.zyt that each test writes itself, next to copies of the fixture
// atom and line files. SetUp clears the global State and Messages, which would otherwise carry
// over between tests, and Run starts ierr at -99 so that a call that leaves it unset shows.
// MessageList then reads the global message buffer.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"atom.zyt", "wave.zyt"})
      dir_.write(name, zyt_test::ReadFile(std::string(ZYT_SOURCE_DIR) + "/tests/fixtures/calc/" + name));
    State() = zyt::CalcState{};
    State().DbPath = dir_.dir();
    State().DbDirLen = State().DbPath.length();
    zyt::Messages().clear();
  }

  int Run(std::string_view code, float wave) {
    std::string c = Pad(code, 20);
    float rho = 0, xr0 = 0, xi0 = 0;
    std::array<float, 6> lattice{};
    int symmetry = 0, mode = 0, ierr = -99;
    zyt::ReflexOutputs out{};
    zyt::Zyt1(lattice.data(), wave, c.data(), rho, 0, nullptr, nullptr, nullptr, symmetry, mode, out, xr0, xi0, ierr);
    return ierr;
  }

  // Only trailing blank lines are dropped; a blank line between texts stays and counts in a
  // comparison.
  std::vector<std::string> MessageList() const {
    auto lines = zyt_test::Lines(zyt::Messages().data(), zyt::kMsgLines, zyt::kMsgWidth);
    while (!lines.empty() && lines.back().empty())
      lines.pop_back();
    return lines;
  }

  zyt_test::TempDir dir_;
};

TEST_F(DriverTest, RequiredParametersFillLinesLikeAPage) {
  // Hexagonal without a and c, ten components without element names.
  std::string entry = "#Bare\n10 2 0\n0 0\n";
  for (int i = 0; i < 10; ++i)
    entry += "\n  1   1.0\n0 0 0\n";
  dir_.write("coord.zyt", entry);
  for (std::size_t i = 0; i < 6; ++i)
    State().Occup[i] = 101;  // out of range once taken as percent
  // ierr is minus the number of message lines, heading included: 1 + 1 + 1 + 2 = 5. Five
  // occupation names take 5 * 12 + 4 = 64 characters and the sixth starts a new line.
  EXPECT_EQ(Run("Bare", 1.5f), -5);
  EXPECT_EQ(MessageList(),
            (std::vector<std::string>{"The folowing structure parameters are required:",
                                      "Lattice_constant1 Lattice_constant3",
                                      "Atom01 Atom02 Atom03 Atom04 Atom05 Atom06 Atom07 Atom08 Atom09 Atom10",
                                      "Occupation01 Occupation02 Occupation03 Occupation04 Occupation05",
                                      "Occupation06"}));
  EXPECT_EQ(zyt::Control().RoutineDepth, 0);
}

TEST_F(DriverTest, StopRestoresTheRoutineStack) {
  // Three angles of 120 degrees lie in one plane: 1 - 3 * 0.25 + 2 * (-0.125) = 0, so the cell has
  // no volume.
  dir_.write("coord.zyt", "#Flat\n1 7 0\n5 5 5 120 120 120\nSi\n  1   1.0\n0 0 0\n");
  try {
    Run("Flat", 1.5f);
    ADD_FAILURE() << "no stop";
  } catch (const zyt::StopRequest& stop) {
    EXPECT_EQ(stop.text, "BACKLAT: wol<=0");
  }
  EXPECT_EQ(zyt::Control().RoutineDepth, 0);
  EXPECT_EQ(State().DbPath, dir_.dir());  // no file name left behind
}

}  // namespace
