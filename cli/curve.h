// `zyt curve`: the rocking curve of one reflection, as a report, JSON or CSV.
#pragma once
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "options.h"

namespace zytcli {

struct CurveOptions {
  MaterialOptions material;
  WaveOptions wave;
  std::string geometry = "bragg";
  double asym = 0;
  std::optional<double> thickness;
  std::string polarisation = "sigma";
  std::string scan = "angle";
  std::optional<double> from, to;
  int points = 501;
  std::string dispersion = "auto";
  bool json = false, csv = false;
};

CLI::App* AddCurveCommand(CLI::App& app, CurveOptions& o);
// Throws UsageError for options that do not make a curve.
int RunCurve(const CurveOptions& o);

}  // namespace zytcli
