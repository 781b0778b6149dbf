// zyt mirror: reflectivity of a mirror, coated mirror or multilayer against
// grazing angle or energy, as a report, JSON or CSV.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace zytcli {

struct MirrorOptions {
  std::string code;
  double rho = 0, roughness = 0;
  std::vector<std::string> layers, period;
  int periods = 0;
  std::optional<std::string> line;
  std::optional<double> wave, energy, angle, from, to, angle_from, angle_to;
  int points = 0;
  std::string unit = "mrad";
  bool json = false, csv = false;
};

CLI::App* AddMirrorCommand(CLI::App& app, MirrorOptions& o);
// Exit status; throws UsageError for bad options.
int RunMirror(const MirrorOptions& o);

}  // namespace zytcli
