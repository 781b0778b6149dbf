// NaN and infinities never come back as a success: a caller's number that is
// not finite is refused on entry (code 30), and a result that would not be
// finite fails the request (code 31). The shipped databases serve here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "api_calls.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class NonFinite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(zyt, nullptr) << dlerror();
    cwd_ = std::make_unique<zyt_test::ScopedCwd>(work_.path());
  }
  zyt_test::PrivateLibrary lib_{ZYT_LIB_DIR, "libzyt.so"};
  zyt_test::CalcFn zyt = lib_.zyt();
  zyt_test::TempDir work_;
  std::unique_ptr<zyt_test::ScopedCwd> cwd_;
};

TEST_F(NonFinite, ArgumentIsRefusedAndNamed) {
  struct Case {
    const char* what;
    std::function<void(zyt_test::CalcCall&)> set;
    const char* line3;
  };
  const Case cases[] = {
      {"wave NaN", [](auto& c) { c.Wave = kNaN; }, "Argument Wave is not a finite number: NaN"},
      {"wave +inf", [](auto& c) { c.Wave = kInf; }, "Argument Wave is not a finite number: +Inf"},
      {"wave -inf", [](auto& c) { c.Wave = -kInf; }, "Argument Wave is not a finite number: -Inf"},
      {"rho", [](auto& c) { c.Rho = kNaN; }, "Argument Rho is not a finite number: NaN"},
      // Found by the fuzzer: an infinite lattice constant of GaN came back
      // as a success with NaN results.
      {"lattice a", [](auto& c) { c.Code = zyt_test::Pad("GaN", 20); c.Lattice[0] = kInf; },
       "Argument Lattice(1) is not a finite number: +Inf"},
      {"lattice gamma", [](auto& c) { c.Lattice[5] = -kInf; }, "Argument Lattice(6) is not a finite number: -Inf"},
      {"poisson", [](auto& c) { c.Poisson = kNaN; }, "Argument Poisson is not a finite number: NaN"},
      {"occupation", [](auto& c) { c.nComp = 2; c.Occup[1] = kInf; },
       "Argument Occup(2) is not a finite number: +Inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zyt_test::CalcCall call("Si", 1.5405f);
    call.reflections({{2, 2, 0}});
    c.set(call);
    EXPECT_EQ(call.run(zyt), 30);
    EXPECT_EQ(call.message(1), "ZYT -- E R R O R:");
    EXPECT_EQ(call.message(2), "");
    EXPECT_EQ(call.message(3), c.line3);
  }
  // A refused reload request still returns its mode as 0.
  zyt_test::CalcCall reload("Si", kNaN);
  reload.Mode = -1;
  EXPECT_EQ(reload.run(zyt), 30);
  EXPECT_EQ(reload.Mode, 0);

  // The library goes on as before.
  zyt_test::CalcCall ok("Si", 1.5405f);
  ok.reflections({{2, 2, 0}});
  EXPECT_EQ(ok.run(zyt), 0);
  EXPECT_TRUE(std::isfinite(ok.xr0) && ok.xr0 < 0);
}

TEST_F(NonFinite, OccupationsBeyondTheComponentsAreNotLookedAt) {
  zyt_test::CalcCall call("Si", 1.5405f);
  call.nComp = 0;
  call.Occup[5] = kNaN;  // a host may leave unused slots as they are
  EXPECT_EQ(call.run(zyt), 0);
  EXPECT_TRUE(std::isfinite(call.xr0));
}

TEST_F(NonFinite, ResultIsRefusedAndNamed) {
  // A cell this small has a volume that rounds to zero in single precision.
  zyt_test::CalcCall call("Si", 1.5405f);
  call.Lattice[0] = 1e-30f;
  EXPECT_EQ(call.run(zyt), 31);
  EXPECT_EQ(call.message(1), "ZYT -- E R R O R:");
  EXPECT_EQ(call.message(3), "Result Rho is not a finite number: +Inf");
  EXPECT_EQ(call.message(4), "The arguments or the database entries of the material allow no finite result.");
}

}  // namespace
