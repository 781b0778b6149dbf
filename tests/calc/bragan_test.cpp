// The Bragg angle near and beyond 90 degrees, and the warning of a
// reflection that does not exist.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "calc/bragan.h"
#include "core/state.h"
#include "serve/message.h"
#include "test_support.h"

namespace {

using zyt::State;

// Drops trailing blank lines so that expectations need not list the whole buffer; blank lines
// between texts stay.
std::vector<std::string> MessageList() {
  auto lines = zyt_test::Lines(zyt::Messages().data(), zyt::kMsgLines, zyt::kMsgWidth);
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  return lines;
}

class BraganTest : public ::testing::Test {
 protected:
  void SetUp() override {
    State() = zyt::CalcState{};
    // Unit cube: d of 100 is 1, so wave / (2 d) is half the wavelength.
    State().Lattice = {1, 1, 1, 90, 90, 90};
    zyt::Messages().clear();
  }
};

// With d = 1 the sine of the angle is x. Values in a narrow window around 1 give exactly 90:
// 0.99995 does, although its arcsine is about 89.43, while 0.9998 gives its true 88.85.
TEST_F(BraganTest, AnglesAroundNinetyDegrees) {
  struct Case {
    float x;
    double qb;
  };
  const int h[3] = {1, 0, 0};
  for (Case c : {Case{1.000005f, 90}, Case{0.99995f, 90}, Case{0.9998f, std::asin(0.9998) * 180 / std::numbers::pi},
                 Case{0.5f, 30}}) {
    float d = 0;
    const float qb = zyt::Bragan(2 * c.x, h, 3, 1, d);
    if (c.qb == 90)
      EXPECT_EQ(qb, 90.0f) << c.x;
    else
      EXPECT_NEAR(qb, c.qb, 2e-4) << c.x;
    EXPECT_FLOAT_EQ(d, 1.0f);
    EXPECT_TRUE(MessageList().empty()) << c.x;
  }
}

TEST_F(BraganTest, ReflectionBeyondTheWindowWarns) {
  const int h[3] = {1, 0, 0};
  float d = 0;
  // Here wave/2d is 1.00002, just outside the window that still accepted 1.000005. The angle 0
  // tells the caller there is no reflection.
  EXPECT_EQ(zyt::Bragan(2 * 1.00002f, h, 3, 1, d), 0.0f);
  EXPECT_EQ(MessageList(), (std::vector<std::string>{"W A R N I N G :", "",
                                                     "Reflex (1 0 0) does not exist for this wavelength:",
                                                     "wave/2d=  1.000020 > 1."}));
  EXPECT_EQ(zyt::Control().RoutineDepth, 0);

  // Without the warning mode the lines stay untouched.
  zyt::Messages().clear();
  // The fourth argument switches the warning; the result is 0 either way, here for wave/2d = 1.5.
  EXPECT_EQ(zyt::Bragan(3.0f, h, 3, 0, d), 0.0f);
  EXPECT_TRUE(MessageList().empty());
}

TEST_F(BraganTest, WarningListsAllFourHexagonalIndices) {
  State().Lattice = {2, 2, 3, 90, 90, 120};
  // The third index is minus the sum of the first two: -(-12 + 345) = -333. Such high indices make
  // d tiny, so a wavelength of 10 is far out of reach.
  const int h[4] = {-12, 345, -333, 7};
  float d = 0;
  EXPECT_EQ(zyt::Bragan(10.0f, h, 4, 1, d), 0.0f);
  EXPECT_EQ(MessageList()[2], "Reflex (-12 345 -333 7) does not exist for this wavelength:");
}

}  // namespace
