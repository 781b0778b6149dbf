#include "scan_series.h"

#include "data_dir.h"
#include "derived.h"
#include "dynamical.h"
#include "edges.h"
#include "energy.h"
#include "names.h"
#include "report.h"
#include "request.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace zytcli {

namespace {

// The reflections of one scan point: all at once, or when one of them does
// not exist at this wavelength, one by one so that the others still come
// out. `base` has just computed the zero order of this point. A failure
// other than an absent reflection sets `ierr` and `msg`.
std::vector<std::optional<ReflexOut>> Reflections(const ZytCall& base, int& ierr, std::vector<std::string>& msg) {
  std::vector<std::optional<ReflexOut>> out(base.hkl.size());
  if (base.hkl.empty())
    return out;
  ZytCall all = base;
  all.mode = ZYT_MODE_SAME_WAVE;
  Invoke(all);
  if (all.ierr == 0) {
    for (std::size_t j = 0; j < out.size(); ++j)
      out[j] = all.reflex[j];
    msg = MessageBlock(all);
    return out;
  }
  if (all.ierr != ZYT_ERR_NO_REFLECTION) {
    ierr = all.ierr;
    msg = MessageBlock(all);
    return out;
  }
  for (std::size_t j = 0; j < out.size(); ++j) {
    ZytCall one = base;
    one.mode = ZYT_MODE_SAME_WAVE;
    one.hkl = {base.hkl[j]};
    Invoke(one);
    if (one.ierr == 0) {
      out[j] = one.reflex[0];
    } else if (one.ierr != ZYT_ERR_NO_REFLECTION) {
      ierr = one.ierr;
      msg = MessageBlock(one);
      return out;
    }
  }
  return out;
}

}  // namespace

void CheckScanRange(bool by_energy, double lo, double hi) {
  if (!(lo > 0) || !(hi > 0))
    throw InputError("", "the scan range must be positive");
  // The range is monotonic, so its ends decide.
  for (double x : {lo, hi}) {
    const double w = by_energy ? WaveFromEnergy(x) : x;
    if (!(w >= std::numeric_limits<float>::min() && w <= std::numeric_limits<float>::max()))
      throw InputError("", "the scan range gives wavelengths outside the 32-bit range");
  }
  for (double x : {lo, hi}) {
    const std::string why = EnergyRefusal(by_energy ? x : EnergyFromWave(x));
    if (!why.empty())
      throw InputError("", "scan: " + why);
  }
}

double ScanAbscissa(double lo, double hi, int points, int i) {
  const double x = points == 1 ? lo : lo + (hi - lo) * i / (points - 1);
  // 8 to 10 keV in 101 points is 9.12, not the 9.120000000000001 of the
  // arithmetic: a value within rounding of a 12-digit decimal is that decimal.
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", x);
  const double d = std::strtod(text, nullptr);
  return std::fabs(d - x) <= 1e-12 * std::fabs(x) ? d : x;
}

ScanPoint ComputeScanPoint(const ZytCall& from, int i, double x, bool by_energy) {
  ScanPoint p;
  ZytCall& c = p.call;
  c = from;
  c.mode = i == 0 ? ZYT_MODE_NEW : ZYT_MODE_NEW_WAVE;
  c.wave = ToFloat(by_energy ? WaveFromEnergy(x) : x, "scan wavelength");
  c.line.fill(' ');
  c.msg.fill(' ');
  // Zero order first: it always gives back the material for the next point.
  const std::vector<Miller> hkl = c.hkl;
  c.hkl.clear();
  Invoke(c);
  c.hkl = hkl;
  char where[64];
  std::snprintf(where, sizeof where, by_energy ? "at %g keV" : "at %g Angstrom", x);
  p.where = where;
  if (c.ierr != 0) {
    p.ierr = c.ierr;
    p.failure = MessageBlock(c);
    return p;
  }
  std::vector<std::string> msg = MessageBlock(c);
  std::vector<std::string> rmsg;
  p.reflex = Reflections(c, p.ierr, rmsg);
  if (p.ierr != 0) {
    p.failure = std::move(rmsg);
    return p;
  }
  for (auto* m : {&msg, &rmsg})
    if (!m->empty())
      p.warnings.push_back(std::move(*m));
  // The same line at every point near an edge: the hosts show it once.
  if (auto w = NearEdgeWarning(c, by_energy ? x : EnergyFromWave(c.wave), DatabaseDir()))
    p.warnings.push_back({std::move(*w)});
  return p;
}

ScanPoint ComputeFirstPoint(ZytCall& first, double x, bool by_energy, const NameSource& names, std::string& note) {
  ScanPoint p = ComputeScanPoint(first, 0, x, by_energy);
  const std::string typed = GetText(first.code);
  if (const auto meant = p.ierr != 0 ? MeantCodeFor(p.call, typed, names) : std::nullopt) {
    PutText(first.code, *meant);
    p = ComputeScanPoint(first, 0, x, by_energy);
    note = NameNote(typed, *meant);
  }
  return p;
}

ScanSeries ComputeScan(const ScanRequest& r, const NameSource& names) {
  ScanSeries s;
  s.material = r.first;
  s.asym = r.asym;
  bool band_warned = false;
  const auto n = static_cast<std::size_t>(r.points);
  s.wave.reserve(n);
  s.xr0.reserve(n);
  s.xi0.reserve(n);
  s.edge_e.reserve(n);
  s.edge_elem.reserve(n);
  s.reflex.reserve(n);
  ZytCall prev, first = r.first;
  for (int i = 0; i < r.points; ++i) {
    const double x = ScanAbscissa(r.lo, r.hi, r.points, i);
    std::string note;
    ScanPoint p = i == 0 ? ComputeFirstPoint(first, x, r.by_energy, names, note)
                         : ComputeScanPoint(prev, i, x, r.by_energy);
    if (!note.empty())
      s.notes.push_back(note);
    if (p.ierr != 0) {
      s.ierr = p.ierr;
      s.messages = std::move(p.failure);
      s.failed_at = p.where;
      return s;
    }
    for (auto& m : p.warnings) {
      bool seen = false;
      for (const auto& w : s.warnings)
        seen = seen || w.lines == m;
      if (!seen)
        s.warnings.push_back({p.where, std::move(m)});
    }
    const ZytCall& c = p.call;
    if (i == 0)
      s.material = c;
    const double kev = r.by_energy ? x : EnergyFromWave(c.wave);
    if (const auto w = BandWarning(kev); w && !band_warned) {
      band_warned = true;
      s.warnings.push_back({p.where, {*w}});
    }
    s.energy.push_back(kev);
    s.wave.push_back(c.wave);
    s.xr0.push_back(c.xr0);
    s.xi0.push_back(c.xi0);
    s.edge_e.push_back(c.edge_e);
    s.edge_elem.push_back(GetText(c.edge_elem));
    s.reflex.push_back(std::move(p.reflex));
    prev = c;
  }
  return s;
}

nlohmann::json ScanJson(const ScanSeries& s) {
  using nlohmann::json;
  if (s.ierr != 0)
    return {{"ierr", s.ierr}, {"messages", s.messages}, {"at", s.failed_at}};
  const ZytCall& m = s.material;
  json energy = json::array(), wave = json::array(), xr0 = json::array(), xi0 = json::array(), delta = json::array(),
       beta = json::array(), edge = json::array();
  for (std::size_t i = 0; i < s.wave.size(); ++i) {
    // As the CSV of `zyt scan` has them: the float of each derived value.
    energy.push_back(s.energy[i]);
    wave.push_back(FloatJson(s.wave[i]));
    xr0.push_back(FloatJson(s.xr0[i]));
    xi0.push_back(FloatJson(s.xi0[i]));
    delta.push_back(FloatJson(static_cast<float>(0.0 - static_cast<double>(s.xr0[i]) / 2)));
    beta.push_back(FloatJson(static_cast<float>(static_cast<double>(s.xi0[i]) / 2)));
    edge.push_back(FloatJson(s.edge_e[i]));
  }
  json refl = json::array();
  for (std::size_t j = 0; j < m.hkl.size(); ++j) {
    json cols = {{"hkl", {m.hkl[j].h, m.hkl[j].k, m.hkl[j].l}}};
    const auto& names = kScanReflexColumns;
    for (const char* name : names)
      cols[name] = json::array();
    cols["darwin_width_sigma_urad"] = json::array();
    cols["darwin_width_pi_urad"] = json::array();
    for (std::size_t i = 0; i < s.reflex.size(); ++i) {
      const std::optional<ReflexOut>& r = s.reflex[i][j];
      const auto dyn = r ? DeriveDynamical(*r, s.xr0[i], s.wave[i], s.energy[i], s.asym) : std::nullopt;
      for (const auto& [name, p] : {std::pair{"darwin_width_sigma_urad", dyn ? dyn->sigma.darwin_width : std::nullopt},
                                    std::pair{"darwin_width_pi_urad", dyn ? dyn->pi.darwin_width : std::nullopt}})
        cols[name].push_back(p ? json(*p * 1e6) : json(nullptr));
      const float v[] = {r ? r->qb : 0,
                         r ? r->xrh : 0,
                         r ? PhaseOverPi(r->xrh_phase) : 0,
                         r ? r->xid : 0,
                         r ? PhaseOverPi(r->xid_phase) : 0,
                         r ? r->xiq : 0,
                         r ? PhaseOverPi(r->xiq_phase) : 0};
      for (std::size_t k = 0; k < std::size(names); ++k)
        cols[names[k]].push_back(r ? FloatJson(v[k]) : json(nullptr));
    }
    refl.push_back(std::move(cols));
  }
  json warnings = json::array();
  for (const auto& w : s.warnings)
    warnings.push_back({{"at", w.where}, {"lines", w.lines}});
  return {{"ierr", 0},
          {"messages", json::array()},
          {"code", GetText(m.code)},
          {"symmetry", m.symmetry},
          {"symmetry_name", SymmetryName(m.symmetry)},
          {"energy", energy},
          {"wavelength", wave},
          {"xr0", xr0},
          {"xi0", xi0},
          {"delta", delta},
          {"beta", beta},
          {"edge_energy", edge},
          {"edge_element", s.edge_elem},
          {"reflections", refl},
          {"warnings", warnings},
          {"notes", s.notes}};
}

}  // namespace zytcli
