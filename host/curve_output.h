// A rocking curve as a report, as one JSON document and as CSV; all three
// carry the same numbers.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "curve_request.h"

namespace zytcli {

std::string CurveText(const CurveResult& res, const CurveInputs& in);
// The document of `zyt curve --json` and of /api/curve; on a failure the
// code, the message lines and the reason (the material's or the curve's).
nlohmann::json CurveJson(const CurveResult& res, const CurveInputs& in);
// angle_urad (or energy_ev), reflectivity, transmission: a header, a row per point.
std::string CurveCsv(const CurveResult& res, const CurveInputs& in);

}  // namespace zytcli
