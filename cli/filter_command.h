// zyt filter: transmission of a stack of filters and windows, one energy
// or a curve, as a report, JSON or CSV.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace zytcli {

struct FilterOptions {
  std::vector<std::string> filters;
  std::optional<double> energy, from, to;
  int points = 0;
  bool json = false, csv = false;
};

CLI::App* AddFilterCommand(CLI::App& app, FilterOptions& o);
// Exit status; throws UsageError for bad options.
int RunFilter(const FilterOptions& o);

}  // namespace zytcli
