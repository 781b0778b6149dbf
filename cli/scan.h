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

// Throws UsageError for inconsistent options; returns the exit status.
int RunScan(const ScanOptions& o);

}  // namespace zytcli
