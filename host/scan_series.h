// The energy scan of the web API: the loop of `zyt scan`, kept in memory as
// columns instead of written as CSV.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_input.h"
#include "zyt_call.h"

namespace zytcli {

struct ScanWarning {
  std::string where;
  std::vector<std::string> lines;
};

struct ScanSeries {
  int ierr = 0;                       // of the point that failed, else 0
  std::vector<std::string> messages;  // its message lines
  std::string failed_at;
  ZytCall material;            // the first point: code, symmetry, reflections asked for
  std::vector<double> energy;  // keV: as asked by energy, else from the wavelength
  std::vector<float> wave, xr0, xi0, edge_e;
  double asym = 0;  // degrees, of the Darwin widths
  std::vector<std::string> edge_elem;
  std::vector<std::vector<std::optional<ReflexOut>>> reflex;  // [point][reflection]
  std::vector<ScanWarning> warnings;                          // each distinct warning once
};

// Runs the whole scan; the caller holds the calculation library's lock for
// all of it, since every point after the first continues from the one
// before (request mode 3).
ScanSeries ComputeScan(const ScanRequest& r);

nlohmann::json ScanJson(const ScanSeries& s);

}  // namespace zytcli
