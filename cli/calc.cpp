/*
 * Runs one request and turns its result into output and an exit status. RunCalc computes first,
 * then writes the report or JSON document to stdout, while notes, warnings and errors go to
 * stderr. PrintMaterialFailure and PrintRequestWarnings do the stderr part for a caller that
 * writes its own output, as RunCurve does. A failed material ends the run before the reflections
 * are looked at.
 */
#include "calc.h"

#include <cstdio>
#include <iostream>

#include "list_request.h"
#include "messages.h"
#include "options.h"
#include "reasons.h"
#include "report.h"

namespace zytcli {

// Modes 3 to 5 continue the previous request of the process: a zyt process
// makes only one, so there is nothing to continue.
CLI::Validator CalcModeCheck() {
  return CLI::Validator(
      [](std::string& s) -> std::string {
        const std::string range = IntRange(-1, 5)(s);
        if (!range.empty())
          return range;
        // The range check has to come first, since std::stoi throws on text that is no number.
        // Mode 3 passes that check and is turned down here, with a message that says why.
        const int v = std::stoi(s);
        if (v >= 3)
          return "mode " + std::to_string(v) +
                 " continues a previous request, and a zyt calc process has made none: use "
                 "-1, 0, 1 or 2";
        return {};
      },
      "");
}

namespace {

std::vector<std::string> Names(const std::string& file) { return ListNames(file, 0, 0, 0).names; }


}  // namespace

void PrintMaterialFailure(CalcResult& res) {
  res.reason = FailureReason(res.call, Names);
  if (!res.reason.empty())
    std::fprintf(stderr, "zyt: %s\n", res.reason.c_str());
  PrintFailure(res.call.ierr, res.messages, {}, !res.reason.empty());
}

void PrintRequestWarnings(const CalcResult& res) {
  if (!res.messages.empty())
    PrintWarning(res.messages);
  for (const auto& w : res.warnings)
    std::fprintf(stderr, "zyt: warning: %s\n", w.c_str());
}

int RunCalc(const ZytCall& c, const HostInputs& host, bool json, bool strict) {
  CalcResult res = ComputeRequest(c, host, Names);
  for (const auto& n : res.notes)
    std::fprintf(stderr, "zyt: note: %s\n", n.c_str());
  if (!res.MaterialOk()) {
    res.reason = FailureReason(res.call, Names);
    if (!res.reason.empty())
      std::fprintf(stderr, "zyt: %s\n", res.reason.c_str());
    PrintFailure(res.call.ierr, res.messages, {}, !res.reason.empty());
    // A failed material still yields a JSON document on stdout, next to the text on stderr.
    if (json)
      PrintJson(ResultJson(res));
    return kExitFailure;
  }
  if (json)
    PrintJson(ResultJson(res, strict));
  else
    std::cout << ReportText(res);
  FlushOutput();  // the report before the warnings on stderr
  // Decides how failed rows count. If the second of three reflections fails and ok holds, its line
  // is marked as a warning and the status is 0; otherwise the line has no such mark, that row's
  // messages follow and the status is kExitFailure.
  const bool ok = res.Succeeded(strict);
  if (!res.messages.empty())
    PrintWarning(res.messages);
  for (const auto& w : res.warnings)
    std::fprintf(stderr, "zyt: warning: %s\n", w.c_str());
  const ReflexRow* first_failed = nullptr;
  for (const auto& row : res.rows) {
    if (row.ok)
      continue;
    if (!first_failed)
      first_failed = &row;
    std::fprintf(stderr, "zyt: %sreflection (%s): %s\n", ok ? "warning: " : "",
                 HklText(row.hkl, res.call.symmetry, " ").c_str(), row.error.c_str());
  }
  if (!ok && first_failed) {
    PrintFailure(res.Code(strict), first_failed->messages);
    return kExitFailure;
  }
  return 0;
}

}  // namespace zytcli
