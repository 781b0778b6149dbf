// libzyt and libzyt_list in one process: each keeps its own message lines,
// routine-name stack and error file.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "api_calls.h"
#include "serve/platform.h"
#include "test_support.h"
#include "zyt.h"

namespace {

// One ZYT request for a material no database holds: it comes back with
// message lines and an error code, and touches only the calculation's files.
int CallZyt(zyt_test::CalcFn zyt, std::string& msg) {
  zyt_test::CalcCall c("Qq9Xx", 1.5f);
  c.IERR = -1;
  c.run(zyt);
  msg = c.Msg;
  return c.IERR;
}

int CallList(zyt_test::ListFn list, int xkey) {
  zyt_test::ListCall c("coord");
  c.xkey = xkey;
  c.max = 1;
  c.count = 0;
  c.ierr = -1;
  return c.run(list);
}

TEST(TwoLibraries, StacksAndErrorFilesStayApart) {
  zyt_test::TempDir work;
  // Private copies: fresh instances whatever else this process loaded.
  zyt_test::PrivateLibrary calc(ZYT_LIB_DIR, "libzyt.so"), lister(ZYT_LIB_DIR, "libzyt_list.so");
  auto zyt = calc.zyt();
  auto list = lister.list();
  ASSERT_TRUE(zyt && list) << calc.error() << lister.error();
  zyt_test::ScopedCwd cwd(work.path());
  zyt_test::ScopedEnv env("ZYT", nullptr);

  const std::string program = "==> " + zyt::ProgramPath();
  const std::string tag = "==> " + zyt_test::Pad("Zyt_list", 16);
  EXPECT_EQ(CallList(list, 2), 1);
  const std::string first = zyt_test::ReadFile("Zyt_list.err");
  EXPECT_EQ(zyt_test::SplitLines(first), (std::vector<std::string>{program, tag, "Invalid Xkey= 2"}));

  // A calculation starts its own fresh error file and leaves the lister's.
  zyt_test::WriteFile("Zyt_DLL.err", "left from before\n");
  std::string msg;
  EXPECT_NE(CallZyt(zyt, msg), 0);
  EXPECT_FALSE(zyt_test::Exists("Zyt_DLL.err") && zyt_test::ReadFile("Zyt_DLL.err") == "left from before\n");
  EXPECT_EQ(zyt_test::ReadFile("Zyt_list.err"), first);
  // Its message lines are its own: nothing of the lister's message shows.
  EXPECT_EQ(msg.find("Invalid Xkey"), std::string::npos);
  EXPECT_NE(msg.find_first_not_of(' '), std::string::npos);
  const std::string calc_file = zyt_test::ReadFile("Zyt_DLL.err");

  // The lister's chain holds only its own tags, however many calculations
  // ran in between; and its calls leave the calculation's file alone.
  EXPECT_EQ(CallZyt(zyt, msg), CallZyt(zyt, msg));
  const std::string calc_again = zyt_test::ReadFile("Zyt_DLL.err");
  EXPECT_EQ(CallList(list, -3), 1);
  EXPECT_EQ(zyt_test::SplitLines(zyt_test::ReadFile("Zyt_list.err")),
            (std::vector<std::string>{program, tag, tag, "Invalid Xkey=-3"}));
  EXPECT_EQ(zyt_test::ReadFile("Zyt_DLL.err"), calc_again);
  if (!calc_file.empty()) {
    EXPECT_EQ(calc_file.find("Zyt_list"), std::string::npos);
  }
}

}  // namespace
