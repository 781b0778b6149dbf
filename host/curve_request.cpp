/*
 * Computes a material with one reflection through ComputeRequest, then passes its susceptibilities
 * and the crystal's cut to ComputeCurve. The checks between run in order, each relying on those
 * before it, and the first that fails ends the work with a reason. The remaining functions
 * translate the choices to and from their names.
 */
#include "curve_request.h"

#include "derived.h"
#include "dynamical.h"
#include "energy.h"
#include "symmetry.h"

namespace zytcli {

CurveResult ComputeCurveRequest(const ZytCall& request, const HostInputs& host, const CurveInputs& in) {
  CurveResult res;
  HostInputs h = host;
  h.asym = 0;  // the curve checks its own geometry, Laue included
  res.calc = ComputeRequest(request, h);
  // ComputeRequest ran with 0, so the angle asked for is put back afterwards for whoever reads the
  // result.
  res.calc.host.asym = in.asym;
  // The reason stays empty here; Ok() is still false because it tests the material too.
  if (!res.calc.MaterialOk())
    return res;
  const ZytCall& c = res.calc.call;
  // The size check also guards the access to rows[0] below.
  if (c.symmetry == kAmorphous || res.calc.rows.size() != 1) {
    res.reason = "a rocking curve needs a crystal and one reflection";
    return res;
  }
  const ReflexRow& row = res.calc.rows[0];
  if (!row.ok) {
    res.reason = row.error;
    return res;
  }
  // The row of a forbidden reflection can be ok, so it needs a refusal of its own.
  if (IsForbidden(row.out, c.xr0)) {
    res.reason = kForbiddenText;
    return res;
  }
  const auto d = DSpacing(c.lattice, row.hkl);
  if (!d) {
    res.reason = "the cell gives no d-spacing for this reflection";
    return res;
  }
  res.d = *d;
  // The host's double-precision wavelength: the library's is a 32-bit float
  // and its Bragg angle is rounded to 90 degrees near backscattering.
  res.wave = host.energy ? WaveFromEnergy(*host.energy) : double(c.wave);
  const auto theta = BraggAngle(res.wave, res.d);
  // Bragg's law needs wave / (2 d) to be at most 1: with d = 2 and a wavelength of 5 it is 1.25,
  // and no angle exists.
  if (!theta) {
    res.reason = "does not exist at this wavelength";
    return res;
  }
  ReflexChi chi;
  chi.xr0 = c.xr0;
  chi.xi0 = c.xi0;
  chi.xrh = row.out.xrh;
  chi.xrh_phase = row.out.xrh_phase;
  chi.xid = row.out.xid;
  chi.xid_phase = row.out.xid_phase;
  chi.xiq = row.out.xiq;
  chi.xiq_phase = row.out.xiq_phase;
  CrystalCut cut;
  cut.wave = res.wave;
  cut.energy_kev = res.calc.energy;
  cut.d = res.d;
  cut.geometry = in.geometry;
  cut.asym_deg = in.asym;
  cut.thickness_um = in.thickness_um;
  res.curve = ComputeCurve(ChiFromLibrary(chi, *theta), cut, in.scan);
  // An empty error leaves the reason empty, which is what makes Ok() true.
  res.reason = res.curve.error;
  return res;
}

const char* GeometryName(Geometry g) { return g == Geometry::laue ? "laue" : "bragg"; }

const char* PolarisationName(BeamPolarisation p) {
  switch (p) {
    case BeamPolarisation::pi:
      return "pi";
    case BeamPolarisation::unpolarised:
      return "unpolarised";
    default:
      return "sigma";
  }
}

const char* DispersionName(bool exact) { return exact ? "exact" : "first-order"; }

std::optional<Geometry> GeometryFromName(const std::string& s) {
  if (s == "bragg")
    return Geometry::bragg;
  if (s == "laue")
    return Geometry::laue;
  return std::nullopt;
}

// Takes both spellings, while PolarisationName gives back "unpolarised" only. Case matters:
// "Sigma" yields nullopt.
std::optional<BeamPolarisation> PolarisationFromName(const std::string& s) {
  if (s == "sigma")
    return BeamPolarisation::sigma;
  if (s == "pi")
    return BeamPolarisation::pi;
  if (s == "unpolarised" || s == "unpolarized")
    return BeamPolarisation::unpolarised;
  return std::nullopt;
}

std::optional<ScanAxis> ScanAxisFromName(const std::string& s) {
  if (s == "angle")
    return ScanAxis::angle;
  if (s == "energy")
    return ScanAxis::energy;
  return std::nullopt;
}

std::optional<Dispersion> DispersionFromName(const std::string& s) {
  if (s == "auto")
    return Dispersion::automatic;
  if (s == "first-order")
    return Dispersion::first_order;
  if (s == "exact")
    return Dispersion::exact;
  return std::nullopt;
}

}  // namespace zytcli
