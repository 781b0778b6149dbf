/*
 * Turns a CurveResult and the CurveInputs it was computed from into text, JSON or CSV. The scan
 * axis in the inputs decides whether offsets and widths are labelled eV or urad, so both arguments
 * must come from the same run. Only the JSON form carries the reason of a failure.
 */
#include "curve_output.h"

#include <cmath>
#include <numbers>

#include "report.h"
#include "zyt.h"

namespace zytcli {

namespace {

// One microradian is 648000 / pi * 1e-6 = 0.206265 arcseconds, so a width of 10 urad prints as
// 2.06265 arcsec.
constexpr double kArcsecPerUrad = 180 * 3600 / std::numbers::pi * 1e-6;

bool Energy(const CurveInputs& in) { return in.scan.axis == ScanAxis::energy; }

// JSON has no number for NaN or infinity, so these become null just like a missing figure.
nlohmann::json Opt(const std::optional<double>& v) {
  return v && std::isfinite(*v) ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// Why the quartic was solved, for the report.
std::string DispersionNote(const Curve& c, const CurveInputs& in) {
  if (!c.exact)
    return "first-order";
  if (in.scan.dispersion == Dispersion::exact)
    return "exact (quartic, as asked)";
  // By elimination: the curve is exact although the inputs did not ask for it.
  return "exact (quartic: a glancing angle is below 20 critical angles)";
}

}  // namespace

std::string CurveText(const CurveResult& res, const CurveInputs& in) {
  const ZytCall& c = res.calc.call;
  const Curve& k = res.curve;
  const Miller& m = res.calc.rows.at(0).hkl;
  const char* unit = Energy(in) ? "eV" : "urad";
  std::string out = "Rocking curve of " + GetText(c.code) + " (" + HklText(m, c.symmetry, " ") + ")\n";
  Row(out, "energy", Fmt("%.9g keV (wavelength %.9g Angstrom)", res.calc.energy, res.wave));
  Row(out, "Bragg angle", Fmt("%.6f deg (d = %.7g Angstrom)", k.bragg_angle_deg, res.d));
  Row(out, "geometry",
      std::string(in.geometry == Geometry::laue ? "Laue" : "Bragg") +
          (in.thickness_um ? Fmt(", plate of %.6g um", *in.thickness_um) : std::string(", semi-infinite")));
  Row(out, "asymmetry angle", Fmt("%.6g deg (b = %.6g)", in.asym, k.b));
  Row(out, "polarisation", PolarisationName(in.scan.polarisation));
  Row(out, "dispersion", DispersionNote(k, in));
  const CurveFigures& f = k.figures;
  Row(out, "peak reflectivity", Fmt("%.6g", f.peak_reflectivity));
  // Arcseconds suit an angle scan only. A missing width still gets its line, with the reason,
  // while the two figures below are simply left out.
  if (f.fwhm && !Energy(in))
    Row(out, "FWHM", Fmt("%.6g urad (%.6g arcsec)", *f.fwhm, *f.fwhm * kArcsecPerUrad));
  else if (f.fwhm)
    Row(out, "FWHM", Fmt("%.6g eV", *f.fwhm));
  else
    Row(out, "FWHM", "- (the curve does not fall to half within the range)");
  if (f.integrated_reflectivity)
    Row(out, "integrated R", Fmt("%.6g %s", *f.integrated_reflectivity, unit));
  if (f.centre_offset)
    Row(out, "centre offset", Fmt("%.6g %s (midpoint of the half-maximum points)", *f.centre_offset, unit));
  // front() and back() are undefined on an empty vector, so a curve without points gets no such
  // line.
  if (!k.offset.empty())
    Row(out, "points",
        Fmt("%zu from %.6g to %.6g %s%s (--csv or --json for the curve)", k.offset.size(), k.offset.front(),
            k.offset.back(), unit, k.auto_range ? ", automatic range" : ""));
  return out;
}

nlohmann::json CurveJson(const CurveResult& res, const CurveInputs& in) {
  using nlohmann::json;
  const ZytCall& c = res.calc.call;
  // Stands before the row is read, since a failed material goes to ResultJson as a whole.
  if (!res.calc.MaterialOk())
    return ResultJson(res.calc);
  json j = {{"version", ZYT_VERSION_STRING}};
  const ReflexRow& row = res.calc.rows.at(0);
  j["code"] = GetText(c.code);
  j["hkl"] = {row.hkl.h, row.hkl.k, row.hkl.l};
  j["energy"] = res.calc.energy;
  j["wavelength"] = res.wave;
  j["geometry"] = GeometryName(in.geometry);
  j["asymmetry_angle"] = in.asym;
  j["thickness_um"] = in.thickness_um ? json(*in.thickness_um) : json(nullptr);
  j["polarisation"] = PolarisationName(in.scan.polarisation);
  j["warnings"] = res.calc.warnings;
  j["messages"] = res.calc.messages;
  if (!res.Ok()) {
    // A reflection can be computed and still give no curve, such as a forbidden one. Its row then
    // holds no error code, and 1 keeps ierr nonzero.
    j["ierr"] = row.ierr != 0 ? row.ierr : 1;
    j["error"] = res.reason;
    return j;
  }
  const Curve& k = res.curve;
  const bool energy = Energy(in);
  j["ierr"] = 0;
  j["error"] = nullptr;
  j["d_spacing"] = res.d;
  j["bragg_angle"] = k.bragg_angle_deg;
  j["asymmetry_factor"] = k.b;
  j["dispersion"] = k.exact ? "exact" : "first-order";
  j["peak_reflectivity"] = k.figures.peak_reflectivity;
  // The unit is part of the key: an energy scan gives fwhm_ev, an angle scan fwhm_urad.
  const char* sfx = energy ? "_ev" : "_urad";
  j[std::string("fwhm") + sfx] = Opt(k.figures.fwhm);
  j[std::string("integrated_reflectivity") + sfx] = Opt(k.figures.integrated_reflectivity);
  j[std::string("centre_offset") + sfx] = Opt(k.figures.centre_offset);
  j[energy ? "energy_ev" : "angle_urad"] = k.offset;
  j["reflectivity"] = k.reflectivity;
  j["transmission"] = k.transmission;
  return j;
}

std::string CurveCsv(const CurveResult& res, const CurveInputs& in) {
  const Curve& k = res.curve;
  std::string out = Energy(in) ? "energy_ev" : "angle_urad";
  out += ",reflectivity,transmission\n";
  // The three vectors run in parallel, one entry per point; an empty curve leaves just the header.
  for (std::size_t i = 0; i < k.offset.size(); ++i)
    out += Fmt("%.10g,%.10g,%.10g\n", k.offset[i], k.reflectivity[i], k.transmission[i]);
  return out;
}

}  // namespace zytcli
