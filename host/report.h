// The outputs of one request as a person reads them, and as one JSON
// document for scripts; both carry the same numbers.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "calc_request.h"
#include "zyt_call.h"

namespace zytcli {

std::string ReportText(const CalcResult& res);
nlohmann::json ReportJson(const CalcResult& res);
// The document of `zyt calc --json` and of the web API: ReportJson with the
// error code of the whole request (0 when it succeeded, else the material's
// or the first failed reflection's code; each reflection carries its own),
// or when the material failed the code, the message lines and a plain
// reason only.
nlohmann::json ResultJson(const CalcResult& res, bool strict = false);

// The shortest decimal text that reads back as the same 32-bit float, so
// printed numbers are the library's numbers exactly.
std::string FloatText(float v);
// The double that reads as that shortest decimal form: the number every
// host shows for a float of the library.
double FloatValue(float v);
// A float as a JSON number with that shortest decimal form (null when not finite).
nlohmann::json FloatJson(float v);

// printf into a string (lines of a report: at most 255 characters).
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// One report line: a label padded to its column, then the value.
void Row(std::string& out, const char* label, const std::string& value);

// Indices as the material uses them: (h k l), or (h k i l) for hexagonal.
std::string HklText(const Miller& m, int symmetry, const char* sep);

}  // namespace zytcli
