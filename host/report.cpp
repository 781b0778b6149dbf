/*
 * Turns a finished calculation into aligned label-and-value lines for a reader and into a JSON
 * document for scripts. ReportText and ReportJson each go through the material, X-ray and
 * zero-order values, then through the rows of reflections. For a computed reflection both forms
 * take the derived quantities from DynamicalOf, the notes from ReflexNotes and the substitute
 * angle from HostAngle, so a change there reaches both. ResultJson builds on ReportJson and
 * handles a failed material itself. The text builders append to one string passed by reference, so
 * the order of calls is the order of the printed lines.
 */
#include "report.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>

#include "derived.h"
#include "dynamical.h"
#include "energy.h"
#include "rocking_curve.h"
#include "filter.h"
#include "optics_material.h"
#include "symmetry.h"
#include "zyt.h"

namespace zytcli {

std::string Fmt(const char* fmt, ...) {
  // vsnprintf stops at the buffer's end and still writes the terminator, so the result holds at
  // most 255 characters.
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// The label column is 22 wide, which "photoabsorption length" fills exactly; a longer label would
// push its value out of line rather than be cut.
void Row(std::string& out, const char* label, const std::string& value) {
  out += Fmt("  %-22s %s\n", label, value.c_str());
}

namespace {

// The total attenuation of the computed material (attenuation.json); empty
// when the table is missing or lacks an element.
std::optional<TotalAttenuation> Attenuation(const CalcResult& res) {
  // The call needs a place for its message, but the text is not passed on: callers learn only that
  // there is no value.
  std::string error;
  // Written as negated comparisons so that a NaN energy or density is turned away together with
  // zero and negative ones.
  if (!res.MaterialOk() || !(res.energy > 0) || !(res.call.rho > 0))
    return std::nullopt;
  return MaterialAttenuation(Composition(res.call), res.call.rho, res.energy, error);
}

// The blank in the format reserves a column for the sign, so positive and negative values line up:
// 1.5127e-05 prints as " 1.51270E-05".
std::string Sci(double v) { return Fmt("% .5E", v); }

constexpr double kDeg = 180 / std::numbers::pi;
// About 206265 arcsec to the radian, so a width of 1e-5 rad reads as 10 urad or 2.063 arcsec.
constexpr double kArcsec = 180 * 3600 / std::numbers::pi;

// Absent, NaN and infinite values all become null, since JSON has no number for them; the scale is
// applied to finite values only.
nlohmann::json Opt(const std::optional<double>& v, double scale = 1) {
  return v && std::isfinite(*v) ? nlohmann::json(*v * scale) : nlohmann::json(nullptr);
}

// What the extinction length is, after its values.
constexpr const char* kExtinctionMeaning = " (Lambda0/pi: 1/e depth of the amplitude)";

std::string Angle(double rad) { return Fmt("%.4g urad (%.4g arcsec)", rad * 1e6, rad * kArcsec); }

// The dynamical quantities of a computed reflection, with the host's angle
// from d and the wavelength where the library rounds it, the pi check
// against absorption and the figures of the rocking curve.
std::optional<Dynamical> DynamicalOf(const CalcResult& res, const ReflexRow& row) {
  const ZytCall& c = res.call;
  DynamicalOptions opt;
  opt.xi0 = c.xi0;
  opt.with_curve = true;
  // An energy the user gave is converted in double precision; without one, the 32-bit wavelength
  // of the call is all there is. The call's own wavelength still goes to DeriveDynamical below.
  const double wave = res.host.energy ? WaveFromEnergy(*res.host.energy) : double(c.wave);
  // Either step may yield nothing, and host_angle then keeps its default. BraggAngle's radians are
  // turned into degrees, the unit in which qb is reported.
  if (const auto d = DSpacing(c.lattice, row.hkl))
    if (const auto t = BraggAngle(wave, *d))
      opt.host_angle = *t * kDeg;
  return DeriveDynamical(row.out, c.xr0, c.wave, res.energy, res.host.asym, opt);
}

// The report's note lines of a computed reflection, the same texts in the
// JSON's notes.
std::vector<std::string> ReflexNotes(bool forbidden, const std::optional<Dynamical>& dyn) {
  // The forbidden text replaces the list: notes that the derivation collected are dropped, not
  // appended.
  if (forbidden)
    return {kForbiddenText};
  return dyn ? dyn->notes : std::vector<std::string>{};
}

// The host's angle where it stands in for the library's.
std::optional<double> HostAngle(const ReflexOut& r, const std::optional<Dynamical>& dyn) {
  // The comparison is exact. An angle taken over unchanged from qb compares equal and gives
  // nothing, so the report does not show the same angle twice.
  if (dyn && dyn->bragg_angle != r.qb)
    return dyn->bragg_angle;
  return std::nullopt;
}

// The dynamical rows of a reflection that is not forbidden.
void DynamicalText(std::string& out, const CalcResult& res, const Dynamical& dyn) {
  // With an asymmetry angle of 0 the factor b and, further down, the exit widths are left out of
  // the text.
  if (res.host.asym != 0)
    Row(out, "asymmetry b", Fmt("%.6g (alpha %.6g degrees)", dyn.b, res.host.asym));
  for (const auto& [label, p] : {std::pair{"Darwin width sigma", dyn.sigma}, std::pair{"Darwin width pi", dyn.pi}})
    Row(out, label, p.darwin_width ? Angle(*p.darwin_width) : std::string("-"));
  if (res.host.asym != 0)
    for (const auto& [label, p] : {std::pair{"exit width sigma", dyn.sigma}, std::pair{"exit width pi", dyn.pi}})
      Row(out, label, p.darwin_width_exit ? Angle(*p.darwin_width_exit) : std::string("-"));
  // Only curve_fwhm is tested before curve_peak is read, so the two must be set together. The same
  // holds for resolution and resolution_ev below.
  auto curve = [](const Polarisation& p) {
    return p.curve_fwhm ? Fmt("%.4g urad, peak %.4g", *p.curve_fwhm * 1e6, *p.curve_peak) : std::string("-");
  };
  Row(out, "curve FWHM sigma", curve(dyn.sigma));
  Row(out, "curve FWHM pi", curve(dyn.pi));
  // The shift and the corrected angle are plain numbers that cannot be empty, so angle_quantities
  // has to be checked before either is shown. The shift is in radians, the corrected angle in
  // degrees.
  Row(out, "refraction shift", dyn.angle_quantities ? Angle(dyn.refraction_shift) : std::string("-"));
  Row(out, "corrected angle", dyn.angle_quantities ? Fmt("%.6f degrees", dyn.corrected_angle) : std::string("-"));
  // Lengths are held in Angstrom and 1 um is 10000 Angstrom: 15000 prints as 1.5 um.
  auto len = [](const Polarisation& p) {
    return p.extinction_length ? Fmt("%.4g um", *p.extinction_length * 1e-4) : std::string("-");
  };
  Row(out, "extinction length", len(dyn.sigma) + " sigma, " + len(dyn.pi) + " pi" + kExtinctionMeaning);
  auto res_text = [](const Polarisation& p) {
    return p.resolution ? Fmt("%.3e (%.4g eV)", *p.resolution, *p.resolution_ev) : std::string("-");
  };
  Row(out, "dE/E sigma, pi", res_text(dyn.sigma) + ", " + res_text(dyn.pi));
}

void ReflexText(std::string& out, const CalcResult& res, const ReflexRow& row) {
  const ZytCall& c = res.call;
  out += "Reflection (" + HklText(row.hkl, c.symmetry, " ") + ")\n";
  // A failed row ends after its error, and this test comes before the amorphous one, so the error
  // is what shows when both apply.
  if (!row.ok) {
    Row(out, "not computed", row.error);
    return;
  }
  if (c.symmetry == kAmorphous) {
    Row(out, "-", "none: the material is amorphous");
    return;
  }
  const ReflexOut& r = row.out;
  const bool forbidden = IsForbidden(r, c.xr0);
  // Derived for forbidden reflections too, because the host's angle is printed for them; only the
  // dynamical rows further down are withheld.
  const auto dyn = DynamicalOf(res, row);
  Row(out, "Bragg angle", Fmt("%.6f degrees", r.qb));
  if (const auto host = HostAngle(r, dyn))
    Row(out, "Bragg angle (host)", Fmt("%.6f degrees, from d and the wavelength", *host));
  const auto d = DSpacing(c.lattice, row.hkl);
  Row(out, "d-spacing", d ? Fmt("%.6g Angstrom", *d) : std::string("-"));
  // A forbidden reflection gets an empty string, leaving the modulus alone on its line. The zero
  // test compares printed text because a phase such as -0.000004 is not zero yet rounds to
  // "-0.00000".
  auto phase = [&](float p) {
    if (forbidden)
      return std::string();
    std::string s = Fmt("  % .5f", PhaseOverPi(p));
    // A phase that rounds to zero prints as 0, never -0.
    if (s == "  -0.00000")
      s = "   0.00000";
    return s;
  };
  Row(out, "|xrh|, phase/pi", Sci(r.xrh) + phase(r.xrh_phase));
  Row(out, "|xih| dipole", Sci(r.xid) + phase(r.xid_phase));
  Row(out, "|xih| quadrupole", Sci(r.xiq) + phase(r.xiq_phase));
  if (!forbidden) {
    const auto ratio = XihOverXrh(r);
    Row(out, "|xih/xrh|", ratio ? Fmt("%.6g", *ratio) : std::string("-"));
  }
  if (!forbidden && dyn)
    DynamicalText(out, res, *dyn);
  for (const auto& n : ReflexNotes(forbidden, dyn))
    Row(out, "note", n);
}

// Opt's scale converts units while writing: one width in radians gives both the urad and the
// arcsec entry, and a length in Angstrom becomes um.
nlohmann::json PolarisationJson(const Polarisation& p) {
  return {{"darwin_width_urad", Opt(p.darwin_width, 1e6)},
          {"darwin_width_arcsec", Opt(p.darwin_width, kArcsec)},
          {"exit_width_urad", Opt(p.darwin_width_exit, 1e6)},
          {"curve_fwhm_urad", Opt(p.curve_fwhm, 1e6)},
          {"peak_reflectivity", Opt(p.curve_peak)},
          {"extinction_length_um", Opt(p.extinction_length, 1e-4)},
          {"resolution_dE_over_E", Opt(p.resolution)},
          {"resolution_dE_eV", Opt(p.resolution_ev)},
          {"note", p.note.empty() ? nlohmann::json(nullptr) : nlohmann::json(p.note)}};
}

// Every key is written whatever the outcome, with null or an empty list where there is no value,
// so a script need not test for its presence.
nlohmann::json ReflexJson(const CalcResult& res, const ReflexRow& row) {
  using nlohmann::json;
  const ZytCall& c = res.call;
  const Miller& m = row.hkl;
  const auto d = DSpacing(c.lattice, m);
  json j = {{"hkl", {m.h, m.k, m.l}}, {"d_spacing", d ? json(*d) : json(nullptr)}};
  // Stricter than row.ok: a row of an amorphous material may have succeeded, yet its structure
  // factors and dynamical values are not reported. Only bragg_angle and error below go by row.ok
  // alone.
  const bool ok = row.ok && c.symmetry != kAmorphous;
  const ReflexOut& r = row.out;
  const bool forbidden = ok && IsForbidden(r, c.xr0);
  // Computed for failed rows as well, but the result is used only after ok and forbidden have been
  // checked.
  const auto ratio = XihOverXrh(r);
  const auto dyn = ok ? DynamicalOf(res, row) : std::nullopt;
  // value and phase differ for a forbidden reflection: its moduli are still written, its phases
  // become null.
  auto value = [&](float v) { return ok ? FloatJson(v) : json(nullptr); };
  auto phase = [&](float p) { return ok && !forbidden ? FloatJson(PhaseOverPi(p)) : json(nullptr); };
  j["bragg_angle"] = row.ok ? FloatJson(r.qb) : json(nullptr);
  const auto host_angle = ok ? HostAngle(r, dyn) : std::nullopt;
  j["bragg_angle_host"] = host_angle ? json(*host_angle) : json(nullptr);
  j["xrh_mod"] = value(r.xrh);
  j["xrh_phase"] = phase(r.xrh_phase);
  j["xid_mod"] = value(r.xid);
  j["xid_phase"] = phase(r.xid_phase);
  j["xiq_mod"] = value(r.xiq);
  j["xiq_phase"] = phase(r.xiq_phase);
  j["xih_over_xrh"] = ok && !forbidden && ratio ? json(*ratio) : json(nullptr);
  j["forbidden"] = ok ? json(forbidden) : json(nullptr);
  j["asymmetry_factor"] = dyn ? json(dyn->b) : json(nullptr);
  // Set to null first so that the three keys exist even when the block below is skipped.
  j["refraction_shift_urad"] = nullptr;
  j["refraction_shift_arcsec"] = nullptr;
  j["corrected_bragg_angle"] = nullptr;
  if (dyn && !forbidden && dyn->angle_quantities) {
    const Dynamical& y = *dyn;
    j["refraction_shift_urad"] = y.refraction_shift * 1e6;
    j["refraction_shift_arcsec"] = y.refraction_shift * kArcsec;
    j["corrected_bragg_angle"] = y.corrected_angle;
  }
  // Without a derivation an empty Polarisation is passed, which keeps the nested keys in the
  // document.
  j["sigma"] = PolarisationJson(dyn ? dyn->sigma : Polarisation{});
  j["pi"] = PolarisationJson(dyn ? dyn->pi : Polarisation{});
  j["notes"] = ok ? ReflexNotes(forbidden, dyn) : std::vector<std::string>{};
  j["error"] = row.ok ? json(nullptr) : json(row.error);
  j["ierr"] = row.ierr;
  j["lambda_over_2d"] = row.lambda_over_2d ? json(*row.lambda_over_2d) : json(nullptr);
  j["messages"] = row.messages;
  return j;
}

}  // namespace

std::string FloatText(float v) {
  // Without a precision argument to_chars picks the shortest digits that identify the float, so
  // 0.1f gives "0.1". It writes no terminator, hence the string is built from the range up to p.
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc())
    return "nan";
  return std::string(buf, p);
}

double FloatValue(float v) {
  if (!std::isfinite(v))
    return v;
  // Via the float's shortest text: 1.5127e-05, not 1.5127000427246094e-05.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  // The plain widening is the fallback, kept if the float cannot be written as text.
  double d = v;
  if (ec == std::errc())
    std::from_chars(buf, end, d);
  return d;
}

nlohmann::json FloatJson(float v) {
  // Tested here because FloatValue hands NaN and infinity back unchanged.
  if (!std::isfinite(v))
    return nullptr;
  return FloatValue(v);
}

std::string HklText(const Miller& m, int symmetry, const char* sep) {
  std::string s = std::to_string(m.h) + sep + std::to_string(m.k) + sep;
  // The redundant third index is rebuilt from the other two: h=1, k=0, l=0 with a blank separator
  // reads "1 0 -1 0".
  if (symmetry == kHexagonal)
    s += std::to_string(-(m.h + m.k)) + sep;
  return s + std::to_string(m.l);
}

std::string ReportText(const CalcResult& res) {
  std::string out;
  const ZytCall& c = res.call;
  const ZeroOrder z = DeriveZeroOrder(c);
  const std::string line = GetText(c.line);
  const bool amorphous = c.symmetry == kAmorphous;

  out += "Material\n";
  Row(out, "code", GetText(c.code));
  // A symmetry code without a name is shown as the bare number, otherwise as the name with the
  // number in parentheses.
  Row(out, "symmetry",
      SymmetryName(c.symmetry).empty() ? std::to_string(c.symmetry)
                                       : SymmetryName(c.symmetry) + " (" + std::to_string(c.symmetry) + ")");
  if (!CrystalSystem(c.symmetry).empty())
    Row(out, "crystal system", CrystalSystem(c.symmetry));
  std::string comp;
  // The second bound keeps the index below kMaxComp whatever count the call carries.
  for (int i = 0; i < c.ncomp && i < kMaxComp; ++i) {
    if (!comp.empty())
      comp += ", ";
    comp += ElemName(c, i) + " x" + std::to_string(c.atoms[static_cast<std::size_t>(i)]);
    float q = c.occup[static_cast<std::size_t>(i)];
    // An occupation of exactly 1 is the ordinary case and is not printed.
    if (q != 1.0f)
      comp += " (occupation " + FloatText(q) + ")";
  }
  Row(out, amorphous ? "formula unit" : "atoms per cell", comp.empty() ? "-" : comp);
  if (!amorphous) {
    Row(out, "lattice a, b, c", Fmt("%.6g  %.6g  %.6g Angstrom", c.lattice[0], c.lattice[1], c.lattice[2]));
    Row(out, "alpha, beta, gamma", Fmt("%.6g  %.6g  %.6g degrees", c.lattice[3], c.lattice[4], c.lattice[5]));
  }
  Row(out, "density", Fmt("%.6g g/cm^3", c.rho));
  if (c.poisson != 0)
    Row(out, "Poisson ratio", Fmt("%.6g", c.poisson));

  out += "X-rays\n";
  Row(out, "wavelength", Fmt("%.7g Angstrom", c.wave) + (line.empty() ? "" : " (" + line + ")"));
  // An energy the user gave is echoed as given, not as the float it became.
  Row(out, "energy", res.host.energy ? Fmt("%.15g keV", *res.host.energy) : Fmt("%.6g keV", res.energy));
  if (c.edge_e > 0)
    // With the digits of the atom table: the shortest text of its float.
    Row(out, "nearest edge", FloatText(c.edge_e) + " keV (" + GetText(c.edge_elem) + ")");

  out += "Zero order\n";
  Row(out, "xr0", Sci(c.xr0));
  Row(out, "xi0", Sci(c.xi0));
  Row(out, "delta = -xr0/2", Sci(z.delta));
  Row(out, "beta = xi0/2", Sci(z.beta));
  // The angle is in radians: 0.00785 prints as 7.85 mrad (0.449772 degrees).
  Row(out, "critical angle",
      z.critical_angle ? Fmt("%.6g mrad (%.6g degrees)", *z.critical_angle * 1e3, *z.critical_angle * kDeg)
                       : std::string("-"));
  Row(out, "photoabsorption length",
      z.absorption_length ? Fmt("%.6g um", *z.absorption_length * 1e-4) : std::string("-"));
  // A separate figure from the photoabsorption length above: it comes from MaterialAttenuation and
  // includes scattering, and may be absent while the other is present.
  const auto att = Attenuation(res);
  Row(out, "attenuation length",
      att ? Fmt("%.6g um", att->length_um) + Fmt(" (with Rayleigh and Compton scattering; %.6g cm^2/g)", att->mass.Total())
          : std::string("-"));

  for (const ReflexRow& row : res.rows)
    ReflexText(out, res, row);
  return out;
}

nlohmann::json ReportJson(const CalcResult& res) {
  using nlohmann::json;
  const ZytCall& c = res.call;
  const ZeroOrder z = DeriveZeroOrder(c);
  // Created as an array so that a material without components gives [] and not null.
  json comps = json::array();
  for (int i = 0; i < c.ncomp && i < kMaxComp; ++i) {
    const auto k = static_cast<std::size_t>(i);
    comps.push_back({{"element", ElemName(c, i)}, {"atoms", c.atoms[k]}, {"occupation", FloatJson(c.occup[k])}});
  }
  json lattice = json::array();
  for (float v : c.lattice)
    lattice.push_back(FloatJson(v));
  // The library's floats go through FloatJson to keep their short decimal form; writing one
  // directly would widen it and show digits it never had.
  json j = {
      {"code", GetText(c.code)},
      {"symmetry", c.symmetry},
      {"symmetry_name", SymmetryName(c.symmetry)},
      {"crystal_system", CrystalSystem(c.symmetry)},
      {"components", comps},
      {"lattice", lattice},
      {"density", FloatJson(c.rho)},
      {"poisson", FloatJson(c.poisson)},
      {"line", GetText(c.line)},
      {"wavelength", FloatJson(c.wave)},
      {"energy", res.energy},
      {"edge_energy", FloatJson(c.edge_e)},
      {"edge_element", GetText(c.edge_elem)},
      {"mode", c.mode},
      {"xr0", FloatJson(c.xr0)},
      {"xi0", FloatJson(c.xi0)},
      {"delta", z.delta},
      {"beta", z.beta},
      {"critical_angle_rad", z.critical_angle ? json(*z.critical_angle) : json(nullptr)},
      {"photoabsorption_length_um", z.absorption_length ? json(*z.absorption_length * 1e-4) : json(nullptr)},
      {"asymmetry_angle", res.host.asym},
  };
  const auto att = Attenuation(res);
  // The length needs its own finite test, since a present attenuation result may still hold an
  // infinite length.
  j["attenuation_length_um"] = att && std::isfinite(att->length_um) ? json(att->length_um) : json(nullptr);
  j["mass_attenuation_cm2_g"] = att ? json(att->mass.Total()) : json(nullptr);
  json refl = json::array();
  for (const ReflexRow& row : res.rows)
    refl.push_back(ReflexJson(res, row));
  j["reflections"] = refl;
  j["messages"] = res.messages;
  j["warnings"] = res.warnings;
  j["notes"] = res.notes;
  return j;
}

nlohmann::json ResultJson(const CalcResult& res, bool strict) {
  // Here reason is added only when there is text, unlike the full report, where an absent value is
  // a null under its key.
  if (!res.MaterialOk()) {
    nlohmann::json j = {{"version", ZYT_VERSION_STRING}, {"ierr", res.call.ierr}, {"messages", res.messages}};
    if (!res.reason.empty())
      j["reason"] = res.reason;
    j["notes"] = res.notes;
    return j;
  }
  nlohmann::json j = ReportJson(res);
  // The request's overall code, for which strict is handed on to Code; the codes inside the
  // reflections stay as they are.
  j["ierr"] = res.Code(strict);
  j["version"] = ZYT_VERSION_STRING;
  return j;
}

}  // namespace zytcli
