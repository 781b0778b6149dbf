// `zyt calc`: one request, reported as text or as one JSON document.
#pragma once
#include <CLI/CLI.hpp>

#include "calc_request.h"
#include "zyt_call.h"

namespace zytcli {

// The check of --mode: -1..2, since modes 3 to 5 continue a previous request.
CLI::Validator CalcModeCheck();

// A failed material on stderr: the plain reason (kept in res.reason), then
// the library's lines.
void PrintMaterialFailure(CalcResult& res);
// The library's warning lines and the host's own of a request that succeeded.
void PrintRequestWarnings(const CalcResult& res);

// Runs the request and reports it; returns the exit status.
int RunCalc(const ZytCall& c, const HostInputs& host, bool json, bool strict);

}  // namespace zytcli
