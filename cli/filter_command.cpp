/*
 * Defines the filter command and runs it. RunFilter parses each --filter text into a layer, keeps
 * the layers in the order given, and hands the request to ComputeFilter for one energy or a curve.
 * Contradictory options and input that ComputeFilter refuses end as UsageError. A failed material
 * or a table error gives a failure message, preceded by a JSON document if --json was given.
 */
#include "filter_command.h"

#include <cstdio>
#include <iostream>

#include "filter.h"
#include "messages.h"
#include "options.h"
#include "zyt_call.h"

namespace zytcli {

namespace {

// The largest curve the program computes; the server takes fewer.
constexpr int kMaxPoints = 1000000;

// CODE,THICKNESS_UM[,RHO].
FilterLayer ParseFilter(const std::string& text) {
  // "Al,25,2.7" gives code Al, 25 micrometres and a density of 2.7 g/cm^3. The density may be left
  // out or left empty, and material.rho then keeps its initial value.
  const std::vector<std::string> f = SplitList(text);
  if (f.size() < 2 || f.size() > 3 || f[0].empty())
    throw UsageError("--filter: " + text + " is not CODE,THICKNESS_UM[,RHO]");
  FilterLayer l;
  l.material.code = f[0];
  l.thickness_um = NumberField(f[1], "--filter thickness");
  if (f.size() > 2 && !f[2].empty())
    l.material.rho = NumberField(f[2], "--filter density");
  return l;
}



}  // namespace

CLI::App* AddFilterCommand(CLI::App& app, FilterOptions& o) {
  auto* c = app.add_subcommand("filter", "Transmission of a stack of filters and windows against energy");
  c->add_option("--filter", o.filters, "A filter: CODE,THICKNESS_UM[,RHO] (micrometres, g/cm^3); repeatable")
      ->required();
  c->add_option("--energy", o.energy, "One energy, keV")->check(kPositive);
  c->add_option("--from", o.from, "First energy of the curve, keV (default 4)")->check(kPositive);
  c->add_option("--to", o.to, "Last energy, keV (default 40)")->check(kPositive);
  // The same limit goes to ComputeFilter in RunFilter, so the option check and the computation
  // agree on the largest curve.
  c->add_option("--points", o.points, "Number of points (default 361)")->check(IntRange(1, kMaxPoints));
  c->add_flag("--json", o.json, "Print the results as one JSON document");
  c->add_flag("--csv", o.csv, "Print the curve as CSV");
  return c;
}

int RunFilter(const FilterOptions& o) {
  if (o.json && o.csv)
    throw UsageError("--json and --csv: give one");
  FilterRequest req;
  for (const auto& f : o.filters)
    req.filters.push_back(ParseFilter(f));
  req.energy = o.energy;
  req.from = o.from;
  req.to = o.to;
  req.points = o.points;
  if (req.energy && o.points)
    throw UsageError("--points belongs to a curve, not with --energy");
  FilterResult r;
  try {
    r = ComputeFilter(req, kMaxPoints);
  } catch (const OpticsInputError& e) {
    // Rethrown so that input found wrong during the computation is reported in the same way as a
    // wrong option.
    throw UsageError(e.what());
  }
  // Both failure cases are handled before any report or CSV is written, so those formats leave
  // stdout empty on failure.
  if (r.failure) {
    if (o.json)
      PrintJson(FilterJson(r));
    return PrintMaterialFailure(*r.failure);
  }
  if (!r.table_error.empty()) {
    if (o.json)
      PrintJson(FilterJson(r));
    std::fprintf(stderr, "zyt: %s\n", r.table_error.c_str());
    return kExitFailure;
  }
  if (o.json)
    PrintJson(FilterJson(r));
  else if (o.csv)
    std::cout << FilterCsv(r);
  else
    std::cout << FilterReport(r);
  PrintHostWarnings(r.warnings);
  return 0;
}

}  // namespace zytcli
