/*
 * Asks the library for a material's optical constants along a curve of energies, and checks
 * request values beforehand. ComputeMaterial passes one ZytCall through Invoke point after point,
 * so the first call must load the material and the later ones only change its wavelength. A
 * library failure comes back as an empty result with MaterialFailure filled, while a bad input
 * value throws OpticsInputError. The attenuation table is read once and kept for the life of the
 * process.
 */
#include "optics_material.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "data_dir.h"
#include "energy.h"
#include "zyt.h"
#include "zyt_call.h"

namespace zytcli {

namespace {

constexpr int kModeNew = 0;      // new material
constexpr int kModeNewWave = 3;  // same material, new wavelength

std::string G(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

// Occupancy scales the atoms of a component: 4 positions at 0.5 give 2. The loop stops at kMaxComp
// even if ncomp is larger.
std::vector<CompositionPart> Composition(const ZytCall& c) {
  std::vector<CompositionPart> parts;
  for (int j = 0; j < c.ncomp && j < kMaxComp; ++j)
    parts.push_back({ElemName(c, j), static_cast<double>(c.atoms[static_cast<std::size_t>(j)]) *
                                         c.occup[static_cast<std::size_t>(j)]});
  return parts;
}

std::string MaterialFailure::Reason() const {
  if (!reason.empty())
    return reason;
  return what + ": the library refused the material (IERR " + std::to_string(ierr) + ")";
}

std::optional<double> LineEnergy(const std::string& line, MaterialFailure& failure) {
  ZytCall c;
  if (line.empty() || !PutText(c.line, line)) {
    failure = {"line", 1, {},
               "the X-ray line name is empty or longer than " + std::to_string(kLineLen) + " characters"};
    return std::nullopt;
  }
  PutText(c.code, "Si");  // any material: only the wavelength is wanted
  // Starting from 0 lets the test after the call tell whether a wavelength was filled in.
  c.wave = 0;
  Invoke(c);
  if (c.ierr != 0 || !(c.wave > 0)) {
    // An ierr of 0 without a wavelength is reported as 1, so the failure does not look like
    // success.
    failure = {"line", c.ierr ? c.ierr : 1, MessageBlock(c), "unknown X-ray line " + line};
    return std::nullopt;
  }
  return EnergyFromWave(c.wave);
}

nlohmann::json OpticsErrorJson(int ierr, const std::vector<std::string>& messages, const std::string& error) {
  return {{"version", ZYT_VERSION_STRING}, {"ierr", ierr}, {"messages", messages}, {"error", error}};
}

std::optional<MaterialAlong> ComputeMaterial(const MaterialChoice& choice, const std::vector<double>& energies,
                                             const std::string& what, MaterialFailure& failure) {
  MaterialAlong m;
  m.choice = choice;
  ZytCall c;
  PutText(c.code, choice.code);
  c.rho = static_cast<float>(choice.rho);
  const float rho_in = c.rho;
  for (std::size_t i = 0; i < energies.size(); ++i) {
    c.wave = static_cast<float>(WaveFromEnergy(energies[i]));
    PutText(c.line, "");
    c.mode = i == 0 ? kModeNew : kModeNewWave;
    if (i == 0)
      c.rho = rho_in;
    Invoke(c);
    if (c.ierr != 0) {
      failure = {what, c.ierr, MessageBlock(c), {}};
      return std::nullopt;
    }
    // The density is read back because a requested 0 takes the database's value.
    if (i == 0) {
      m.density = c.rho;
      m.composition = Composition(c);
    }
    // With n = 1 - delta + i beta, delta is -xr0/2 and beta is xi0/2: xr0 = -1.5e-5 gives delta =
    // 7.5e-6.
    m.constants.push_back({-static_cast<double>(c.xr0) / 2, static_cast<double>(c.xi0) / 2});
    // The length is lambda / (2 pi xi0) in Angstrom, times 1e-4 for micrometres: 1.54 Angstrom and
    // xi0 = 3.5e-7 give about 70.
    m.photoabsorption_length_um.push_back(
        c.xi0 > 0 ? c.wave / (2 * std::numbers::pi * static_cast<double>(c.xi0)) * 1e-4 : 0);
  }
  return m;
}

void CheckEnergy(double kev, const char* what) {
  if (!std::isfinite(kev))
    throw OpticsInputError(std::string(what) + ": not a number");
  const std::string refusal = EnergyRefusal(kev);
  if (!refusal.empty())
    throw OpticsInputError(std::string(what) + ": " + refusal);
}

// Both bounds are allowed values. NaN needs the finite test, since it compares false with either
// bound.
void CheckFinite(double v, double lo, double hi, const char* what) {
  if (!std::isfinite(v) || v < lo || v > hi)
    throw OpticsInputError(std::string(what) + ": " + G(v) + " is not between " + G(lo) + " and " + G(hi));
}

void CheckCode(const MaterialChoice& m, const std::string& what) {
  if (m.code.empty() || m.code.find_first_not_of(' ') == std::string::npos)
    throw OpticsInputError(what + ": no material code");
  if (m.code.size() > static_cast<std::size_t>(kCodeLen))
    throw OpticsInputError(what + ": the code " + m.code + " is longer than " + std::to_string(kCodeLen) +
                           " characters");
  if (!std::isfinite(m.rho) || m.rho < 0 || m.rho > 1000)
    throw OpticsInputError(what + ": the density must lie between 0 and 1000 g/cm^3");
}

// Both ends are included: 8 to 10 in 5 points gives 8, 8.5, 9, 9.5, 10. One point gives `from` and
// avoids dividing by zero; none gives an empty list.
std::vector<double> Spaced(double from, double to, int points) {
  std::vector<double> v;
  for (int i = 0; i < points; ++i)
    v.push_back(points == 1 ? from : from + (to - from) * i / (points - 1));
  return v;
}

// Only the two ends are tested, and a warning at `lo` hides one at `hi`.
std::optional<std::string> CurveBandWarning(double lo, double hi) {
  if (auto w = BandWarning(lo))
    return w;
  return BandWarning(hi);
}

const AttenuationTable* HostAttenuationTable(std::string& error) {
  static std::string load_error;
  static const std::optional<AttenuationTable> table = []() -> std::optional<AttenuationTable> {
    // The database directory in use may carry a table of its own; else the
    // shipped one, which a directory of `zyt db init` does not copy.
    std::vector<std::string> dirs;
    if (std::string d = DatabaseDir(); !d.empty())
      dirs.push_back(d.back() == '/' ? d : d + "/");
    if (std::string d = ShippedDataDir(); !d.empty())
      dirs.push_back(d + "/");
    // The first directory whose file opens decides. If that file cannot be read as a table, the
    // search ends with its error instead of falling back to the shipped one.
    for (const auto& d : dirs) {
      std::FILE* f = std::fopen((d + "attenuation.json").c_str(), "rb");
      if (!f)
        continue;
      std::fclose(f);
      try {
        return ReadAttenuationTable(d + "attenuation.json");
      } catch (const std::exception& e) {
        load_error = e.what();
        return std::nullopt;
      }
    }
    load_error = "attenuation.json not found beside the database files nor among the shipped ones";
    return std::nullopt;
  }();
  if (!table)
    error = load_error;
  // The pointer stays valid because the table is static. A failed load is kept too, so later calls
  // return null with the same error.
  return table ? &*table : nullptr;
}

}  // namespace zytcli
