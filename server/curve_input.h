// The bodies of /api/curve and /api/reflections checked and turned into the
// requests `zyt curve` and `zyt reflections` make.
#pragma once
#include <nlohmann/json.hpp>

#include "calc_request.h"
#include "curve_request.h"
#include "reflection_list.h"
#include "zyt_call.h"

namespace zytcli {

// The most points one curve of the API may have.
constexpr int kMaxApiCurvePoints = 10001;

struct ApiCurveRequest {
  ZytCall call;
  HostInputs host;
  CurveInputs curve;
};
// The fields of /api/calc with exactly one reflection in hkl, and geometry
// (bragg | laue), asym, thickness_um, polarisation (sigma | pi |
// unpolarised), scan (angle | energy), from, to, points, dispersion (auto |
// first-order | exact). Throws BadRequest.
ApiCurveRequest CurveRequestFromJson(const nlohmann::json& body);

struct ApiReflectionsRequest {
  ZytCall call;
  HostInputs host;
  ReflectionLimits limits;
};
// The material and wavelength fields of /api/calc (no hkl), and
// max_sin_theta_over_lambda, min_d_spacing, sort (d | angle | strength),
// allowed_only. Throws BadRequest.
ApiReflectionsRequest ReflectionsRequestFromJson(const nlohmann::json& body);

}  // namespace zytcli
