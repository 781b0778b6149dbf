/*
 * Gives the commands their common way to print JSON on standard output and failures and warnings
 * on stderr. The library's lines pass through unchanged, next to lines that start with "zyt:" and
 * carry the context or error code. FlushOutput keeps its first failure for the life of the
 * process, so the check at exit still sees an error met by an earlier flush.
 */
#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "optics_material.h"
#include "reasons.h"

namespace zytcli {

namespace {
void PrintLines(const std::vector<std::string>& lines) {
  for (const auto& l : lines)
    std::fprintf(stderr, "%s\n", l.c_str());
}
}  // namespace

int FlushOutput() {
  // The first failure's errno; a later flush of a failed stream says nothing new.
  static int first_error = 0;
  errno = 0;
  std::cout.flush();
  // Both streams are tested because the commands write through printf as well as std::cout. ferror
  // also catches a stdio write that failed before this call.
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout;
  // A stream that had failed earlier can leave errno at 0, so -1 records a failure of unknown
  // cause.
  if (failed && first_error == 0)
    first_error = errno != 0 ? errno : -1;
  return first_error;
}

void PrintFailure(int ierr, const std::vector<std::string>& lines, const std::string& context, bool reason_shown) {
  if (lines.empty() && !reason_shown)
    std::fprintf(stderr, "zyt: %s\n", NoMessageReason(ierr).c_str());
  PrintLines(lines);
  // The sign of the code selects the wording: -3 with the context "listing coord" gives "zyt:
  // listing coord input incomplete, error code -3".
  const char* what = ierr < 0 ? "input incomplete" : "failed";
  if (context.empty())
    std::fprintf(stderr, "zyt: %s, error code %d\n", what, ierr);
  else
    std::fprintf(stderr, "zyt: %s %s, error code %d\n", context.c_str(), what, ierr);
}

void PrintWarning(const std::vector<std::string>& lines, const std::string& context) {
  if (context.empty())
    std::fprintf(stderr, "zyt: warning:\n");
  else
    std::fprintf(stderr, "zyt: warning %s:\n", context.c_str());
  PrintLines(lines);
}

void PrintJson(const nlohmann::json& j) {
  std::cout << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void PrintHostWarnings(const std::vector<std::string>& warnings) {
  FlushOutput();
  for (const auto& w : warnings)
    std::fprintf(stderr, "zyt: warning: %s\n", w.c_str());
}

int PrintMaterialFailure(const MaterialFailure& f) {
  std::fprintf(stderr, "zyt: %s\n", f.Reason().c_str());
  // The reason was printed just above, so the last argument keeps PrintFailure from adding a
  // second one when there are no message lines.
  PrintFailure(f.ierr, f.messages, {}, true);
  return kExitFailure;
}

}  // namespace zytcli
