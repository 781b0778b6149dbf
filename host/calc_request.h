// One calculation as the hosts make it: the material once, then its
// reflections, so that a reflection that cannot be computed gets a row of
// its own and the others still come out.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "reasons.h"
#include "zyt_call.h"

namespace zytcli {

struct ReflexRow {
  Miller hkl;
  bool ok = false;                    // computed
  int ierr = 0;                       // the library's code when it failed
  std::string error;                  // plain reason when not computed
  std::vector<std::string> messages;  // the library's lines for this reflection
  std::optional<double> lambda_over_2d;
  ReflexOut out;  // when ok
};

// What the host adds to the library's request.
struct HostInputs {
  std::optional<double> energy;  // keV exactly as asked, when given as an energy
  double asym = 0;               // asymmetry angle in degrees
};

struct CalcResult {
  ZytCall call;  // the material's request; its reflex holds each ok row's outputs
  HostInputs host;
  std::vector<ReflexRow> rows;        // one per reflection asked for
  double energy = 0;                  // keV: as asked, else from the wavelength
  std::vector<std::string> messages;  // the library's warning (or failure) lines
  std::vector<std::string> warnings;  // the host's own warning lines
  std::vector<std::string> notes;     // how the request was read: "kapton → Kapton"
  std::string reason;                 // plain reason of a failed material

  bool MaterialOk() const { return call.ierr == 0; }
  int RowsOk() const;
  int RowsFailed() const;
  // Whether the request as a whole succeeded: the material computed and,
  // when reflections were asked, at least one of them (every one if strict).
  bool Succeeded(bool strict) const;
  // 0 when it succeeded, else the material's code or the first failed
  // reflection's (1 for one the host refused).
  int Code(bool strict) const;
};

// Runs the request: the material and zero order with the request's mode,
// then its reflections with the material kept (mode 5), one by one when one
// of them fails. A code the library does not know is looked up in `names`
// (codes of coord and atom, and the alias table; see names.h) and, when it
// means one code, computed as that with a note. Several library calls: a
// caller that shares the library with other threads holds its lock for the
// whole of this (`names` may take the lister's lock inside it).
CalcResult ComputeRequest(const ZytCall& request, const HostInputs& host, const NameSource& names = {});

// The plain reason of one reflection that the library refused.
std::string ReflexReason(const ReflexRow& row);

}  // namespace zytcli
