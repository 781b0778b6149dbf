// `zyt scan`: one material and its reflections over a range of energies or
// wavelengths, written as CSV.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "options.h"

namespace zytcli {

struct ScanOptions {
  MaterialOptions material;
  std::optional<double> from, to;            // keV
  std::optional<double> wave_from, wave_to;  // Angstrom
  int points = 100;
  std::string out = "-";
};

// The reflections of one scan point: all at once, or when one of them does
// not exist at this wavelength, one by one so that the others still come
// out. `base` has just computed the zero order of this point. A failure
// other than an absent reflection sets `ierr` and `msg`.
std::vector<std::optional<ReflexOut>> Reflections(const ZytCall& base, int& ierr,
                                                  std::vector<std::string>& msg);

// Throws UsageError for inconsistent options; returns the exit status.
int RunScan(const ScanOptions& o);

}  // namespace zytcli
