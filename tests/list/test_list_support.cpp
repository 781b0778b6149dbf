/*
 * Runs listing requests for the tests and rebuilds the error text they should file.
 * ListTest::SetUp makes the temporary directory current and hands it to the lister; List then
 * allots a buffer, goes through CallList and cuts the stored names out of it. EntryChain reads the
 * shared control state, so take it before the call whose message it describes, and pass its tags
 * to Header.
 */
#include "test_list_support.h"

#include "list/list_request.h"
#include "serve/message.h"
#include "serve/platform.h"

namespace zyt_list_test {

using zyt_test::Pad;
using zyt_test::Trim;

void CallList(std::string_view db, int xkey, int fkey, int ckey, char* names, int len, int max, int& count,
              int& ierr) {
  try {
    zyt::ListRequest(db.data(), static_cast<int>(db.size()), &xkey, &fkey, &ckey, names, len, &max, &count, &ierr);
  } catch (const zyt::StopRequest& stop) {
    ierr = zyt::ReportListStop(stop);
  }
}

Listing List(std::string_view db, int xkey, int fkey, int ckey, int max, int len) {
  Listing out;
  // The ? fill shows up in a name wherever the request did not write.
  std::string buf(static_cast<std::size_t>(std::max(max, 0) * len), '?');
  CallList(db, xkey, fkey, ckey, buf.data(), len, max, out.count, out.ierr);
  // On overflow the count is max + 1, one more than the buffer holds: 3 with max 2 gives 2.
  int stored = std::min(std::max(out.count, 0), std::max(max, 0));
  for (int i = 0; i < stored; ++i)
    out.names.push_back(Trim(std::string_view(buf).substr(static_cast<std::size_t>(i * len),
                                                           static_cast<std::size_t>(len))));
  return out;
}

void UseDirectory(const std::string& dir) {
  zyt::Lister().DbPath = dir;
  zyt::Lister().DbDirLen = static_cast<int>(dir.size());
}

void ForgetDirectory() {
  zyt::Lister().DbPath.clear();
  zyt::Lister().DbDirLen = 0;
}

std::vector<std::string> ErrorFileLines() { return zyt_test::SplitLines(zyt_test::ReadFile("Zyt_list.err")); }

std::vector<std::string> Header(const std::vector<std::string>& tags) {
  std::vector<std::string> lines{"==> " + zyt::ProgramPath()};
  for (const auto& t : tags)
    lines.push_back("==> " + Pad(t, 16));
  return lines;
}

std::vector<std::string> EntryChain() {
  const auto& c = zyt::Control();
  std::vector<std::string> chain;
  if (!c.RoutineName.blank_or_nul())
    chain.emplace_back(c.RoutineName.trimmed());
  chain.emplace_back("Zyt_list");
  return chain;
}

void ListTest::SetUp() {
  cwd_ = std::make_unique<zyt_test::ScopedCwd>(dir_.path());
  UseDirectory(dir_.dir());
}

void ListTest::TearDown() {
  ForgetDirectory();
  cwd_.reset();
}

}  // namespace zyt_list_test
