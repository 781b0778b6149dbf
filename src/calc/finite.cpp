/*
 * Screens the numbers entering and leaving a calculation for NaN and infinities. Both entry points
 * first test all values in one quick pass, and only when that fails walk them again in a fixed
 * order to find the first bad one, put its name in the message lines and set ierr. On success ierr
 * and the messages stay untouched. Component count and occupations come from the shared
 * calculation state, so it must be filled beforehand.
 */
#include "calc/finite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/state.h"
#include "serve/message.h"

namespace zyt {

namespace {

const char* NonFiniteText(float v) {
  if (std::isnan(v))
    return "NaN";
  return v > 0 ? "+Inf" : "-Inf";
}

// "Wave", or "Lattice(2)" for element 2 of an array (1-based).
std::string ValueName(const char* name, int index) {
  // Index 0 marks a scalar, which is why array elements are numbered from 1.
  if (index == 0)
    return name;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s(%d)", name, index);
  return buf;
}

void Report(const char* what, const std::string& name, float v) {
  MessageLines& msg = Messages();
  msg.clear();
  msg(1) = "ZYT -- E R R O R:";
  msg(3) = std::string(what) + " " + name + " is not a finite number: " + NonFiniteText(v);
  if (std::string_view(what) == "Result")
    msg(4) = "The arguments or the database entries of the material allow no finite result.";
}

// Binds the message word and error code once, so that calls chained with && stop at the first bad
// value and only that one is reported.
struct Check {
  const char* what;
  int code;
  int& ierr;
  // False (and the report made) when v is not finite.
  bool operator()(const char* name, float v, int index = 0) {
    if (std::isfinite(v))
      return true;
    Report(what, ValueName(name, index), v);
    ierr = code;
    return false;
  }
  bool operator()(const char* name, const float* v, int n) {
    for (int i = 0; i < n; ++i)
      if (!(*this)(name, v[i], i + 1))
        return false;
    return true;
  }
};

// Whether all n values are finite; the checks above then have nothing to
// report, and a request that succeeds skips them.
bool AllFinite(const float* v, int n) {
  // Runs through all n values without an early exit; n = 0 gives true.
  bool fine = true;
  for (int i = 0; i < n; ++i)
    fine &= std::isfinite(v[i]);
  return fine;
}

}  // namespace

bool ArgumentsFinite(float wave, float rho, const float* lattice, int& ierr) {
  // The clamp keeps a negative or too large nComp from reading outside Occup.
  const CalcState& st = State();
  if (std::isfinite(wave) && std::isfinite(rho) && AllFinite(lattice, 6) && std::isfinite(st.Poisson) &&
      AllFinite(st.Occup.data(), std::clamp(st.nComp, 0, kMaxComp)))
    return true;
  Check ok{"Argument", kNotFiniteArgument, ierr};
  return ok("Wave", wave) && ok("Rho", rho) && ok("Lattice", lattice, 6) && ok("Poisson", st.Poisson) &&
         ok("Occup", st.Occup.data(), std::clamp(st.nComp, 0, kMaxComp));
}

bool ResultsFinite(int nReflex, const ReflexOutputs& out, float xr0, float xi0, float wave, float rho,
                   const float* lattice, int& ierr) {
  const CalcState& st = State();
  {
    const int n = std::max(nReflex, 0);
    bool fine = std::isfinite(wave) && std::isfinite(rho) && AllFinite(lattice, 6);
    // This list and the named checks below must cover the same values: one tested only below would
    // go unnoticed whenever this pass succeeds.
    if (fine && st.nComp > 0)
      fine = std::isfinite(xr0) && std::isfinite(xi0) && std::isfinite(st.EdgeE) &&
             AllFinite(st.Occup.data(), std::min(st.nComp, kMaxComp)) && AllFinite(out.QB, n) &&
             AllFinite(out.XrhMod, n) && AllFinite(out.XidMod, n) && AllFinite(out.XiqMod, n) &&
             AllFinite(out.XrhPhase, n) && AllFinite(out.XidPhase, n) && AllFinite(out.XiqPhase, n);
    if (fine)
      return true;
  }
  Check ok{"Result", kNotFiniteResult, ierr};
  if (!(ok("Wave", wave) && ok("Rho", rho) && ok("Lattice", lattice, 6)))
    return false;
  // Without components nothing was computed: the other outputs are as the
  // caller passed them.
  if (st.nComp <= 0)
    return true;
  if (!(ok("xr0", xr0) && ok("xi0", xi0) && ok("EdgeE", st.EdgeE) &&
        ok("Occup", st.Occup.data(), std::min(st.nComp, kMaxComp))))
    return false;
  // A negative nReflex becomes 0, so no output array is read.
  const int n = std::max(nReflex, 0);
  if (ok("QB", out.QB, n) && ok("XrhMod", out.XrhMod, n) && ok("XidMod", out.XidMod, n) &&
      ok("XiqMod", out.XiqMod, n) && ok("XrhPhase", out.XrhPhase, n) && ok("XidPhase", out.XidPhase, n) &&
      ok("XiqPhase", out.XiqPhase, n))
    return true;
  return false;
}

}  // namespace zyt
