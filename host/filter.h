// Transmission of a stack of filters and windows against energy, from the
// total attenuation (photoabsorption, Rayleigh and Compton scattering),
// with the absorption edges in range marked.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "optics_material.h"

namespace zytcli {

struct FilterLayer {
  MaterialChoice material;
  double thickness_um = 0;
};

struct FilterRequest {
  std::vector<FilterLayer> filters;
  std::optional<double> energy;    // one energy, keV
  std::optional<double> from, to;  // else a curve, keV
  int points = 0;                  // 0: the default
};

struct FilterOut {
  FilterLayer layer;
  MaterialAlong material;
  std::vector<MassAttenuation> mass_attenuation;  // cm^2/g per energy
  std::vector<double> transmission;
};

struct FilterResult {
  bool single = false;  // one energy asked
  std::vector<double> energies;
  std::vector<FilterOut> filters;
  std::vector<double> transmission;  // of the whole stack
  std::vector<EdgeMark> edges;
  std::vector<std::string> warnings;
  std::optional<MaterialFailure> failure;
  std::string table_error;  // the attenuation table could not be read
};

// Throws OpticsInputError for a request the hosts refuse.
FilterResult ComputeFilter(const FilterRequest& req, int max_points);

nlohmann::json FilterJson(const FilterResult& r);
std::string FilterReport(const FilterResult& r);
std::string FilterCsv(const FilterResult& r);

// The total attenuation of one material at one energy, for the calc
// report: attenuation length in micrometres and the mass attenuation
// coefficient; empty, with `error`, when the table lacks an element.
struct TotalAttenuation {
  double length_um = 0;
  MassAttenuation mass;
};
std::optional<TotalAttenuation> MaterialAttenuation(const std::vector<CompositionPart>& composition,
                                                    double density, double kev, std::string& error);

}  // namespace zytcli
