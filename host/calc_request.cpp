/*
 * Computes one request in stages: the material alone, once more if its name was mistyped, then all
 * reflections in one call. If that call fails, the reflections are repeated one by one, so that a
 * bad one does not take the others down. The material's result stays in res.call, which also
 * collects the reflections; rows, hkl and reflex share one index throughout. The methods of
 * CalcResult then turn the rows into success or an error code.
 */
#include "calc_request.h"

#include <cstdio>

#include "data_dir.h"
#include "derived.h"
#include "dynamical.h"
#include "edges.h"
#include "energy.h"
#include "names.h"

namespace zytcli {

namespace {

ReflexRow RowOf(const Miller& m) {
  ReflexRow r;
  r.hkl = m;
  return r;
}

std::string Degrees(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// An asymmetric cut needs the beam to enter and leave through the surface.
void CheckAsymmetry(CalcResult& res) {
  // Zero means a symmetric cut, which has nothing to check. Rows that failed earlier keep their
  // first error.
  if (res.host.asym == 0)
    return;
  for (auto& row : res.rows) {
    if (!row.ok || AsymmetryFits(row.out.qb, res.host.asym))
      continue;
    // The library did compute this row, so no ierr is set here; Code() reports 1 for a failed row
    // whose ierr is 0.
    row.ok = false;
    row.error = "the asymmetry angle " + Degrees(res.host.asym) + " degrees is not smaller than the Bragg angle " +
                Degrees(row.out.qb) + " degrees";
  }
}

}  // namespace

int CalcResult::RowsOk() const {
  int n = 0;
  for (const auto& r : rows)
    n += r.ok;
  return n;
}

int CalcResult::RowsFailed() const { return static_cast<int>(rows.size()) - RowsOk(); }

// With two good rows out of three the request succeeds, but not under `strict`. A request without
// reflections needs only the material.
bool CalcResult::Succeeded(bool strict) const {
  if (!MaterialOk())
    return false;
  if (rows.empty())
    return true;
  return strict ? RowsFailed() == 0 : RowsOk() > 0;
}

// The material's own code comes first, then that of the first failed row in the order asked.
int CalcResult::Code(bool strict) const {
  if (!MaterialOk())
    return call.ierr;
  if (Succeeded(strict))
    return 0;
  for (const auto& r : rows)
    if (!r.ok)
      return r.ierr != 0 ? r.ierr : 1;
  return 1;
}

std::string ReflexReason(const ReflexRow& row) {
  if (row.ierr == ZYT_ERR_ZERO_INDICES)
    return "the zero order, not a reflection: h, k and l are all 0";
  // By Bragg's law the ratio is the sine of the Bragg angle, so above 1 there is no angle. A
  // wavelength of 4 with a spacing of 1.6 gives 4 / 3.2 = 1.25.
  if (row.ierr == ZYT_ERR_NO_REFLECTION && row.lambda_over_2d && *row.lambda_over_2d > 1) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "does not exist at this wavelength (\xCE\xBB/2d = %.6f)", *row.lambda_over_2d);
    return buf;
  }
  return "failed, error code " + std::to_string(row.ierr);
}

CalcResult ComputeRequest(const ZytCall& request, const HostInputs& host, const NameSource& names) {
  CalcResult res;
  res.host = host;
  ZytCall& c = res.call;
  // Kept as asked, because Invoke writes its results into the call it is given; the retry with
  // another name must start from the request and not from a failed result.
  ZytCall asked = request;
  asked.hkl.clear();
  c = asked;
  Invoke(c);
  const std::string typed = GetText(request.code);
  if (const auto meant = MeantCodeFor(c, typed, names)) {
    c = asked;
    PutText(c.code, *meant);
    Invoke(c);
    res.notes.push_back(NameNote(typed, *meant));
  }
  // The reflections return only after the material's calls, with blank outputs, so the sizes match
  // even if the request ends early below.
  c.hkl = request.hkl;
  c.reflex.assign(c.hkl.size(), ReflexOut{});
  for (const auto& m : c.hkl)
    res.rows.push_back(RowOf(m));
  res.energy = host.energy ? *host.energy : (c.wave > 0 ? EnergyFromWave(c.wave) : 0);
  res.messages = MessageBlock(c);
  if (c.ierr != 0)
    return res;
  if (auto w = BandWarning(res.energy))
    res.warnings.push_back(*w);
  if (auto w = NearEdgeWarning(c, res.energy))
    res.warnings.push_back(*w);
  if (c.hkl.empty())
    return res;

  ZytCall all = c;
  all.mode = ZYT_MODE_SAME_WAVE;
  // The copy brings the material's messages along; they are blanked so as not to be taken for
  // messages of the reflections.
  all.msg.fill(' ');
  Invoke(all);
  if (all.ierr == 0) {
    for (std::size_t j = 0; j < res.rows.size(); ++j) {
      res.rows[j].ok = true;
      res.rows[j].out = all.reflex[j];
      c.reflex[j] = all.reflex[j];
    }
    // A warning of the reflections; the zero order's came with c.
    const auto msg = MessageBlock(all);
    if (!msg.empty() && msg != res.messages)
      res.messages.insert(res.messages.end(), msg.begin(), msg.end());
    CheckAsymmetry(res);
    return res;
  }
  // Each reflection starts from a fresh copy of `c`, so a failed call leaves nothing behind for
  // the next. Five reflections cost five more calls.
  for (std::size_t j = 0; j < res.rows.size(); ++j) {
    ZytCall one = c;
    one.mode = ZYT_MODE_SAME_WAVE;
    one.hkl = {c.hkl[j]};
    one.msg.fill(' ');
    Invoke(one);
    ReflexRow& row = res.rows[j];
    row.messages = MessageBlock(one);
    if (one.ierr == 0) {
      row.ok = true;
      row.out = one.reflex[0];
      c.reflex[j] = one.reflex[0];
      // The same text as the material's is dropped from the row, so the warning is not given
      // twice.
      if (row.messages == res.messages)
        row.messages.clear();
      continue;
    }
    row.ierr = one.ierr;
    // Must be set, like ierr, before ReflexReason reads the row. It stays empty without a spacing
    // or a positive wavelength, and the reason then falls back to the bare error code.
    if (const auto d = DSpacing(c.lattice, row.hkl); d && c.wave > 0)
      row.lambda_over_2d = c.wave / (2 * *d);
    row.error = ReflexReason(row);
  }
  CheckAsymmetry(res);
  return res;
}

}  // namespace zytcli
