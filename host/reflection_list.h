// Every reflection of a crystal that exists at the energy, down to a
// d-spacing (or up to a sin(theta)/lambda), computed by the library one
// request for all, and grouped: reflections equal in d and |xrh| make one
// entry with their count.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "calc_request.h"
#include "dynamical.h"
#include "zyt_call.h"

namespace zytcli {

enum class ReflexOrder { d, angle, strength };
// "d", "angle" or "strength"; none for any other name.
std::optional<ReflexOrder> ReflexOrderFromName(const std::string& s);

struct ReflectionLimits {
  std::optional<double> max_stol;  // sin(theta)/lambda, 1/Angstrom
  std::optional<double> min_d;     // Angstrom
  ReflexOrder order = ReflexOrder::d;
  bool allowed_only = false;  // leave out the forbidden ones
};

// More candidates than this are refused: the limit asks for too much.
constexpr int kMaxListCandidates = 200000;

struct ListedReflection {
  Miller hkl;        // the group's representative, the largest indices
  int count = 1;     // reflections in the group
  double d = 0;      // Angstrom
  double bragg_angle = 0;  // degrees, double precision from d and lambda
  ReflexOut out;     // the library's outputs for the representative
  bool forbidden = false;
  std::optional<Dynamical> dyn;  // symmetric Bragg case
};

struct ReflectionList {
  CalcResult material;  // the zero-order request: the material, its warnings
  double wave = 0;      // Angstrom
  double min_d = 0;     // Angstrom, the limit applied
  std::vector<ListedReflection> reflections;
  std::string error;    // a refusal of the list itself
  bool Ok() const { return material.MaterialOk() && error.empty(); }
};

// Runs the request's material (its hkl are ignored) and lists its
// reflections. Several library calls, like ComputeRequest.
ReflectionList ListReflections(const ZytCall& request, const HostInputs& host, const ReflectionLimits& limits);

}  // namespace zytcli
