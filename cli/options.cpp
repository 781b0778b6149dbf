/*
 * Declares the material and wave options that several commands share and converts their text into
 * the contents of a ZytCall. The Add functions only bind the options and attach checks. The Apply
 * functions run after parsing: they split and convert the text, then hand it to the overloads that
 * take MaterialInputs or WaveInputs. A value refused by a conversion here, or by those overloads
 * with an InputError, reaches the caller as a UsageError.
 */
#include "options.h"

#include <CLI/CLI.hpp>
#include <cmath>

namespace zytcli {

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The option checks see the whole text of an option, not the entries of a comma list, so ToInt and
// ToReal convert and check the entries one by one.
int ToInt(const std::string& s, const char* what) {
  int v = 0;
  if (!ParseNumber(s, v))
    throw UsageError(std::string(what) + ": not an integer: " + Quote(s));
  return v;
}

double ToReal(const std::string& s, const char* what) {
  double v = 0;
  if (!ParseNumber(s, v))
    throw UsageError(std::string(what) + ": not a number: " + Quote(s));
  return v;
}

// Every entry of the repeated option's comma lists, in order.
std::vector<std::string> Entries(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  // "--atoms 4,,2 --atoms 8" gives 4, an empty entry, 2 and 8. The place in the joined list is the
  // number of the component, so empty entries must stay.
  for (const auto& v : values)
    for (auto& p : SplitList(v))
      out.push_back(p);
  return out;
}

// Builds a check that runs on the text of an option. CLI11 takes an empty returned string as a
// pass and other text as the error message. `ok` tests the range and `need` completes the words
// "must be". Infinity and NaN are refused first, so `ok` sees finite values only.
CLI::Validator NumberCheck(bool (*ok)(double), const char* need) {
  return CLI::Validator(
      [ok, need](std::string& s) -> std::string {
        double v = 0;
        if (!ParseNumber(s, v) || !std::isfinite(v))
          return "'" + s + "' is not a number";
        if (!ok(v))
          return "'" + s + "' must be " + need;
        return {};
      },
      "");
}

}  // namespace

// The lambdas capture nothing, so they convert to the function pointer that NumberCheck takes.
// This one accepts every finite number, so its empty `need` is never shown. The three checks are
// built during static initialisation and must not be used by initialisers in other source files,
// whose order is not fixed.
const CLI::Validator kNumber = NumberCheck([](double) { return true; }, "");
const CLI::Validator kNonNegative = NumberCheck([](double v) { return v >= 0; }, "0 or more");
const CLI::Validator kPositive = NumberCheck([](double v) { return v > 0; }, "positive");

CLI::Validator IntRange(int lo, int hi) {
  return CLI::Validator(
      [lo, hi](std::string& s) -> std::string {
        int v = 0;
        // Both ends belong to the range: IntRange(1, 100000) takes 1 and 100000 and refuses 0.
        if (!ParseNumber(s, v) || v < lo || v > hi)
          return "'" + s + "' is not an integer in " + std::to_string(lo) + ".." + std::to_string(hi);
        return {};
      },
      "");
}

// With a field set, the text is expected to start with the option's name, so "rho: ..." becomes
// "--rho: ...". Without one it passes unchanged.
UsageError FromInput(const InputError& e) { return UsageError(e.field.empty() ? e.what() : std::string("--") + e.what()); }

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // At least one entry comes out: an empty text gives one empty entry, and "a," gives "a" and an
  // empty one.
  while (true) {
    std::size_t comma = text.find(',', start);
    // For "a,,b" the commas are at 1 and 2, so the pieces are substr(0, 1), substr(2, 0) and the
    // rest from 3.
    out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  return out;
}

void AddMaterialOptions(CLI::App& app, MaterialOptions& m) {
  app.add_option("--code", m.code,
                 "Material: structure code of coord.zyt, element or chemical formula "
                 "(at most 20 characters; default Si)");
  app.add_option("--hkl", m.hkl,
                 "Reflection H,K,L (or H,K,I,L); repeatable. Default 4,0,0 when --code is "
                 "not given either, else zero order only");
  app.add_option("--rho", m.rho, "Density in g/cm^3 (required for a chemical formula)")->check(kNonNegative);
  app.add_option("--lattice", m.lattice,
                 "Lattice constants a,b,c (Angstrom),alpha,beta,gamma (degrees); missing or "
                 "zero values come from the databases");
  app.add_option("--symmetry", m.symmetry, "Expected symmetry code 1..8, 0 for any")->check(IntRange(0, 8));
  app.add_option("--poisson", m.poisson, "Poisson ratio (cubic materials only)")->check(kNumber);
  app.add_option("--elem", m.elem,
                 "Element name of each component, in order; commas separate components, an "
                 "empty entry leaves one to the databases");
  app.add_option("--atoms", m.atoms, "Atoms per cell of each component, in order");
  app.add_option("--occup", m.occup, "Site occupation of each component, fraction or percent, in order");
}

void AddWaveOptions(CLI::App& app, WaveOptions& w) {
  auto* line = app.add_option("--line", w.line, "X-ray line of wave.zyt, e.g. Cu-Ka1 (the default)");
  auto* wave = app.add_option("--wave", w.wave, "Wavelength in Angstrom")->check(kPositive);
  auto* energy = app.add_option("--energy", w.energy, "Photon energy in keV")->check(kPositive);
  // At most one of the three can be given. An exclusion works in both directions in CLI11, so
  // these two statements cover all three pairs.
  line->excludes(wave)->excludes(energy);
  wave->excludes(energy);
}

void ApplyMaterial(const MaterialOptions& m, ZytCall& c) {
  MaterialInputs in;
  try {
    in.code = m.code;
    for (const auto& h : m.hkl)
      in.hkl.push_back(ParseHkl(h));
    in.rho = m.rho;
    if (m.lattice) {
      const std::vector<std::string> parts = SplitList(*m.lattice);
      // The loop below uses the position in the list as an index into lattice, so the count has to
      // be checked before it.
      if (parts.size() > 6)
        throw UsageError("--lattice: at most six values a,b,c,alpha,beta,gamma");
      // An empty entry leaves its place as MaterialInputs has it: "5.43,,,90" sets only places 0
      // and 3.
      for (std::size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].empty())
          in.lattice[i] = ToReal(parts[i], "--lattice");
    }
    in.symmetry = m.symmetry;
    in.poisson = m.poisson;
    in.elem = Entries(m.elem);
    // An empty entry becomes 0 and is not dropped, so the later ones stay with their components:
    // "4,,2" gives 4, 0, 2. The occupations follow the same rule.
    for (const auto& a : Entries(m.atoms))
      in.atoms.push_back(a.empty() ? 0 : ToInt(a, "--atoms"));
    for (const auto& q : Entries(m.occup))
      in.occup.push_back(q.empty() ? 0 : ToReal(q, "--occup"));
    // This is the overload for MaterialInputs, which fills c. The UsageErrors thrown above are not
    // InputErrors and pass the handler below untouched.
    ApplyMaterial(in, c);
  } catch (const InputError& e) {
    throw FromInput(e);
  }
}

void ApplyWave(const WaveOptions& w, ZytCall& c) {
  try {
    ApplyWave(WaveInputs{w.line, w.wave, w.energy}, c);
  } catch (const InputError& e) {
    throw FromInput(e);
  }
}

double NumberField(const std::string& text, const std::string& what) {
  double v = 0;
  // Tests only that the text parses; the range is left to the caller.
  if (!ParseNumber(text, v))
    throw UsageError(what + ": " + text + " is not a number");
  return v;
}

}  // namespace zytcli
