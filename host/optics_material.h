// The materials of mirrors, multilayers and filters: a code of coord.zyt,
// an element or a formula with a density, as `zyt calc --code ... --rho`
// takes it, computed by the library at the energies of a curve.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "attenuation.h"
#include "reflectivity.h"

namespace zytcli {

// A request the hosts refuse before computing (a bad number, an empty
// stack): a usage error for the program, HTTP 400 for the server.
struct OpticsInputError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

struct MaterialChoice {
  std::string code;
  double rho = 0;  // g/cm^3; 0 takes the database's
};

// One material along a curve.
struct MaterialAlong {
  MaterialChoice choice;
  double density = 0;  // g/cm^3 as the library used it
  std::vector<CompositionPart> composition;
  std::vector<OpticalConstants> constants;  // per energy
  std::vector<double> photoabsorption_length_um;  // per energy; 0 when xi0 is 0
};

// A failure of the library, with its message lines.
struct MaterialFailure {
  std::string what;  // "layer 2 (Pt)"
  int ierr = 0;
  std::vector<std::string> messages;
  std::string reason;  // when not a material's, e.g. an unknown line
  std::string Reason() const;
};

// The JSON of a refused mirror or filter: version, ierr, the library's
// message lines and the plain reason.
nlohmann::json OpticsErrorJson(int ierr, const std::vector<std::string>& messages, const std::string& error);

// Computes the material at each energy (keV): the first with a new
// material, the others with the same material at a new wavelength. Empty,
// with `failure` filled, when the library refuses it at any energy.
std::optional<MaterialAlong> ComputeMaterial(const MaterialChoice& choice, const std::vector<double>& energies,
                                             const std::string& what, MaterialFailure& failure);

// The energy of an X-ray line of wave.zyt, in keV; empty, with `failure`
// filled, when the library does not know the line.
std::optional<double> LineEnergy(const std::string& line, MaterialFailure& failure);

// The composition of the material a request computed: element and atoms
// (positions times occupancy) per component.
struct ZytCall;
std::vector<CompositionPart> Composition(const ZytCall& c);

// Checks of request values, with the message the hosts print.
void CheckEnergy(double kev, const char* what);
void CheckFinite(double v, double lo, double hi, const char* what);
void CheckCode(const MaterialChoice& m, const std::string& what);

// `points` energies from `from` to `to` keV, evenly spaced.
std::vector<double> Spaced(double from, double to, int points);

// The band warning of a curve from `lo` to `hi` keV, or nothing.
std::optional<std::string> CurveBandWarning(double lo, double hi);

}  // namespace zytcli
