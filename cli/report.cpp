/*
 * Turns a computed ZytCall into the text report or the JSON document. ReportText and ReportJson
 * read the call directly and take the derived values from the same helpers, DeriveZeroOrder,
 * DSpacing and XihOverXrh, so both forms show the same physics. Neither looks at ierr; ResultJson
 * does, and reduces a failed call to its version, code and messages. A derived value that does not
 * exist is "-" in the text and null in the JSON.
 */
#include "report.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>

#include "derived.h"
#include "zyt.h"

namespace zytcli {

namespace {

// The attribute makes the compiler check the arguments against the format, as it does for printf.
// GCC does not accept it in this place on a definition, hence the separate declaration.
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...) {
  // vsnprintf writes at most 255 characters and a terminating null, so longer text is cut. Row
  // formats through here as well, so its label and value share this limit.
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

void Row(std::string& out, const char* label, const std::string& value) {
  out += Fmt("  %-20s %s\n", label, value.c_str());
}

// The space flag keeps a column for the sign, so " 1.51270E-05" and "-1.51270E-05" line up.
std::string Sci(double v) { return Fmt("% .5E", v); }

constexpr double kDeg = 180 / std::numbers::pi;

}  // namespace

std::string FloatText(float v) {
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same float: 0.1f
  // gives "0.1". It adds no terminating null, so the string is built from the two pointers.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return "nan";
  return std::string(buf, p);
}

nlohmann::json FloatJson(float v) {
  // JSON has no infinity or NaN, so these become null.
  if (!std::isfinite(v)) return nullptr;
  // Via the float's shortest text: 1.5127e-05, not 1.5127000427246094e-05.
  return std::stod(FloatText(v));
}

std::string HklText(const Miller& m, int symmetry, const char* sep) {
  std::string s = std::to_string(m.h) + sep + std::to_string(m.k) + sep;
  // Symmetry 2 gets the four-index form, with the third index -(h + k): 1, 0, 1 is shown as 1 0 -1
  // 1.
  if (symmetry == 2) s += std::to_string(-(m.h + m.k)) + sep;
  return s + std::to_string(m.l);
}

std::string ReportText(const ZytCall& c) {
  std::string out;
  const ZeroOrder z = DeriveZeroOrder(c);
  const std::string line = GetText(c.line);
  // An amorphous material has no cell here: the lattice rows are left out, the atoms count per
  // formula unit and no reflection gets values.
  const bool amorphous = c.symmetry == 8;

  out += "Material\n";
  Row(out, "code", GetText(c.code));
  // A code without a name is shown as the bare number.
  Row(out, "symmetry", SymmetryName(c.symmetry).empty()
                           ? std::to_string(c.symmetry)
                           : SymmetryName(c.symmetry) + " (" + std::to_string(c.symmetry) + ")");
  std::string comp;
  // i indexes the component arrays, so kMaxComp bounds the loop whatever ncomp says. ReportJson
  // uses the same double limit.
  for (int i = 0; i < c.ncomp && i < kMaxComp; ++i) {
    if (!comp.empty()) comp += ", ";
    comp += ElemName(c, i) + " x" + std::to_string(c.atoms[static_cast<std::size_t>(i)]);
    float q = c.occup[static_cast<std::size_t>(i)];
    // Full occupation is left out: a site half filled with four As atoms reads "As x4 (occupation
    // 0.5)".
    if (q != 1.0f) comp += " (occupation " + FloatText(q) + ")";
  }
  Row(out, amorphous ? "formula unit" : "atoms per cell", comp.empty() ? "-" : comp);
  if (!amorphous) {
    Row(out, "lattice a, b, c",
        Fmt("%.6g  %.6g  %.6g Angstrom", c.lattice[0], c.lattice[1], c.lattice[2]));
    Row(out, "alpha, beta, gamma",
        Fmt("%.6g  %.6g  %.6g degrees", c.lattice[3], c.lattice[4], c.lattice[5]));
  }
  Row(out, "density", Fmt("%.6g g/cm^3", c.rho));
  if (c.poisson != 0) Row(out, "Poisson ratio", Fmt("%.6g", c.poisson));

  out += "X-rays\n";
  Row(out, "wavelength",
      Fmt("%.7g Angstrom", c.wave) + (line.empty() ? "" : " (" + line + ")"));
  Row(out, "energy", Fmt("%.6g keV", z.energy));
  if (c.edge_e > 0)
    Row(out, "nearest edge", Fmt("%.6g keV", c.edge_e) + " (" + GetText(c.edge_elem) + ")");

  out += "Zero order\n";
  Row(out, "xr0", Sci(c.xr0));
  Row(out, "xi0", Sci(c.xi0));
  Row(out, "delta = -xr0/2", Sci(z.delta));
  Row(out, "beta = xi0/2", Sci(z.beta));
  // The angle is in radians: 0.00388 is printed as 3.88 mrad (0.222308 degrees).
  Row(out, "critical angle", z.critical_angle ? Fmt("%.6g mrad (%.6g degrees)",
                                                    *z.critical_angle * 1e3,
                                                    *z.critical_angle * kDeg)
                                              : std::string("-"));
  // The factor turns Angstrom into um: 15000 Angstrom are 1.5 um. ReportJson applies it too.
  Row(out, "absorption length",
      z.absorption_length ? Fmt("%.6g um", *z.absorption_length * 1e-4) : std::string("-"));

  // hkl and reflex are paired by index, and stopping at the shorter one keeps both accesses in
  // range.
  for (std::size_t j = 0; j < c.hkl.size() && j < c.reflex.size(); ++j) {
    const ReflexOut& r = c.reflex[j];
    out += "Reflection (" + HklText(c.hkl[j], c.symmetry, " ") + ")\n";
    if (amorphous) {
      Row(out, "-", "none: the material is amorphous");
      continue;
    }
    Row(out, "Bragg angle", Fmt("%.6f degrees", r.qb));
    const auto d = DSpacing(c.lattice, c.hkl[j]);
    Row(out, "d-spacing", d ? Fmt("%.6g Angstrom", *d) : std::string("-"));
    // The phase is in units of pi, so 1 means a change of sign. The same holds for the two |xih|
    // rows.
    Row(out, "|xrh|, phase/pi", Sci(r.xrh) + Fmt("  % .5f", r.xrh_phase));
    Row(out, "|xih| dipole", Sci(r.xid) + Fmt("  % .5f", r.xid_phase));
    Row(out, "|xih| quadrupole", Sci(r.xiq) + Fmt("  % .5f", r.xiq_phase));
    const auto ratio = XihOverXrh(r);
    Row(out, "|xih/xrh|", ratio ? Fmt("%.6g", *ratio) : std::string("-"));
  }
  return out;
}

nlohmann::json ReportJson(const ZytCall& c) {
  using nlohmann::json;
  const ZeroOrder z = DeriveZeroOrder(c);
  // Starting from an explicit array makes an empty list print as [] and not as null; the other
  // lists below do the same.
  json comps = json::array();
  for (int i = 0; i < c.ncomp && i < kMaxComp; ++i) {
    const auto k = static_cast<std::size_t>(i);
    comps.push_back({{"element", ElemName(c, i)},
                     {"atoms", c.atoms[k]},
                     {"occupation", FloatJson(c.occup[k])}});
  }
  json lattice = json::array();
  for (float v : c.lattice) lattice.push_back(FloatJson(v));
  json j = {
      {"code", GetText(c.code)},
      {"symmetry", c.symmetry},
      {"symmetry_name", SymmetryName(c.symmetry)},
      {"components", comps},
      {"lattice", lattice},
      {"density", FloatJson(c.rho)},
      {"poisson", FloatJson(c.poisson)},
      {"line", GetText(c.line)},
      {"wavelength", FloatJson(c.wave)},
      {"energy", z.energy},
      {"edge_energy", FloatJson(c.edge_e)},
      {"edge_element", GetText(c.edge_elem)},
      {"mode", c.mode},
      {"xr0", FloatJson(c.xr0)},
      {"xi0", FloatJson(c.xi0)},
      {"delta", z.delta},
      {"beta", z.beta},
      {"critical_angle_rad", z.critical_angle ? json(*z.critical_angle) : json(nullptr)},
      {"absorption_length_um",
       z.absorption_length ? json(*z.absorption_length * 1e-4) : json(nullptr)},
  };
  json refl = json::array();
  for (std::size_t k = 0; k < c.hkl.size() && k < c.reflex.size(); ++k) {
    const ReflexOut& r = c.reflex[k];
    const Miller& m = c.hkl[k];
    const auto d = DSpacing(c.lattice, m);
    const auto ratio = XihOverXrh(r);
    // The document gives three indices for every symmetry, unlike HklText with its four-index
    // form.
    refl.push_back({{"hkl", {m.h, m.k, m.l}},
                    {"bragg_angle", FloatJson(r.qb)},
                    {"d_spacing", d ? json(*d) : json(nullptr)},
                    {"xrh_mod", FloatJson(r.xrh)},
                    {"xrh_phase", FloatJson(r.xrh_phase)},
                    {"xid_mod", FloatJson(r.xid)},
                    {"xid_phase", FloatJson(r.xid_phase)},
                    {"xiq_mod", FloatJson(r.xiq)},
                    {"xiq_phase", FloatJson(r.xiq_phase)},
                    {"xih_over_xrh", ratio ? json(*ratio) : json(nullptr)}});
  }
  j["reflections"] = refl;
  json warn = json::array();
  for (const auto& l : MessageBlock(c)) warn.push_back(l);
  j["messages"] = warn;
  return j;
}

nlohmann::json ResultJson(const ZytCall& c) {
  // ierr and version are present in both shapes, so a reader can test ierr first: only 0 comes
  // with the material and reflection fields.
  if (c.ierr != 0)
    return {{"version", ZYT_VERSION_STRING}, {"ierr", c.ierr}, {"messages", MessageBlock(c)}};
  nlohmann::json j = ReportJson(c);
  j["ierr"] = c.ierr;
  j["version"] = ZYT_VERSION_STRING;
  return j;
}

}  // namespace zytcli
