// libzyt and libzyt_list in one process: each keeps its own message lines,
// routine-name stack and error file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "serve/platform.h"
#include "test_support.h"
#include "zyt.h"

namespace {

using ListFn = decltype(&ZYT_LIST);
using CalcFn = decltype(&ZYT);

struct Library {
  explicit Library(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle)
      dlclose(handle);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  void* symbol(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }
  void* handle;
};

// One ZYT request for a material no database holds: it comes back with
// message lines and an error code, and touches only the calculation's files.
int CallZyt(CalcFn zyt, std::string& msg) {
  float wave = 1.5f, rho = 0, lattice[6] = {}, qb = 0, xr0 = 0, xi0 = 0;
  float xrh = 0, xid = 0, xiq = 0, prh = 0, pid = 0, piq = 0, occup[10] = {}, poisson = 0, edge = 0;
  int n = 0, h = 0, k = 0, l = 0, symmetry = 0, mode = 0, ncomp = 0, natoms[10] = {}, ierr = -1;
  std::string line(6, ' '), code = zyt_test::Pad("Qq9Xx", 20), elem(40, ' '), edge_elem(4, ' ');
  msg.assign(20 * 80, ' ');
  zyt(&wave, line.data(), 6, code.data(), 20, &rho, lattice, &n, &h, &k, &l, &symmetry, &mode, &qb, &xr0, &xi0,
      &xrh, &xid, &xiq, &prh, &pid, &piq, &ncomp, elem.data(), 4, natoms, occup, &poisson, &edge,
      edge_elem.data(), 4, msg.data(), 80, &ierr);
  return ierr;
}

int CallList(ListFn list, int xkey) {
  std::string db = "coord", names(20, ' ');
  int f = 0, c = 0, max = 1, count = 0, ierr = -1;
  list(db.data(), static_cast<int>(db.size()), &xkey, &f, &c, names.data(), 20, &max, &count, &ierr);
  return ierr;
}

TEST(TwoLibraries, StacksAndErrorFilesStayApart) {
  zyt_test::TempDir copies, work;
  // Private copies: fresh instances whatever else this process loaded.
  std::filesystem::copy_file(ZYT_LIB_DIR "/libzyt.so", copies.file("libzyt_a.so"));
  std::filesystem::copy_file(ZYT_LIB_DIR "/libzyt_list.so", copies.file("libzyt_list_a.so"));
  Library calc(copies.file("libzyt_a.so")), lister(copies.file("libzyt_list_a.so"));
  auto zyt = reinterpret_cast<CalcFn>(calc.symbol("ZYT"));
  auto list = reinterpret_cast<ListFn>(lister.symbol("ZYT_LIST"));
  ASSERT_TRUE(zyt && list) << dlerror();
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
