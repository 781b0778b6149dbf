// `zyt calc`: one request, reported as text or as one JSON document.
#pragma once
#include <CLI/CLI.hpp>

#include "calc_request.h"
#include "zyt_call.h"

namespace zytcli {

// The check of --mode: -1..2, since modes 3 to 5 continue a previous request.
CLI::Validator CalcModeCheck();

// Runs the request and reports it; returns the exit status.
int RunCalc(const ZytCall& c, const HostInputs& host, bool json, bool strict);

}  // namespace zytcli
