// A rocking curve as the hosts ask for it: a material, one reflection and a
// wavelength, computed by the library, then the curve of dynamical theory
// from its susceptibilities.
#pragma once
#include <optional>
#include <string>

#include "calc_request.h"
#include "rocking_curve.h"
#include "zyt_call.h"

namespace zytcli {

struct CurveInputs {
  Geometry geometry = Geometry::bragg;
  double asym = 0;                     // degrees
  std::optional<double> thickness_um;  // none: semi-infinite
  ScanSpec scan;
};

struct CurveResult {
  CalcResult calc;      // the material and its one reflection
  std::string reason;   // why there is no curve, when there is none
  double wave = 0;      // Angstrom, double precision
  double d = 0;         // Angstrom
  Curve curve;
  bool Ok() const { return calc.MaterialOk() && reason.empty(); }
};

// The request must name exactly one reflection (checked by the caller's
// inputs). Several library calls, like ComputeRequest.
CurveResult ComputeCurveRequest(const ZytCall& request, const HostInputs& host, const CurveInputs& in);

// The names of the choices, as options and JSON take and give them.
const char* GeometryName(Geometry g);
const char* PolarisationName(BeamPolarisation p);
const char* DispersionName(bool exact);
std::optional<Geometry> GeometryFromName(const std::string& s);
std::optional<BeamPolarisation> PolarisationFromName(const std::string& s);
std::optional<ScanAxis> ScanAxisFromName(const std::string& s);
std::optional<Dispersion> DispersionFromName(const std::string& s);

}  // namespace zytcli
