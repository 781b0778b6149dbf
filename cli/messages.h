// How the program reports what the libraries said: failures and warnings on
// stderr, with the library's message lines as they stand.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exit_status.h"

namespace zytcli {

// Flushes standard output (both std::cout and stdio). Returns 0, or the errno
// of the first write error seen (-1 when none was set).
int FlushOutput();

// Failure lines, preceded by a plain reason when the library gave none.
// `reason_shown`: the caller has printed a plain reason already.
void PrintFailure(int ierr, const std::vector<std::string>& lines, const std::string& context = {},
                  bool reason_shown = false);
void PrintWarning(const std::vector<std::string>& lines, const std::string& context = {});

// A JSON document on standard output, indented.
void PrintJson(const nlohmann::json& j);

// The host's own warning lines on stderr ("zyt: warning: ..."), after the
// output that precedes them.
void PrintHostWarnings(const std::vector<std::string>& warnings);

// A material of a mirror or filter stack that the library refused: its
// plain reason, then the library's lines. Returns the exit status.
struct MaterialFailure;
int PrintMaterialFailure(const MaterialFailure& f);

}  // namespace zytcli
