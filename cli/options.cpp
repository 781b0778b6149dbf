#include "options.h"

#include "energy.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace zytcli {

namespace {

const char* const kDefaultCode = "Si";
const char* const kDefaultLine = "Cu-Ka1";
const Miller kDefaultHkl{4, 0, 0};

template <typename T>
bool ParseNumber(const std::string& s, T& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(*b)))
    ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(e[-1])))
    --e;
  if (b < e && *b == '+')
    ++b;
  if (b == e)
    return false;
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e;
}

int ToInt(const std::string& s, const char* what) {
  int v = 0;
  if (!ParseNumber(s, v))
    throw UsageError(std::string(what) + ": not an integer: '" + s + "'");
  return v;
}

float ParseFloat(const std::string& s, const char* what) {
  double v = 0;
  if (!ParseNumber(s, v))
    throw UsageError(std::string(what) + ": not a number: '" + s + "'");
  return ToFloat(v, what);
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

void CheckText(const std::string& s, int len, const char* what) {
  if (static_cast<int>(s.size()) > len)
    throw UsageError(std::string(what) + " " + Quote(s) + " is longer than " + std::to_string(len) + " characters");
  for (unsigned char ch : s)
    if (ch < 32 || ch == 127)
      throw UsageError(std::string(what) + " " + Quote(s) + " holds a control character");
}

}  // namespace

namespace {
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

const CLI::Validator kNumber = NumberCheck([](double) { return true; }, "");
const CLI::Validator kNonNegative = NumberCheck([](double v) { return v >= 0; }, "0 or more");
const CLI::Validator kPositive = NumberCheck([](double v) { return v > 0; }, "positive");

CLI::Validator IntRange(int lo, int hi) {
  return CLI::Validator(
      [lo, hi](std::string& s) -> std::string {
        int v = 0;
        if (!ParseNumber(s, v) || v < lo || v > hi)
          return "'" + s + "' is not an integer in " + std::to_string(lo) + ".." + std::to_string(hi);
        return {};
      },
      "");
}

float ToFloat(double v, const char* what) {
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
    throw UsageError(std::string(what) + ": not a finite number");
  return static_cast<float>(v);
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  return out;
}

Miller ParseHkl(const std::string& text) {
  // "4 0 0" as the page takes them, or "4,0,0".
  std::vector<std::string> parts;
  if (text.find(',') == std::string::npos && text.find_first_not_of(' ') != std::string::npos &&
      text.find(' ', text.find_first_not_of(' ')) != std::string::npos) {
    std::size_t i = 0;
    while ((i = text.find_first_not_of(' ', i)) != std::string::npos) {
      const std::size_t e = text.find(' ', i);
      parts.push_back(text.substr(i, e == std::string::npos ? std::string::npos : e - i));
      i = e;
    }
  } else {
    parts = SplitList(text);
  }
  // "400" is a handy short form for single-digit indices.
  if (parts.size() == 1 && text.size() == 3 &&
      std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isdigit(ch); }))
    return {text[0] - '0', text[1] - '0', text[2] - '0'};
  if (parts.size() != 3 && parts.size() != 4)
    throw UsageError("--hkl " + Quote(text) + ": give H,K,L (or H,K,I,L for hexagonal)");
  std::vector<int> v;
  for (const auto& p : parts)
    v.push_back(ToInt(p, "--hkl"));
  if (v.size() == 4) {
    // The library forms i = -(h+k) itself; a different i is a typing error.
    if (v[2] != -(v[0] + v[1]))
      throw UsageError("--hkl " + Quote(text) + ": the third of four indices must be -(h+k)");
    return {v[0], v[1], v[3]};
  }
  return {v[0], v[1], v[2]};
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
  line->excludes(wave)->excludes(energy);
  wave->excludes(energy);
}

void ApplyMaterial(const MaterialOptions& m, ZytCall& c) {
  const std::string code = m.code.value_or(kDefaultCode);
  CheckText(code, kCodeLen, "--code");
  PutText(c.code, code);

  c.hkl.clear();
  for (const auto& h : m.hkl)
    c.hkl.push_back(ParseHkl(h));
  if (m.hkl.empty() && !m.code)
    c.hkl.push_back(kDefaultHkl);

  c.rho = ToFloat(m.rho, "--rho");
  c.lattice.fill(0);
  if (m.lattice) {
    std::vector<std::string> parts = SplitList(*m.lattice);
    if (parts.size() > 6)
      throw UsageError("--lattice: at most six values a,b,c,alpha,beta,gamma");
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].empty())
        continue;
      c.lattice[i] = ParseFloat(parts[i], "--lattice");
      if (c.lattice[i] < 0)
        throw UsageError("--lattice: values must not be negative");
    }
  }
  c.symmetry = m.symmetry;
  c.poisson = ToFloat(m.poisson, "--poisson");

  std::vector<std::string> elem, atoms, occup;
  for (const auto& v : m.elem)
    for (auto& p : SplitList(v))
      elem.push_back(p);
  for (const auto& v : m.atoms)
    for (auto& p : SplitList(v))
      atoms.push_back(p);
  for (const auto& v : m.occup)
    for (auto& p : SplitList(v))
      occup.push_back(p);
  const std::size_t n = std::max({elem.size(), atoms.size(), occup.size()});
  if (n > static_cast<std::size_t>(kMaxComp))
    throw UsageError("at most " + std::to_string(kMaxComp) + " components");
  c.ncomp = static_cast<int>(n);
  c.elem.fill(' ');
  c.atoms.fill(0);
  c.occup.fill(0);
  for (std::size_t i = 0; i < elem.size(); ++i) {
    CheckText(elem[i], kElemLen, "--elem");
    PutElem(c, static_cast<int>(i), elem[i]);
  }
  for (std::size_t i = 0; i < atoms.size(); ++i)
    if (!atoms[i].empty())
      c.atoms[i] = ToInt(atoms[i], "--atoms");
  for (std::size_t i = 0; i < occup.size(); ++i)
    if (!occup[i].empty()) {
      c.occup[i] = ParseFloat(occup[i], "--occup");
      if (c.occup[i] < 0)
        throw UsageError("--occup: values must not be negative");
    }
}

void ApplyWave(const WaveOptions& w, ZytCall& c) {
  c.line.fill(' ');
  c.wave = 0;
  if (w.wave) {
    c.wave = ToFloat(*w.wave, "--wave");
  } else if (w.energy) {
    // A positive energy too small for a 32-bit wavelength is a plain "too small".
    if (*w.energy > 0 && WaveFromEnergy(*w.energy) > std::numeric_limits<float>::max())
      throw UsageError("--energy: too small");
    // The current hc, not the library's rounded one: 26 ppm moves a Bragg
    // angle by a sizeable part of a Darwin width.
    c.wave = ToFloat(WaveFromEnergy(*w.energy), "--energy");
  } else {
    const std::string line = w.line.value_or(kDefaultLine);
    CheckText(line, kLineLen, "--line");
    if (line.find_first_not_of(' ') == std::string::npos)
      throw UsageError("--line: empty name");
    PutText(c.line, line);
  }
  if ((w.wave || w.energy) && !(c.wave > 0))
    throw UsageError("the wavelength must be a positive number");
  if (w.wave || w.energy) {
    const std::string why = EnergyRefusal(w.energy ? *w.energy : EnergyFromWave(*w.wave));
    if (!why.empty())
      throw UsageError((w.energy ? "--energy: " : "--wave: ") + why);
  }
}

}  // namespace zytcli
