// The outputs of one request as a person reads them, and as one JSON
// document for scripts; both carry the same numbers.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "zyt_call.h"

namespace zytcli {

std::string ReportText(const ZytCall& c);
nlohmann::json ReportJson(const ZytCall& c);
// The document of `zyt calc --json` and of the web API: ReportJson with the
// error code, or on a failure the code and the message lines only.
nlohmann::json ResultJson(const ZytCall& c);

// The shortest decimal text that reads back as the same 32-bit float, so
// printed numbers are the library's numbers exactly.
std::string FloatText(float v);
// A float as a JSON number with that shortest decimal form.
nlohmann::json FloatJson(float v);

// Indices as the material uses them: (h k l), or (h k i l) for hexagonal.
std::string HklText(const Miller& m, int symmetry, const char* sep);

}  // namespace zytcli
