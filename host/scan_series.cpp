/*
 * Computes a material's zero order and reflections at a row of energies or wavelengths, then turns
 * the collected series into columns and JSON. ComputeScan drives it: the first point sets up the
 * material and each later one starts from the call of the point before, so the points have to run
 * in order. A point that fails ends the scan, whereas a reflection that is merely absent at its
 * wavelength leaves a gap. That gap is an empty optional in the series, NaN in Columns and null in
 * ScanJson.
 */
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
  // Each try starts from a fresh copy of base, so the outputs of a failed one do not reach the
  // next. An absent reflection keeps its empty optional.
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

// %g keeps six significant digits: 8.0478123 keV reads "at 8.04781 keV".
std::string Where(double x, bool by_energy) {
  char where[64];
  std::snprintf(where, sizeof where, by_energy ? "at %g keV" : "at %g Angstrom", x);
  return where;
}

}  // namespace

// The comparisons are written negated so that a NaN, for which each of them is false, is refused
// too. The order of lo and hi is not checked.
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

// A single point sits at lo, which also avoids dividing by zero. Values that are no short decimal
// stay as computed: point 1 of 4 from 1 to 2 prints as 1.33333333333, which is 3.3e-12 off and
// beyond the tolerance of 1.3e-12, so the full double is returned.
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
  // The call is a copy of an earlier one, so its texts are blanked lest old message lines be taken
  // for this point's.
  c.line.fill(' ');
  c.msg.fill(' ');
  // Past the first point the zero order and the reflections in one call,
  // the common case; when a reflection fails there, the zero order alone
  // again, which always gives back the material for the next point.
  // The same near-edge line at every point near an edge: the hosts show it once.
  auto near_edge = [&] {
    // c is captured by reference, so this has to run after the Invoke whose results it judges.
    if (auto w = NearEdgeWarning(c, by_energy ? x : EnergyFromWave(c.wave)))
      p.warnings.push_back({std::move(*w)});
  };
  if (i > 0 && !c.hkl.empty()) {
    Invoke(c);
    if (c.ierr == 0) {
      p.reflex.assign(c.reflex.begin(), c.reflex.end());
      if (auto msg = MessageBlock(c); !msg.empty())
        p.warnings.push_back(std::move(msg));
      p.where = Where(x, by_energy);
      near_edge();
      return p;
    }
    // The failed call has written into c, so the retry starts again from the untouched state of
    // the point before.
    c = from;
    c.mode = ZYT_MODE_NEW_WAVE;
    c.wave = ToFloat(by_energy ? WaveFromEnergy(x) : x, "scan wavelength");
    c.line.fill(' ');
    c.msg.fill(' ');
  }
  // With an empty list Invoke computes the zero order alone. The list is put back at once, because
  // Reflections and the next point both take it from this call.
  const std::vector<Miller> hkl = c.hkl;
  c.hkl.clear();
  Invoke(c);
  c.hkl = hkl;
  p.where = Where(x, by_energy);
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
  // The zero order's messages and the reflections' stay separate blocks, so ComputeScan can drop a
  // repeated one and still show the other.
  for (auto* m : {&msg, &rmsg})
    if (!m->empty())
      p.warnings.push_back(std::move(*m));
  near_edge();
  return p;
}

// i must be below Points(); xs is indexed unchecked.
double ScanRequest::X(int i) const { return xs.empty() ? ScanAbscissa(lo, hi, points, i) : xs[static_cast<std::size_t>(i)]; }

// The retry happens only if the first try failed and a meant code was found. The note is set
// whatever the retry gives, and a second failure is the one returned.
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

// Points between two questions whether the requester gave up.
constexpr int kScanChunk = 64;

ScanSeries ComputeScan(const ScanRequest& r, const NameSource& names, const std::function<bool()>& abandoned) {
  ScanSeries s;
  s.material = r.first;
  s.asym = r.asym;
  bool band_warned = false;
  const auto n = static_cast<std::size_t>(r.Points());
  s.wave.reserve(n);
  s.xr0.reserve(n);
  s.xi0.reserve(n);
  s.edge_e.reserve(n);
  s.edge_elem.reserve(n);
  s.reflex.reserve(n);
  ZytCall prev, first = r.first;
  for (int i = 0; i < r.Points(); ++i) {
    // Asked before points 63, 127 and so on, so a scan of fewer than 64 points runs through
    // without asking.
    if (abandoned && i % kScanChunk == kScanChunk - 1 && abandoned()) {
      s.abandoned = true;
      return s;
    }
    const double x = r.X(i);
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
    // Blocks are compared by their lines alone, so a repeated warning keeps the place where it
    // first appeared.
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
    // A flag rather than the comparison of lines above limits this warning to one, even if its
    // wording should vary with the energy.
    if (const auto w = BandWarning(kev); w && !band_warned) {
      band_warned = true;
      s.warnings.push_back({p.where, {*w}});
    }
    // Reached only by a point that succeeded, so the per-point vectors stay equally long even when
    // the scan ends early. Columns relies on that when it indexes them all by the length of wave.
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

ScanColumns Columns(const ScanSeries& s) {
  ScanColumns out;
  const std::size_t n = s.wave.size();
  // The numeric ones; edge_element, the last, is a text.
  for (std::size_t k = 0; k + 1 < std::size(kScanPointColumns); ++k)
    out.point.push_back({kScanPointColumns[k], std::vector<double>(n)});
  // Subtracting from 0.0 instead of negating keeps delta at 0, not -0, when xr0 is 0. An xr0 of
  // -1.5e-5 gives a delta of 7.5e-6.
  for (std::size_t i = 0; i < n; ++i) {
    // As the CSV of `zyt scan` has them: the float of each derived value.
    const float delta = static_cast<float>(0.0 - static_cast<double>(s.xr0[i]) / 2);
    const float beta = static_cast<float>(static_cast<double>(s.xi0[i]) / 2);
    // The order must match kScanPointColumns, since values and names are paired by position only.
    const double v[] = {s.energy[i],       FloatValue(s.wave[i]), FloatValue(s.xr0[i]),   FloatValue(s.xi0[i]),
                        FloatValue(delta), FloatValue(beta),      FloatValue(s.edge_e[i])};
    for (std::size_t k = 0; k < std::size(v); ++k)
      out.point[k].values[i] = v[k];
  }
  out.edge_element = s.edge_elem;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first point's list sets the number of reflections; every point carries the same list, so
  // s.reflex[i][j] exists for each j.
  for (std::size_t j = 0; j < s.material.hkl.size(); ++j) {
    std::vector<ScanColumn> cols;
    for (const char* name : kScanReflexColumns)
      cols.push_back({name, std::vector<double>(n, nan)});
    // These two follow the seven of kScanReflexColumns and so land at indices 7 and 8, which are
    // written out below; a new name in that array would shift them.
    for (const char* name : {"darwin_width_sigma_urad", "darwin_width_pi_urad"})
      cols.push_back({name, std::vector<double>(n, nan)});
    for (std::size_t i = 0; i < n; ++i) {
      const std::optional<ReflexOut>& r = s.reflex[i][j];
      if (!r)
        continue;
      // Modulus and phase alternate here as in kScanReflexColumns, unlike the field order of
      // ReflexOut.
      const float v[] = {r->qb, r->xrh, PhaseOverPi(r->xrh_phase), r->xid, PhaseOverPi(r->xid_phase), r->xiq,
                         PhaseOverPi(r->xiq_phase)};
      for (std::size_t k = 0; k < std::size(v); ++k)
        cols[k].values[i] = FloatValue(v[k]);
      // A width that cannot be derived leaves its NaN in place. The factor 1e6 turns radians into
      // the microradians of the column names.
      if (const auto dyn = DeriveDynamical(*r, s.xr0[i], s.wave[i], s.energy[i], s.asym)) {
        if (dyn->sigma.darwin_width)
          cols[7].values[i] = *dyn->sigma.darwin_width * 1e6;
        if (dyn->pi.darwin_width)
          cols[8].values[i] = *dyn->pi.darwin_width * 1e6;
      }
    }
    out.reflex.push_back(std::move(cols));
  }
  return out;
}

namespace {

// JSON has no NaN, so a gap is written as null and the column keeps its length.
nlohmann::json JsonColumn(const std::vector<double>& values) {
  nlohmann::json a = nlohmann::json::array();
  for (double v : values)
    a.push_back(std::isnan(v) ? nlohmann::json(nullptr) : nlohmann::json(v));
  return a;
}

}  // namespace

nlohmann::json ScanJson(const ScanSeries& s) {
  using nlohmann::json;
  // After a failure the answer holds the error alone; points computed before it are left out.
  if (s.ierr != 0)
    return {{"ierr", s.ierr}, {"messages", s.messages}, {"at", s.failed_at}};
  const ZytCall& m = s.material;
  const ScanColumns cols = Columns(s);
  json refl = json::array();
  for (std::size_t j = 0; j < m.hkl.size(); ++j) {
    json r = {{"hkl", {m.hkl[j].h, m.hkl[j].k, m.hkl[j].l}}};
    for (const ScanColumn& c : cols.reflex[j])
      r[c.name] = JsonColumn(c.values);
    refl.push_back(std::move(r));
  }
  json warnings = json::array();
  for (const auto& w : s.warnings)
    warnings.push_back({{"at", w.where}, {"lines", w.lines}});
  json j = {{"ierr", 0},
            {"messages", json::array()},
            {"code", GetText(m.code)},
            {"symmetry", m.symmetry},
            {"symmetry_name", SymmetryName(m.symmetry)}};
  for (const ScanColumn& c : cols.point)
    j[c.name] = JsonColumn(c.values);
  j["edge_element"] = s.edge_elem;
  j["reflections"] = refl;
  j["warnings"] = warnings;
  j["notes"] = s.notes;
  return j;
}

}  // namespace zytcli
