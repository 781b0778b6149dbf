// Command-line options of the material and wavelength, shared by `zyt calc`
// and `zyt scan`, and their translation into the host's request.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "request.h"
#include "zyt_call.h"

namespace zytcli {

// A bad option value: reported with a usage line, exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The host's refusal of an input, naming it as the option it came from.
UsageError FromInput(const InputError& e);

struct MaterialOptions {
  std::optional<std::string> code;
  std::vector<std::string> hkl;
  double rho = 0;
  std::optional<std::string> lattice;
  int symmetry = 0;
  double poisson = 0;
  std::vector<std::string> elem, atoms, occup;
};

struct WaveOptions {
  std::optional<std::string> line;
  std::optional<double> wave;
  std::optional<double> energy;
};

void AddMaterialOptions(CLI::App& app, MaterialOptions& m);
void AddWaveOptions(CLI::App& app, WaveOptions& w);

// Fills the material part of a request. Throws UsageError.
void ApplyMaterial(const MaterialOptions& m, ZytCall& c);
// Fills Wave and Line; with nothing given, the line "Cu-Ka1". Throws UsageError.
void ApplyWave(const WaveOptions& w, ZytCall& c);

// Comma lists of the options: "a,,b" is three entries, the middle one empty.
std::vector<std::string> SplitList(const std::string& text);
// One number of such a list; UsageError "WHAT: TEXT is not a number".
double NumberField(const std::string& text, const std::string& what);

// Option checks with plain messages: a number, >= 0 / > 0, an integer range.
extern const CLI::Validator kNumber;
extern const CLI::Validator kNonNegative;
extern const CLI::Validator kPositive;
CLI::Validator IntRange(int lo, int hi);

}  // namespace zytcli
