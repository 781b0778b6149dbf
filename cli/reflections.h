// `zyt reflections`: every reflection of a crystal at the energy.
#pragma once
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "options.h"

namespace zytcli {

struct ReflectionsOptions {
  MaterialOptions material;
  WaveOptions wave;
  std::optional<double> stol, dmin;
  std::string sort = "d";
  bool allowed = false;
  bool json = false, csv = false;
};

CLI::App* AddReflectionsCommand(CLI::App& app, ReflectionsOptions& o);
int RunReflections(const ReflectionsOptions& o);

}  // namespace zytcli
