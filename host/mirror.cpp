/*
 * Turns a mirror request into reflectivity curves and writes them as JSON, a text report or CSV.
 * ApplyMirrorRadiation first settles whether the curve runs against angle or energy; ComputeMirror
 * then checks the request, reduces the stack to distinct materials, computes their optical
 * constants and fills a MirrorResult. The stack's layers hold indices into the result's media
 * list, so the two must keep the same order. Inside the result, angles on the curve are in mrad
 * and single angles in radians; the output functions convert them to the unit asked for.
 */
#include "mirror.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "energy.h"
#include "request.h"
#include "zyt.h"

namespace zytcli {

// The presence of an angle decides the kind of curve: with it, from and to are energies; without
// it, angle_from and angle_to fill the same two request fields. Inputs of the other kind are
// refused rather than dropped, since the request could not tell them apart afterwards.
void ApplyMirrorRadiation(MirrorRequest& r, const MirrorRadiation& given,
                          const std::function<std::string(std::string_view)>& name) {
  const int forms = (given.line ? 1 : 0) + (given.wave ? 1 : 0) + (given.energy ? 1 : 0);
  if (forms > 1)
    throw OpticsInputError("give one of " + name("line") + ", " + name("wave") + " and " + name("energy"));
  if (given.angle) {
    if (forms)
      throw OpticsInputError(name("angle") + " makes a curve against energy: give " + name("from") + " and " +
                             name("to") + ", not " + name("line") + ", " + name("wave") + " or " + name("energy"));
    if (given.angle_from || given.angle_to)
      throw OpticsInputError(name("angle_from") + " and " + name("angle_to") +
                             " belong to an angle curve, not with " + name("angle"));
    r.angle = given.angle;
    r.from = given.from;
    r.to = given.to;
    return;
  }
  if (given.from || given.to)
    throw OpticsInputError(name("from") + " and " + name("to") +
                           " are energies of a curve against energy: give " + name("angle") + " too");
  // The energy goes in as given, because ComputeMirror checks it. The wavelength has to be checked
  // here, as only its converted energy is passed on.
  if (given.energy) {
    r.energy = given.energy;
  } else if (given.wave) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(*given.wave > 0))
      throw OpticsInputError(name("wave") + ": must be above 0");
    r.energy = EnergyFromWave(*given.wave);
  } else {
    // With no radiation given at all, the curve is against angle at the default line.
    r.line = given.line.value_or(kDefaultLine);
  }
  r.from = given.angle_from;
  r.to = given.angle_to;
}

namespace {

using nlohmann::json;

constexpr double kMaxThickness = 1e8;  // Angstrom: 1 cm
constexpr double kMaxRoughness = 1e4;
// Bounds the number of periods and also the whole stack once the periods are written out.
constexpr int kMaxLayers = 100000;
// The default point counts apply when the request has 0 points, and are cut to the host's
// max_points.
constexpr int kDefaultAnglePoints = 501;
constexpr int kDefaultEnergyPoints = 361;
constexpr double kDefaultFromKeV = 4, kDefaultToKeV = 40;
constexpr int kMaxOrders = 50;
// Each distinct material is computed at every energy of a curve.
constexpr std::size_t kMaxMaterials = 20;

double ToRad(double v, AngleUnit u) { return u == AngleUnit::kMrad ? v * 1e-3 : v * std::numbers::pi / 180; }
// Works from mrad, the unit of the result's curves: 10 mrad gives 10 * 1e-3 * 180 / pi, about
// 0.573 degrees.
double FromMrad(double mrad, AngleUnit u) { return u == AngleUnit::kMrad ? mrad : mrad * 1e-3 * 180 / std::numbers::pi; }
const char* UnitName(AngleUnit u) { return u == AngleUnit::kMrad ? "mrad" : "deg"; }

// The digits are significant digits, not decimals: with the default 6, 12.345678 reads 12.3457.
std::string G(double v, int digits = 6) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

void CheckLayer(const MirrorLayer& l, const std::string& what) {
  CheckCode(l.material, what);
  CheckFinite(l.thickness, 0, kMaxThickness, (what + ": thickness (Angstrom)").c_str());
  CheckFinite(l.roughness, 0, kMaxRoughness, (what + ": roughness (Angstrom)").c_str());
}

// The distinct materials of the stack, in order of first use. Code and density together make a
// material, so one code at two densities takes two entries. A repeated material keeps the role of
// its first use: a substrate of the same material as layer 1 is listed as "layer 1".
struct Media {
  std::vector<MaterialChoice> choices;
  std::vector<std::string> roles;
  int Index(const MaterialChoice& m, const std::string& role) {
    for (std::size_t i = 0; i < choices.size(); ++i)
      if (choices[i].code == m.code && choices[i].rho == m.rho)
        return static_cast<int>(i);
    choices.push_back(m);
    roles.push_back(role);
    return static_cast<int>(choices.size() - 1);
  }
};

// Mean delta of one period, each layer weighted by its thickness, at energy index `at`; the
// period's thickness comes back through the last argument. Layers of 20 and 30 Angstrom with
// deltas 4e-5 and 1e-5 give (8e-4 + 3e-4) / 50 = 2.2e-5. A period of zero thickness gives 0
// instead of a division by zero.
double MeanDelta(const std::vector<MirrorLayer>& period, const std::vector<int>& media,
                 const std::vector<MirrorMedium>& mm, std::size_t at, double& thickness) {
  double sum = 0;
  thickness = 0;
  for (std::size_t i = 0; i < period.size(); ++i) {
    sum += period[i].thickness * mm[media[i]].material.constants[at].delta;
    thickness += period[i].thickness;
  }
  return thickness > 0 ? sum / thickness : 0;
}

}  // namespace

MirrorResult ComputeMirror(const MirrorRequest& req, int max_points) {
  CheckCode(req.substrate, "substrate");
  CheckFinite(req.substrate_roughness, 0, kMaxRoughness, "substrate roughness (Angstrom)");
  for (std::size_t i = 0; i < req.layers.size(); ++i)
    CheckLayer(req.layers[i], "layer " + std::to_string(i + 1));
  for (std::size_t i = 0; i < req.period.size(); ++i)
    CheckLayer(req.period[i], "period layer " + std::to_string(i + 1));
  // This check and the next leave periods at 0 or above, which the cast to an unsigned type in the
  // layer count below relies on: a negative value would turn into a huge one.
  if (!req.period.empty() && (req.periods < 1 || req.periods > kMaxLayers))
    throw OpticsInputError("periods: a multilayer needs 1 to " + std::to_string(kMaxLayers) + " periods");
  if (req.period.empty() && req.periods != 0)
    throw OpticsInputError("periods: given without the layers of a period");
  if (req.layers.size() + req.period.size() * static_cast<std::size_t>(req.periods) > kMaxLayers)
    throw OpticsInputError("the stack holds more than " + std::to_string(kMaxLayers) + " layers");
  if (req.points < 0 || req.points > max_points)
    throw OpticsInputError("points: at most " + std::to_string(max_points));

  MirrorResult r;
  r.against_energy = req.angle.has_value();
  // The stack over distinct materials: a multilayer's materials are
  // computed once.
  Media media;
  std::vector<int> layer_media, period_media;
  for (std::size_t i = 0; i < req.layers.size(); ++i)
    layer_media.push_back(media.Index(req.layers[i].material, "layer " + std::to_string(i + 1)));
  for (std::size_t i = 0; i < req.period.size(); ++i)
    period_media.push_back(media.Index(req.period[i].material, "period layer " + std::to_string(i + 1)));
  // The substrate is entered last, so the layers' roles win where a material is shared.
  const int substrate = media.Index(req.substrate, "substrate");
  if (media.choices.size() > kMaxMaterials)
    throw OpticsInputError("the stack holds more than " + std::to_string(kMaxMaterials) + " distinct materials");
  LayerStack stack;
  for (std::size_t i = 0; i < req.layers.size(); ++i)
    stack.layers.push_back({layer_media[i], req.layers[i].thickness, req.layers[i].roughness});
  // The periods are written out in full below the single layers, from the surface down: 2 layers
  // and 40 periods of 2 make 82 entries, which share a few medium indices.
  for (int p = 0; p < req.periods; ++p)
    for (std::size_t i = 0; i < req.period.size(); ++i)
      stack.layers.push_back({period_media[i], req.period[i].thickness, req.period[i].roughness});
  stack.substrate = substrate;
  stack.substrate_roughness = req.substrate_roughness;
  // The medium the beam meets first, whose critical angle or critical energy is reported. A bare
  // substrate is its own surface.
  const int surface = stack.layers.empty() ? substrate : stack.layers[0].medium;

  std::vector<double> energies;
  if (r.against_energy) {
    CheckFinite(*req.angle, 0, req.unit == AngleUnit::kMrad ? 1570 : 90, "angle");
    r.angle = ToRad(*req.angle, req.unit);
    // The range check above has 0 as its lower bound, so a zero angle needs its own refusal.
    if (!(r.angle > 0))
      throw OpticsInputError("angle: must be above 0");
    const double from = req.from.value_or(kDefaultFromKeV), to = req.to.value_or(kDefaultToKeV);
    CheckEnergy(from, "from");
    CheckEnergy(to, "to");
    energies = Spaced(from, to, req.points ? req.points : std::min(kDefaultEnergyPoints, max_points));
    // The ends are sorted for the warning because from may lie above to.
    if (auto w = CurveBandWarning(std::min(from, to), std::max(from, to)))
      r.warnings.push_back(*w);
  } else {
    if (req.energy && req.line)
      throw OpticsInputError("give the energy or the line, not both");
    if (!req.energy && !req.line)
      throw OpticsInputError("an angle curve needs the energy or the line (or an angle for an energy curve)");
    if (req.line) {
      MaterialFailure failure;
      const auto e = LineEnergy(*req.line, failure);
      if (!e) {
        // A line without an energy is returned as a failure, not thrown, and the result then holds
        // no curve.
        r.failure = failure;
        return r;
      }
      r.energy = *e;
    } else {
      CheckEnergy(*req.energy, "energy");
      r.energy = *req.energy;
    }
    // An angle curve has a single energy, so index 0 of each material's constants is the one that
    // counts.
    energies = {r.energy};
    if (auto w = BandWarning(r.energy))
      r.warnings.push_back(*w);
  }

  // Media are appended in the order of media.choices, which keeps the indices in the stack valid
  // for r.media. The first material that fails ends the computation, leaving the failure in the
  // result.
  for (std::size_t i = 0; i < media.choices.size(); ++i) {
    const std::string what = media.roles[i] + " (" + media.choices[i].code + ")";
    MaterialFailure failure;
    auto m = ComputeMaterial(media.choices[i], energies, what, failure);
    if (!m) {
      r.failure = failure;
      return r;
    }
    MirrorMedium mm{media.roles[i], std::move(*m), 0};
    // Taken at the first energy, so it is meaningful for an angle curve only; the outputs leave it
    // out of energy curves.
    mm.critical_angle = CriticalAngle(mm.material.constants[0]);
    r.media.push_back(std::move(mm));
  }
  // The constants are stored per material along the energies; this takes the cut across all
  // materials at one energy, in medium order, as the reflectivity functions need it.
  auto constants_at = [&](std::size_t e) {
    std::vector<OpticalConstants> c;
    for (const auto& m : r.media)
      c.push_back(m.material.constants[e]);
    return c;
  };
  const PreparedStack prepared = Prepare(stack);
  ReflectScratch scratch;
  const double lambda0 = WaveFromEnergy(energies[0]);
  // Called for the period's thickness alone, which goes into r.period. Later code takes r.period >
  // 0 as the sign of a multilayer.
  if (!req.period.empty())
    MeanDelta(req.period, period_media, r.media, 0, r.period);

  if (!r.against_energy) {
    const double k = 2 * std::numbers::pi / lambda0;
    const std::vector<OpticalConstants> c = constants_at(0);
    r.critical_angle = r.media[surface].critical_angle;
    double top = 0;
    for (const auto& m : r.media)
      top = std::max(top, m.critical_angle);
    // The default range reaches four times the largest critical angle, or 1.2 times the angle of
    // the highest existing order up to the third if that is further. With 4 mrad and a third order
    // at 20 mrad, the end is max(16, 24) = 24 mrad.
    top *= 4;
    if (r.period > 0) {
      double t = 0;
      const double mean = MeanDelta(req.period, period_media, r.media, 0, t);
      for (int order = 3; order >= 1; --order)  // up to the third order that exists
        if (const double a = BraggPeakAngle(order, r.period, lambda0, mean); a > 0) {
          top = std::max(top, 1.2 * a);
          break;
        }
    }
    if (!(top > 0))
      top = 0.01;  // 10 mrad where nothing reflects
    const double from = req.from ? ToRad(*req.from, req.unit) : 0;
    const double to = req.to ? ToRad(*req.to, req.unit) : top;
    // Checked in radians after conversion, so one limit of pi/2 serves both units and the default
    // end as well.
    CheckFinite(from, 0, std::numbers::pi / 2, "angle from (rad)");
    CheckFinite(to, 0, std::numbers::pi / 2, "angle to (rad)");
    const std::vector<double> theta = Spaced(from, to, req.points ? req.points : std::min(kDefaultAnglePoints, max_points));
    const auto curve = AngleCurve(stack, c, k, theta);
    for (std::size_t i = 0; i < theta.size(); ++i) {
      r.x.push_back(theta[i] * 1e3);
      r.rs.push_back(curve[i].s);
      r.rp.push_back(curve[i].p);
    }
    if (r.period > 0) {
      double t = 0;
      const double mean = MeanDelta(req.period, period_media, r.media, 0, t);
      std::vector<double> unpol;
      for (std::size_t i = 0; i < r.x.size(); ++i)
        unpol.push_back((r.rs[i] + r.rp[i]) / 2);
      // Half the spacing of neighbouring orders, about lambda / 2d in radians, here in mrad; it
      // keeps the search for one peak off the next. At 1.54 Angstrom and a period of 50 the
      // spacing is 15.4 mrad and the half width 7.7.
      const double half = 0.5 * lambda0 / (2 * r.period) * 1e3;
      for (int order = 1; order <= kMaxOrders; ++order) {
        const double a = BraggPeakAngle(order, r.period, lambda0, mean);
        // Angles rise with the order, so the first one past the range ends the loop, while one
        // below the range is skipped because a higher order may still fall inside.
        if (a < 0 || a * 1e3 > std::max(r.x.front(), r.x.back()))
          break;
        if (a * 1e3 < std::min(r.x.front(), r.x.back()))
          continue;
        CurvePeak p = LocatePeak(r.x, unpol, a * 1e3, half);
        // An order of 0 from LocatePeak means no peak was found; the order stored is the loop's
        // own.
        if (p.order)
          r.peaks.push_back({order, a * 1e3, p.position, p.reflectivity});
      }
    }
  } else {
    for (std::size_t e = 0; e < energies.size(); ++e) {
      const double k = 2 * std::numbers::pi / WaveFromEnergy(energies[e]);
      const std::vector<OpticalConstants> c = constants_at(e);
      // The stack's geometry was prepared once before the loop; each energy changes only the
      // constants and the wave number.
      const Reflectance rr = Reflect(prepared, c, k, r.angle, scratch);
      r.x.push_back(energies[e]);
      r.rs.push_back(rr.s);
      r.rp.push_back(rr.p);
    }
    // Where the surface's critical angle, falling with energy, meets the angle.
    const auto& sm = r.media[surface].material.constants;
    for (std::size_t e = 1; e < energies.size(); ++e) {
      // Critical angle minus grazing angle at two neighbouring energies. A change of sign brackets
      // the critical energy, and straight-line interpolation places it: 0.2 and -0.3 mrad at 10
      // and 10.1 keV give 10 + 0.1 * 0.2 / 0.5 = 10.04 keV. The signs differ, so a - b cannot be
      // 0. The first crossing along the curve is kept.
      const double a = CriticalAngle(sm[e - 1]) - r.angle, b = CriticalAngle(sm[e]) - r.angle;
      if ((a >= 0) != (b >= 0)) {
        r.critical_energy = energies[e - 1] + (energies[e] - energies[e - 1]) * a / (a - b);
        break;
      }
    }
    if (r.period > 0) {
      std::vector<double> unpol;
      for (std::size_t i = 0; i < r.x.size(); ++i)
        unpol.push_back((r.rs[i] + r.rp[i]) / 2);
      // One mean delta, taken at the middle sample and passed with that sample's wavelength,
      // serves for the Bragg law of every order, although delta itself varies along the curve.
      const std::size_t mid = energies.size() / 2;
      double t = 0;
      const double mean = MeanDelta(req.period, period_media, r.media, mid, t);
      const double lmid = WaveFromEnergy(energies[mid]);
      const double lo = std::min(energies.front(), energies.back()), hi = std::max(energies.front(), energies.back());
      for (int order = 1; order <= kMaxOrders; ++order) {
        const double l = BraggPeakWavelength(order, r.period, r.angle, mean, lmid);
        if (l <= 0)
          break;
        const double e = EnergyFromWave(l);
        // The first order's energy stands for the spacing between orders, and half of it is the
        // search width. Order 1 has passed the l <= 0 test by the time this is reached, so the
        // conversion gets a positive wavelength.
        const double e1 = EnergyFromWave(BraggPeakWavelength(1, r.period, r.angle, mean, lmid));
        // Energy rises with the order, so the loop can stop above the range but has to go on below
        // it.
        if (e > hi)
          break;
        if (e < lo)
          continue;
        CurvePeak p = LocatePeak(r.x, unpol, e, e1 / 2);
        if (p.order)
          r.peaks.push_back({order, e, p.position, p.reflectivity});
      }
    }
  }
  return r;
}

// A failed result becomes an error object without curve fields. Otherwise the meaning of the
// fields follows the kind of curve: the variable one of energy_kev and angle_mrad is an array, the
// fixed one a number.
json MirrorJson(const MirrorResult& r) {
  if (r.failure)
    return OpticsErrorJson(r.failure->ierr, r.failure->messages, r.failure->Reason());
  json j;
  j["version"] = ZYT_VERSION_STRING;
  j["ierr"] = 0;
  j["messages"] = json::array();
  j["warnings"] = r.warnings;
  j["against"] = r.against_energy ? "energy" : "angle";
  std::vector<double> unpol;
  for (std::size_t i = 0; i < r.rs.size(); ++i)
    unpol.push_back((r.rs[i] + r.rp[i]) / 2);
  if (r.against_energy) {
    j["angle_mrad"] = r.angle * 1e3;
    j["energy_kev"] = r.x;
    // Null says that no crossing was found within the energy range.
    j["critical_energy_kev"] = r.critical_energy ? json(*r.critical_energy) : json(nullptr);
  } else {
    j["energy_kev"] = r.energy;
    j["angle_mrad"] = r.x;
    j["critical_angle_mrad"] = r.critical_angle ? json(*r.critical_angle * 1e3) : json(nullptr);
  }
  j["reflectivity"] = unpol;
  j["reflectivity_s"] = r.rs;
  j["reflectivity_p"] = r.rp;
  json media = json::array();
  for (const auto& m : r.media) {
    json x{{"role", m.role}, {"code", m.material.choice.code}, {"density", m.material.density}};
    // Against energy, delta and beta are arrays parallel to energy_kev; against angle they are
    // single numbers.
    if (r.against_energy) {
      std::vector<double> d, b;
      for (const auto& c : m.material.constants) {
        d.push_back(c.delta);
        b.push_back(c.beta);
      }
      x["delta"] = d;
      x["beta"] = b;
    } else {
      x["delta"] = m.material.constants[0].delta;
      x["beta"] = m.material.constants[0].beta;
      x["critical_angle_mrad"] = m.critical_angle * 1e3;
    }
    media.push_back(x);
  }
  j["materials"] = media;
  // The period and the peaks appear only for a multilayer; an empty peak list means that none was
  // found in the range.
  if (r.period > 0) {
    j["period_angstrom"] = r.period;
    json peaks = json::array();
    const char* unit = r.against_energy ? "energy_kev" : "angle_mrad";
    for (const auto& p : r.peaks)
      peaks.push_back({{"order", p.order},
                       {unit, p.position},
                       {std::string("bragg_law_") + unit, p.predicted},
                       {"reflectivity", p.reflectivity}});
    j["bragg_peaks"] = peaks;
  }
  return j;
}

// The unit is applied here to values held in mrad or radians, so it need not be the request's
// unit. The failure field is not looked at, so callers have to test it first. The curve itself
// follows the summary as CSV.
std::string MirrorReport(const MirrorResult& r, AngleUnit unit) {
  std::ostringstream o;
  const char* u = UnitName(unit);
  for (const auto& m : r.media) {
    o << m.role << ": " << m.material.choice.code << ", density " << G(m.material.density) << " g/cm^3";
    if (!r.against_energy)
      o << ", delta " << G(m.material.constants[0].delta) << ", beta " << G(m.material.constants[0].beta)
        << ", critical angle " << G(FromMrad(m.critical_angle * 1e3, unit)) << " " << u;
    o << '\n';
  }
  if (r.against_energy) {
    o << "grazing angle: " << G(FromMrad(r.angle * 1e3, unit)) << " " << u << '\n';
    o << "critical energy: " << (r.critical_energy ? G(*r.critical_energy) + " keV" : std::string("none in the range"))
      << '\n';
  } else {
    o << "energy: " << G(r.energy) << " keV (wavelength " << G(WaveFromEnergy(r.energy)) << " Angstrom)\n";
    o << "critical angle: " << (r.critical_angle ? G(FromMrad(*r.critical_angle * 1e3, unit)) + " " + u : "none")
      << '\n';
  }
  if (r.period > 0) {
    o << "period: " << G(r.period) << " Angstrom\n";
    for (const auto& p : r.peaks)
      o << "Bragg peak " << p.order << ": "
        << (r.against_energy ? G(p.position) + " keV" : G(FromMrad(p.position, unit)) + " " + u)
        << " (Bragg law " << (r.against_energy ? G(p.predicted) + " keV" : G(FromMrad(p.predicted, unit)) + " " + u)
        << "), reflectivity " << G(p.reflectivity, 4) << '\n';
  }
  o << '\n' << MirrorCsv(r, unit);
  return o.str();
}

// The unit changes the first column and its heading, angle_mrad or angle_deg, for angle curves
// only; energies stay in keV. The plain reflectivity is the mean of s and p, for unpolarized
// radiation.
std::string MirrorCsv(const MirrorResult& r, AngleUnit unit) {
  std::ostringstream o;
  o << (r.against_energy ? "energy_kev" : std::string("angle_") + UnitName(unit))
    << ",reflectivity,reflectivity_s,reflectivity_p\n";
  for (std::size_t i = 0; i < r.x.size(); ++i)
    o << G(r.against_energy ? r.x[i] : FromMrad(r.x[i], unit), 8) << ',' << G((r.rs[i] + r.rp[i]) / 2, 8) << ','
      << G(r.rs[i], 8) << ',' << G(r.rp[i], 8) << '\n';
  return o.str();
}

}  // namespace zytcli
