// Total X-ray attenuation of a material: photoabsorption, Rayleigh
// (coherent) and Compton (incoherent) scattering, from the per-element
// tables of attenuation.json (Elam, Ravel and Sieber, as xraydb ships them).
// The libraries compute photoabsorption only; beams lose photons to all
// three.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zytcli {

// One cross-section in log-log: ln(E/eV), ln(sigma/(cm^2/g)) and the second
// derivatives of its cubic spline. An energy given twice is an edge.
struct LogSpline {
  std::vector<double> x, y, y2;
};

struct ElementAttenuation {
  std::string symbol;
  int z = 0;
  double mass = 0;                      // g/mol
  std::map<std::string, double> edges;  // K, L1 ... M5 in keV
  LogSpline photo, coherent, incoherent;
};

struct AttenuationTable {
  std::vector<ElementAttenuation> elements;  // by Z
  const ElementAttenuation* Find(std::string_view symbol) const;
};

// Mass attenuation coefficients in cm^2/g, each part named.
struct MassAttenuation {
  double photo = 0, coherent = 0, incoherent = 0;
  double Total() const { return photo + coherent + incoherent; }
};

// The spline at `kev`, evaluated as xraydb's elam_spline does (clamped to
// the table, the edge's two points straddled), in cm^2/g.
double CrossSection(const LogSpline& s, double kev);
MassAttenuation ElementMassAttenuation(const ElementAttenuation& e, double kev);

// A material's composition as the library reports it: element and number
// of atoms (positions times occupancy) per component.
struct CompositionPart {
  std::string element;
  double count = 0;
};

// The elements' coefficients weighted by mass fraction. Empty, with `error`
// set, when an element is not in the table or the composition is empty.
std::optional<MassAttenuation> MixtureMassAttenuation(const AttenuationTable& t,
                                                      const std::vector<CompositionPart>& parts, double kev,
                                                      std::string& error);

// The absorption edges of the composition's elements within [lo, hi] keV,
// sorted by energy.
struct EdgeMark {
  std::string element, edge;
  double energy = 0;  // keV
};
std::vector<EdgeMark> EdgesInRange(const AttenuationTable& t, const std::vector<CompositionPart>& parts,
                                   double lo, double hi);

// Reads attenuation.json; throws std::runtime_error saying what is wrong
// with the file.
AttenuationTable ReadAttenuationTable(const std::string& path);

// The table the hosts use: attenuation.json in the database directory in
// use, else in the shipped one; read once. Null, with `error` set, when
// neither holds a readable one.
const AttenuationTable* HostAttenuationTable(std::string& error);

}  // namespace zytcli
