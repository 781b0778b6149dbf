/*
 * Words the hosts' two energy checks: a warning outside the fitted band, where computing goes on,
 * and a refusal outside the wider limits.
 */
#include "energy.h"

#include <cstdio>

namespace zytcli {

namespace {
std::string G(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}
}  // namespace

std::optional<std::string> BandWarning(double kev) {
  if (kev >= kBandLowKeV && kev <= kBandHighKeV)
    return std::nullopt;
  return "outside the " + G(kBandLowKeV) + "-" + G(kBandHighKeV) +
         " keV band of the atom data: values are extrapolated";
}

std::string EnergyRefusal(double kev) {
  // Negated comparison, so a NaN is refused here instead of passing both tests.
  if (!(kev >= kMinKeV))
    return "the energy " + G(kev) + " keV lies below " + G(kMinKeV) + " keV, beyond the atom data";
  if (!(kev <= kMaxKeV))
    return "the energy " + G(kev) + " keV lies above " + G(kMaxKeV) + " keV, beyond the atom data";
  return {};
}

}  // namespace zytcli
