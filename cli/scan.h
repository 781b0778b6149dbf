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

// Whether every wavelength of a scan from `lo` to `hi` (keV by energy, else
// Angstrom) is a positive 32-bit real; the range is monotonic, so its ends
// decide.
bool ScanWavesFit(bool by_energy, double lo, double hi);

// The abscissa of point i of n from lo to hi.
double ScanAbscissa(double lo, double hi, int points, int i);

// One point of a scan at x (keV by energy, else Angstrom): the zero order,
// from a new material at point 0 (`from` is the first request) or else
// continuing from the point before (`from` is its `call`), then the
// reflections of `from`.
struct ScanPoint {
  ZytCall call;  // the zero order's request, reflections as asked for
  std::vector<std::optional<ReflexOut>> reflex;
  std::string where;  // "at 5 keV"
  int ierr = 0;       // of a failure, with its lines in `failure`
  std::vector<std::string> failure;
  std::vector<std::vector<std::string>> warnings;  // non-empty message blocks
};
ScanPoint ComputeScanPoint(const ZytCall& from, int i, double x, bool by_energy);

// Throws UsageError for inconsistent options; returns the exit status.
int RunScan(const ScanOptions& o);

}  // namespace zytcli
