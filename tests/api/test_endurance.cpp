// Endurance: a long run of mixed requests, successes and failures, through
// both libraries in one process. Resident memory must stay flat after a
// warm-up, the routine-name stacks must come back to where they were (seen
// in the error-file headers), and a request repeated at the end must give
// exactly what it gave at the start. Leaks are LeakSanitizer's part in the
// sanitizer build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "api_calls.h"
#include "serve/platform.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZYT_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZYT_TEST_SANITIZED 1
#endif
#endif

namespace {

#ifdef ZYT_TEST_SANITIZED
constexpr int kRequests = 10000;
#else
constexpr int kRequests = 100000;
#endif

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The "==> " lines of an error file: the program and the routine chain.
std::vector<std::string> Header(const char* file) {
  std::vector<std::string> out;
  for (const std::string& line : zyt_test::SplitLines(zyt_test::ReadFile(file)))
    if (line.rfind("==> ", 0) == 0)
      out.push_back(line);
  return out;
}

class Endurance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(zyt, nullptr) << dlerror();
    ASSERT_NE(list, nullptr) << dlerror();
    cwd_ = std::make_unique<zyt_test::ScopedCwd>(work_.path());
  }

  zyt_test::CalcCall Silicon() {
    zyt_test::CalcCall c("Si", 0);
    c.lineName("Cu-Ka1").reflections({{2, 2, 0}, {1, 1, 1}, {4, 0, 0}});
    return c;
  }
  int UnknownMaterial() { return zyt_test::CalcCall("Qq9Xx", 1.5f).run(zyt); }
  // A request that ends in a stop, which the error file records: an
  // amorphous material taken again (mode 3) with a density that is not
  // positive.
  int Stopped() {
    zyt_test::CalcCall c("Air", 1.5405f);
    if (c.run(zyt) != 0)
      return -1;
    c.Mode = 3;
    c.Rho = -1;
    return c.run(zyt);
  }
  int BadListKey() {
    zyt_test::ListCall c("coord");
    c.xkey = 2;
    return c.run(list);
  }

  // Request number i of the mixed run; returns its code.
  int Request(int i) {
    switch (i % 13) {
      case 0: return Silicon().run(zyt);
      case 1: {
        auto c = Silicon();
        c.Mode = 3;
        c.Wave = 0.7093f;
        return c.run(zyt);
      }
      case 2: {
        zyt_test::CalcCall c("SiO2", 1.0f);
        c.Rho = 2.2f;
        return c.run(zyt);
      }
      case 3: return UnknownMaterial();
      case 4: {
        zyt_test::CalcCall c("GaN", 1.5405f);
        c.Symmetry = 1;
        return c.run(zyt);
      }
      case 5: {
        zyt_test::CalcCall c("Si", std::numeric_limits<float>::quiet_NaN());
        return c.run(zyt);
      }
      case 6: {
        zyt_test::CalcCall c("Sapphire", 1.5405f);
        c.reflections({{0, 0, 0}});
        return c.run(zyt);
      }
      case 7: {
        zyt_test::CalcCall c("Si", 1.5405f);
        c.reflections({{40, 40, 40}});
        return c.run(zyt);
      }
      case 8: {
        zyt_test::ListCall c("atom", 4);
        return c.run(list);
      }
      case 9: {
        zyt_test::ListCall c("wave.zyt", 6);
        return c.run(list);
      }
      case 10: return BadListKey();
      case 12: return Stopped();
      default: {
        zyt_test::ListCall c(i % 2 ? "coord" : "coord.dat");
        c.max = 5;  // the full list does not fit: code 10
        return c.run(list);
      }
    }
  }

  zyt_test::PrivateLibrary calcLib_{ZYT_LIB_DIR, "libzyt.so"};
  zyt_test::PrivateLibrary listLib_{ZYT_LIB_DIR, "libzyt_list.so"};
  zyt_test::CalcFn zyt = calcLib_.zyt();
  zyt_test::ListFn list = listLib_.list();
  zyt_test::TempDir work_;
  std::unique_ptr<zyt_test::ScopedCwd> cwd_;
};

TEST_F(Endurance, ManyMixedRequestsLeaveNoTrace) {
  // The first call of each library leaves the entry tag that every later
  // call saves; the headers from then on are the reference.
  auto first = Silicon();
  ASSERT_EQ(first.run(zyt), 0);
  ASSERT_EQ(BadListKey(), 1);
  const int unknown = UnknownMaterial();
  ASSERT_GT(unknown, 0);
  ASSERT_EQ(Stopped(), 100);
  const std::vector<std::string> calcHeader = Header("Zyt_DLL.err");
  ASSERT_EQ(BadListKey(), 1);
  const std::vector<std::string> listHeader = Header("Zyt_list.err");
  const std::string program = "==> " + zyt::ProgramPath();
  EXPECT_EQ(calcHeader, (std::vector<std::string>{program, "==> " + zyt_test::Pad("Zyt_DLL", 16),
                                                  "==> " + zyt_test::Pad("Zyt_DLL", 16)}));
  EXPECT_EQ(listHeader, (std::vector<std::string>{program, "==> " + zyt_test::Pad("Zyt_list", 16),
                                                  "==> " + zyt_test::Pad("Zyt_list", 16)}));
  EXPECT_EQ(zyt_test::SplitLines(zyt_test::ReadFile("Zyt_DLL.err")).back(), "Error in db_control");

  std::vector<int> codes(13, -999);
  const int warmUp = kRequests / 20;
  long before = 0;
  for (int i = 0; i < kRequests; ++i) {
    if (i == warmUp)
      before = ResidentBytes();
    const int code = Request(i);
    int& seen = codes[static_cast<std::size_t>(i % 13)];
    if (seen == -999)
      seen = code;
    // Every kind of request answers the same way every time (the coord
    // listing alternates with the bad file name in its slot).
    if (i % 13 != 11) {
      ASSERT_EQ(code, seen) << "request " << i;
    }
  }
  const long after = ResidentBytes();
#ifndef ZYT_TEST_SANITIZED
  EXPECT_LE(after - before, 1L << 20) << "resident " << before << " -> " << after;
#else
  // AddressSanitizer keeps freed memory in quarantine, so the resident size
  // grows with any allocation; LeakSanitizer checks for leaks at exit instead.
  (void)before;
  (void)after;
#endif

  // Successes and failures both ran.
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 0);
  EXPECT_EQ(codes[2], 0);
  EXPECT_EQ(codes[3], unknown);
  EXPECT_EQ(codes[4], 3);
  EXPECT_EQ(codes[5], 30);
  EXPECT_EQ(codes[6], 1);
  EXPECT_EQ(codes[7], 5);
  EXPECT_EQ(codes[8], 0);
  EXPECT_EQ(codes[9], 0);
  EXPECT_EQ(codes[10], 1);
  EXPECT_EQ(codes[12], 100);

  // The routine chains are as they were: nothing left on either stack.
  ASSERT_EQ(Stopped(), 100);
  EXPECT_EQ(Header("Zyt_DLL.err"), calcHeader);
  ASSERT_EQ(BadListKey(), 1);
  EXPECT_EQ(Header("Zyt_list.err"), listHeader);

  // And the same request gives the same numbers, bit for bit.
  auto last = Silicon();
  ASSERT_EQ(last.run(zyt), 0);
  EXPECT_EQ(last.xr0, first.xr0);
  EXPECT_EQ(last.xi0, first.xi0);
  EXPECT_EQ(last.QB, first.QB);
  EXPECT_EQ(last.XrhMod, first.XrhMod);
  EXPECT_EQ(last.XiqPhase, first.XiqPhase);
}

}  // namespace
