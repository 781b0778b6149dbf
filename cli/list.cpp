/*
 * Prints what ListNames returns, either as bare names one a line or, for the coord file, as a
 * table or JSON array made by DescribeCoord. Both functions test ierr first, so a failed listing
 * puts nothing on standard output and returns kExitFailure. Nothing is flushed here: the program's
 * exit path flushes both output streams and checks them.
 */
#include "list.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "list_request.h"
#include "messages.h"
#include "report.h"
#include "symmetry.h"

namespace zytcli {

int RunList(const std::string& file, int xkey, int fkey, int ckey) {
  ListResult r = ListNames(file, xkey, fkey, ckey);
  if (r.ierr != 0) {
    PrintFailure(r.ierr, r.messages, "listing " + file);
    return kExitFailure;
  }
  for (const auto& n : r.names)
    std::printf("%s\n", n.c_str());
  return 0;
}

int RunListLong(int xkey, int fkey, int ckey, bool json) {
  ListResult r = ListNames("coord", xkey, fkey, ckey);
  if (r.ierr != 0) {
    PrintFailure(r.ierr, r.messages, "listing coord");
    return kExitFailure;
  }
  const std::vector<CoordEntry> entries = DescribeCoord(r.names);
  if (json) {
    std::cout << CoordListJson(entries).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return 0;
  }
  // The starting widths are the lengths of the headings "code" and "formula", so a column is never
  // narrower than its title.
  std::size_t wc = 4, wf = 7;
  for (const auto& e : entries) {
    wc = std::max(wc, e.code.size());
    wf = std::max(wf, e.formula.size());
  }
  std::printf("%-*s  %-*s  %-24s  %10s  %10s  %9s  %s\n", static_cast<int>(wc), "code", static_cast<int>(wf),
              "formula", "symmetry", "a/A", "c/A", "g/cm^3", "common names");
  for (const auto& e : entries) {
    // An entry with an error code of its own still gets a row, so one bad structure neither ends
    // the table nor changes the exit status.
    if (e.ierr != 0) {
      std::printf("%-*s  %-*s  %s\n", static_cast<int>(wc), e.code.c_str(), static_cast<int>(wf), "-",
                  ("not computable, error code " + std::to_string(e.ierr)).c_str());
      continue;
    }
    const bool amorphous = e.symmetry == kAmorphous;
    // c only where it differs from a: the cubic cell has one constant.
    const bool show_c = !amorphous && e.c != e.a;
    std::string names;
    // Gives "  A, B": the two leading spaces separate the names from the density, and an entry
    // without names adds nothing to its row.
    for (const auto& n : e.names)
      names += (names.empty() ? "  " : ", ") + n;
    std::printf("%-*s  %-*s  %-24s  %10s  %10s  %9.6g%s\n", static_cast<int>(wc), e.code.c_str(),
                static_cast<int>(wf), e.formula.c_str(), SymmetryName(e.symmetry).c_str(),
                amorphous ? "-" : FloatText(e.a).c_str(), show_c ? FloatText(e.c).c_str() : "-",
                static_cast<double>(e.density), names.c_str());
  }
  return 0;
}

}  // namespace zytcli
