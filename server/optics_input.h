// The bodies of /api/mirror and /api/filter checked and turned into the
// requests `zyt mirror` and `zyt filter` make.
#pragma once
#include <nlohmann/json.hpp>

#include "filter.h"
#include "mirror.h"

namespace zytcli {

// code, rho, roughness, layers and period (arrays of {code, thickness,
// roughness, rho}), periods, energy | wave | line, angle, from, to,
// angle_from, angle_to, points, unit ("mrad" or "deg"). Throws BadRequest.
MirrorRequest MirrorRequestFromJson(const nlohmann::json& body);
// filters (an array of {code, thickness_um, rho}), energy | from, to,
// points. Throws BadRequest.
FilterRequest FilterRequestFromJson(const nlohmann::json& body);

}  // namespace zytcli
