// The scan's range checks, which the program and the server share.
#include "scan_series.h"

#include <gtest/gtest.h>

#include <string>

#include "request.h"

namespace zytcli {
namespace {

TEST(ScanSeries, Ranges) {
  const struct {
    bool by_energy;
    double lo, hi;
    const char* why;  // "" when taken
  } cases[] = {
      {true, 5, 30, ""},
      {false, 1.5, 0.5, ""},
      {true, 0, 30, "the scan range must be positive"},
      {true, 1e-300, 30, "the scan range gives wavelengths outside the 32-bit range"},
      {true, 5, 2000, "scan: the energy 2000 keV lies above 1000 keV, beyond the atom data"},
  };
  for (const auto& c : cases) {
    std::string why;
    try {
      CheckScanRange(c.by_energy, c.lo, c.hi);
    } catch (const InputError& e) {
      why = e.what();
    }
    EXPECT_EQ(why, c.why) << c.lo << ".." << c.hi;
  }
}

}  // namespace
}  // namespace zytcli
