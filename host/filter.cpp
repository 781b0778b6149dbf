/*
 * Computes how much of a beam passes a stack of filters, at one energy or along a curve, and
 * writes the result as JSON, a text report or CSV. ComputeFilter checks the request, fixes the
 * energies, computes each material and multiplies the filters' transmissions into that of the
 * stack. The per-energy vectors share one index with FilterResult::energies, and the writers rely
 * on that. Bad input is thrown, while a missing table or a material that did not compute is
 * recorded in the result, to be looked at before the numbers are used.
 */
#include "filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "energy.h"
#include "zyt.h"

namespace zytcli {

namespace {

using nlohmann::json;

constexpr double kMaxThicknessUm = 1e6;  // 1 m
// Each filter is computed at every energy of a curve.
constexpr std::size_t kMaxFilters = 20;
constexpr int kDefaultPoints = 361;
constexpr double kDefaultFromKeV = 4, kDefaultToKeV = 40;

std::string G(double v, int digits = 6) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// 1 / (mu/rho * rho) in micrometres; infinite for a material that does not
// attenuate.
double LengthUm(double mass_cm2_g, double density) {
  // 1e4 turns centimetres into micrometres: 10 cm^2/g at 2.7 g/cm^3 gives 27 per cm, a length of
  // 370 um.
  const double mu = mass_cm2_g * density;  // 1/cm
  return mu > 0 ? 1e4 / mu : HUGE_VAL;
}

// JSON has no infinity or NaN, so an infinite length is written as null.
json Number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

}  // namespace

// Gives the attenuation length and its parts for a material already known by composition and
// density. Empty when there is no table or the mixture cannot be evaluated, with `error` passed to
// both calls for the reason.
std::optional<TotalAttenuation> MaterialAttenuation(const std::vector<CompositionPart>& composition,
                                                    double density, double kev, std::string& error) {
  const AttenuationTable* t = HostAttenuationTable(error);
  if (!t)
    return std::nullopt;
  auto m = MixtureMassAttenuation(*t, composition, kev, error);
  if (!m)
    return std::nullopt;
  return TotalAttenuation{LengthUm(m->Total(), density), *m};
}

FilterResult ComputeFilter(const FilterRequest& req, int max_points) {
  if (req.filters.empty())
    throw OpticsInputError("no filter given");
  if (req.filters.size() > kMaxFilters)
    throw OpticsInputError("at most " + std::to_string(kMaxFilters) + " filters");
  // All filters are checked before any is computed; messages count them from 1.
  for (std::size_t i = 0; i < req.filters.size(); ++i) {
    const std::string what = "filter " + std::to_string(i + 1);
    CheckCode(req.filters[i].material, what);
    CheckFinite(req.filters[i].thickness_um, 0, kMaxThicknessUm, (what + ": thickness (um)").c_str());
  }
  // Zero passes and means that the default number is used below.
  if (req.points < 0 || req.points > max_points)
    throw OpticsInputError("points: at most " + std::to_string(max_points));
  FilterResult r;
  if (req.energy && (req.from || req.to))
    throw OpticsInputError("give one energy or a range, not both");
  if (req.energy) {
    CheckEnergy(*req.energy, "energy");
    r.single = true;
    r.energies = {*req.energy};
  } else {
    // Each end has its own default: `from` 10 alone gives the range 10 to 40 keV.
    const double from = req.from.value_or(kDefaultFromKeV), to = req.to.value_or(kDefaultToKeV);
    CheckEnergy(from, "from");
    CheckEnergy(to, "to");
    // The default is cut to max_points, so a host with a lower limit does not exceed it by a
    // request that names no number.
    r.energies = Spaced(from, to, req.points ? req.points : std::min(kDefaultPoints, max_points));
  }
  // Taken from the energies themselves, so the ends are right even when `from` is above `to`.
  const double lo = *std::min_element(r.energies.begin(), r.energies.end());
  const double hi = *std::max_element(r.energies.begin(), r.energies.end());
  if (auto w = CurveBandWarning(lo, hi))
    r.warnings.push_back(*w);

  // Without a table the result goes back with its energies and warnings only; `transmission` and
  // `filters` are still empty.
  const AttenuationTable* table = HostAttenuationTable(r.table_error);
  if (!table)
    return r;
  // Starts at 1 because each filter multiplies its own factor in.
  r.transmission.assign(r.energies.size(), 1.0);
  std::vector<CompositionPart> all;
  for (std::size_t i = 0; i < req.filters.size(); ++i) {
    const auto& f = req.filters[i];
    MaterialFailure failure;
    // One call covers all energies of this filter. On failure the result keeps the filters done so
    // far, and r.transmission is then the product of those alone.
    auto m = ComputeMaterial(f.material, r.energies,
                             "filter " + std::to_string(i + 1) + " (" + f.material.code + ")", failure);
    if (!m) {
      r.failure = failure;
      return r;
    }
    FilterOut out{f, std::move(*m), {}, {}};
    for (std::size_t e = 0; e < r.energies.size(); ++e) {
      std::string error;
      auto mass = MixtureMassAttenuation(*table, out.material.composition, r.energies[e], error);
      if (!mass) {
        r.table_error = "filter " + std::to_string(i + 1) + " (" + f.material.code + "): " + error;
        return r;
      }
      // Exponential attenuation, with 1e-4 turning um into cm: 10 cm^2/g, 2.7 g/cm^3 and 100 um
      // give exp(-0.27) = 0.763, and two such filters 0.583.
      const double t = std::exp(-mass->Total() * out.material.density * f.thickness_um * 1e-4);
      out.mass_attenuation.push_back(*mass);
      out.transmission.push_back(t);
      r.transmission[e] *= t;
    }
    // Has to come before `out` is moved from on the next line.
    all.insert(all.end(), out.material.composition.begin(), out.material.composition.end());
    r.filters.push_back(std::move(out));
  }
  r.edges = EdgesInRange(*table, all, lo, hi);
  return r;
}

// The two failures are answered first, since the vectors indexed below may be empty or partly
// filled in such a result.
json FilterJson(const FilterResult& r) {
  if (r.failure)
    return OpticsErrorJson(r.failure->ierr, r.failure->messages, r.failure->Reason());
  if (!r.table_error.empty())
    return OpticsErrorJson(1, {}, r.table_error);
  json j;
  j["version"] = ZYT_VERSION_STRING;
  j["ierr"] = 0;
  j["messages"] = json::array();
  j["warnings"] = r.warnings;
  // One energy: numbers; a curve: arrays along energy_kev.
  auto along = [&](auto get) {
    // `get` maps an energy index to a value; the same lambdas thus serve both shapes of the
    // answer.
    if (r.single)
      return Number(get(0));
    json a = json::array();
    for (std::size_t e = 0; e < r.energies.size(); ++e)
      a.push_back(Number(get(e)));
    return a;
  };
  j["energy_kev"] = r.single ? json(r.energies[0]) : json(r.energies);
  j["transmission"] = along([&](std::size_t e) { return r.transmission[e]; });
  json filters = json::array();
  for (const auto& f : r.filters) {
    const double rho = f.material.density;
    filters.push_back({
        {"code", f.layer.material.code},
        {"thickness_um", f.layer.thickness_um},
        {"density", rho},
        {"transmission", along([&](std::size_t e) { return f.transmission[e]; })},
        {"attenuation_length_um", along([&](std::size_t e) { return LengthUm(f.mass_attenuation[e].Total(), rho); })},
        {"photoabsorption_length_um", along([&](std::size_t e) {
           // A length that is not positive is shown as infinite, which Number then writes as null.
           const double l = f.material.photoabsorption_length_um[e];
           return l > 0 ? l : HUGE_VAL;
         })},
        {"mass_attenuation_cm2_g", along([&](std::size_t e) { return f.mass_attenuation[e].Total(); })},
        {"photo_cm2_g", along([&](std::size_t e) { return f.mass_attenuation[e].photo; })},
        {"coherent_cm2_g", along([&](std::size_t e) { return f.mass_attenuation[e].coherent; })},
        {"incoherent_cm2_g", along([&](std::size_t e) { return f.mass_attenuation[e].incoherent; })},
    });
  }
  j["filters"] = filters;
  json edges = json::array();
  for (const auto& e : r.edges)
    edges.push_back({{"element", e.element}, {"edge", e.edge}, {"energy_kev", e.energy}});
  j["edges"] = edges;
  return j;
}

// Expects a completed result: neither `failure` nor `table_error` is looked at here, and a single
// energy reads the first element of each vector.
std::string FilterReport(const FilterResult& r) {
  std::ostringstream o;
  if (r.single) {
    o << "energy: " << G(r.energies[0]) << " keV\n";
    for (std::size_t i = 0; i < r.filters.size(); ++i) {
      const auto& f = r.filters[i];
      const MassAttenuation& m = f.mass_attenuation[0];
      const double l = f.material.photoabsorption_length_um[0];
      o << "filter " << i + 1 << ": " << f.layer.material.code << ", " << G(f.layer.thickness_um) << " um, density "
        << G(f.material.density) << " g/cm^3\n"
        << "  mass attenuation  " << G(m.Total()) << " cm^2/g (photoabsorption " << G(m.photo) << ", Rayleigh "
        << G(m.coherent) << ", Compton " << G(m.incoherent) << ")\n"
        << "  attenuation length  " << G(LengthUm(m.Total(), f.material.density)) << " um (photoabsorption only "
        << (l > 0 ? G(l) + " um" : std::string("infinite")) << ")\n"
        << "  transmission  " << G(f.transmission[0]) << " (absorbed and scattered " << G(100 * (1 - f.transmission[0]))
        << " %)\n";
    }
    o << "transmission of the stack: " << G(r.transmission[0]) << '\n';
    return o.str();
  }
  for (std::size_t i = 0; i < r.filters.size(); ++i)
    o << "filter " << i + 1 << ": " << r.filters[i].layer.material.code << ", " << G(r.filters[i].layer.thickness_um)
      << " um, density " << G(r.filters[i].material.density) << " g/cm^3\n";
  // Edges are listed for a curve only, ahead of the CSV block that a blank line sets apart.
  for (const auto& e : r.edges)
    o << "edge: " << e.element << " " << e.edge << " at " << G(e.energy) << " keV\n";
  o << '\n' << FilterCsv(r);
  return o.str();
}

// One row per energy: the stack first, then each filter in the order of the request. Like the
// report, it needs a completed result.
std::string FilterCsv(const FilterResult& r) {
  std::ostringstream o;
  o << "energy_kev,transmission";
  for (std::size_t i = 0; i < r.filters.size(); ++i)
    o << ",transmission_" << i + 1;
  o << '\n';
  for (std::size_t e = 0; e < r.energies.size(); ++e) {
    // Eight digits instead of the usual six keep close energies apart: 12.65801 and 12.65802 would
    // both print as 12.658.
    o << G(r.energies[e], 8) << ',' << G(r.transmission[e], 8);
    for (const auto& f : r.filters)
      o << ',' << G(f.transmission[e], 8);
    o << '\n';
  }
  return o.str();
}

}  // namespace zytcli
