#include "messages.h"

#include <cstdio>

namespace zytcli {

namespace {
void PrintLines(const std::vector<std::string>& lines) {
  for (const auto& l : lines) std::fprintf(stderr, "%s\n", l.c_str());
}
}  // namespace

void PrintFailure(int ierr, const std::vector<std::string>& lines, const std::string& context) {
  PrintLines(lines);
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

}  // namespace zytcli
