// The reflection list of the shipped silicon at Cu-Ka1.
#include "reflection_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "request.h"
#include "test_support.h"

namespace zytcli {
namespace {

// Lists the reflections of silicon with ListReflections and checks them against a separate count
// made from the selection rule of the diamond structure. SiliconCuKa1 builds the call, material
// first and then the line, and each listing starts from a fresh one. The tests follow the order of
// the entries, their multiplicities, the limits on d and the refusal of a list that would grow too
// long.
ZytCall SiliconCuKa1() {
  ZytCall c;
  MaterialInputs m;
  m.code = "Si";
  ApplyMaterial(m, c);
  WaveInputs w;
  w.line = "Cu-Ka1";
  ApplyWave(w, c);
  return c;
}

// Mixed parities are forbidden, all odd is allowed, and all even needs a sum divisible by 4: 220
// has 4 and passes, while 200 has 2 and 222 has 6 and both fail. The rule also passes 000, which a
// caller must leave out itself.
bool DiamondRule(int h, int k, int l) {
  const bool odd = (h & 1) && (k & 1) && (l & 1);
  const bool even = !(h & 1) && !(k & 1) && !(l & 1);
  return odd || (even && (h + k + l) % 4 == 0);
}

TEST(ReflectionList, SiliconHoldsExactlyTheDiamondReflections) {
  zyt_test::ScopedEnv env("ZYT", ZYT_DATA_DIR);
  const ReflectionList list = ListReflections(SiliconCuKa1(), {}, {});
  ASSERT_TRUE(list.Ok()) << list.error;
  const double a = list.material.call.lattice[0];
  // Every h k l with d >= lambda/2 that the rule allows, counted.
  int expected = 0;
  // Bounds of 8 are enough: with a near 5.43 and half the wavelength near 0.77 Angstrom, no index
  // can exceed 7.
  for (int h = -8; h <= 8; ++h)
    for (int k = -8; k <= 8; ++k)
      for (int l = -8; l <= 8; ++l)
        if ((h || k || l) && a / std::sqrt(h * h + k * k + l * l) >= list.wave / 2 && DiamondRule(h, k, l))
          ++expected;
  int allowed = 0;
  double last_d = 1e9;
  for (const ListedReflection& r : list.reflections) {
    EXPECT_EQ(!r.forbidden, DiamondRule(r.hkl.h, r.hkl.k, r.hkl.l)) << r.hkl.h << r.hkl.k << r.hkl.l;
    EXPECT_LE(r.d, last_d);
    last_d = r.d;
    // An entry stands for count reflections, so the counts are summed to match the loop over
    // single h k l.
    if (!r.forbidden)
      allowed += r.count;
  }
  EXPECT_EQ(allowed, expected);
  // Multiplicities; 333 and 511 share d and |xrh|, one entry of 32.
  auto find = [&](int h, int k, int l) -> const ListedReflection* {
    for (const ListedReflection& r : list.reflections)
      if (r.hkl.h == h && r.hkl.k == k && r.hkl.l == l)
        return &r;
    return nullptr;
  };
  // The 32 is made of 24 arrangements of 511 and 8 of 333, both with h*h + k*k + l*l = 27.
  const struct {
    int h, k, l, count;
    bool forbidden;
  } groups[] = {{1, 1, 1, 8, false}, {2, 0, 0, 6, true}, {2, 2, 0, 12, false}, {2, 2, 2, 8, true},
                {5, 1, 1, 32, false}};
  for (const auto& g : groups) {
    const ListedReflection* r = find(g.h, g.k, g.l);
    ASSERT_TRUE(r) << g.h << g.k << g.l;
    EXPECT_EQ(r->count, g.count) << g.h << g.k << g.l;
    EXPECT_EQ(r->forbidden, g.forbidden) << g.h << g.k << g.l;
    EXPECT_EQ(bool(r->dyn && r->dyn->sigma.darwin_width), !g.forbidden);
  }
  EXPECT_NEAR(find(1, 1, 1)->bragg_angle, 14.221, 0.002);
}

TEST(ReflectionList, OrdersAndLimits) {
  zyt_test::ScopedEnv env("ZYT", ZYT_DATA_DIR);
  ReflectionLimits limits;
  limits.order = ReflexOrder::strength;
  limits.allowed_only = true;
  limits.max_stol = 0.4;  // d >= 1.25 Angstrom
  const ReflectionList s = ListReflections(SiliconCuKa1(), {}, limits);
  ASSERT_TRUE(s.Ok());
  EXPECT_DOUBLE_EQ(s.min_d, 1.25);
  ASSERT_FALSE(s.reflections.empty());
  for (std::size_t i = 0; i < s.reflections.size(); ++i) {
    EXPECT_FALSE(s.reflections[i].forbidden);
    EXPECT_GE(s.reflections[i].d, 1.25);
    if (i > 0) {
      EXPECT_GE(s.reflections[i - 1].out.xrh, s.reflections[i].out.xrh);
    }
  }
  // The limits carry over from the first listing: allowed_only stays set, and max_stol is cleared
  // so that min_d takes its place.
  limits.order = ReflexOrder::angle;
  limits.max_stol.reset();
  limits.min_d = 1.0;
  const ReflectionList t = ListReflections(SiliconCuKa1(), {}, limits);
  ASSERT_TRUE(t.Ok());
  for (std::size_t i = 1; i < t.reflections.size(); ++i)
    EXPECT_LE(t.reflections[i - 1].bragg_angle, t.reflections[i].bragg_angle);
  limits.min_d = 0.01;
  limits.allowed_only = false;
  // Half of 0.02 Angstrom is 0.01, so reflections down to the limit can exist here. A sphere of
  // radius a / d = 543 holds some 7e8 index triples, far above 200000.
  ZytCall big = SiliconCuKa1();
  WaveInputs w;
  w.wave = 0.02;
  ApplyWave(w, big);
  const ReflectionList u = ListReflections(big, {}, limits);
  EXPECT_EQ(u.error,
            "the limit d = 0.01 Angstrom asks for more than 200000 reflections: give a larger d or a smaller "
            "sin(theta)/lambda");
}

TEST(ReflectionList, OrderNames) {
  EXPECT_EQ(ReflexOrderFromName("d"), ReflexOrder::d);
  EXPECT_EQ(ReflexOrderFromName("angle"), ReflexOrder::angle);
  EXPECT_EQ(ReflexOrderFromName("strength"), ReflexOrder::strength);
  // Names must match whole and in case, so a capital or a trailing blank gives no value.
  for (const char* bad : {"", "D", "size", "angle "})
    EXPECT_FALSE(ReflexOrderFromName(bad).has_value()) << bad;
}

}  // namespace
}  // namespace zytcli
