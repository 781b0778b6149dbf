/*
 * Defines the options of the rocking curve command and carries out a parsed one. RunCurve fills a
 * ZytCall from the material and wave options, has InputsOf turn the remaining options into
 * CurveInputs, and passes both to ComputeCurveRequest. Option errors are thrown as UsageError
 * before anything is computed. After that a failure of the material is told apart from one of the
 * reflection, and just one of JSON, CSV or text reaches stdout.
 */
#include "curve.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "calc.h"
#include "curve_output.h"
#include "messages.h"
#include "report.h"

namespace zytcli {

// The options are bound to the fields of o by reference, so o must outlive the parsing of app. An
// option that is not given leaves its field at the default set in CurveOptions.
CLI::App* AddCurveCommand(CLI::App& app, CurveOptions& o) {
  auto* cmd = app.add_subcommand("curve", "The rocking curve of one reflection (two-beam dynamical theory)");
  AddMaterialOptions(*cmd, o.material);
  AddWaveOptions(*cmd, o.wave);
  cmd->add_option("--geometry", o.geometry, "bragg (reflection, default) or laue (transmission)")
      ->check(CLI::IsMember({"bragg", "laue"}));
  cmd->add_option("--asym", o.asym,
                  "Asymmetry angle in degrees between the reflecting planes and the surface (Bragg) or its "
                  "normal (Laue); default 0")
      ->check(kNumber);
  cmd->add_option("--thickness", o.thickness, "Plate thickness in micrometres (default: semi-infinite)")
      ->check(kPositive);
  cmd->add_option("--polarisation", o.polarisation, "sigma (default), pi or unpolarised")
      ->check(CLI::IsMember({"sigma", "pi", "unpolarised", "unpolarized"}));
  cmd->add_option("--scan", o.scan, "angle (offsets in urad, default) or energy (offsets in eV)")
      ->check(CLI::IsMember({"angle", "energy"}));
  cmd->add_option("--from", o.from, "First offset from the Bragg angle (urad) or the energy (eV); default automatic")
      ->check(kNumber);
  cmd->add_option("--to", o.to, "Last offset")->check(kNumber);
  cmd->add_option("--points", o.points, "Number of points (default 501)")->check(IntRange(2, kMaxCurvePoints));
  cmd->add_option("--dispersion", o.dispersion,
                  "auto (default: the exact quartic at grazing angles), first-order or exact")
      ->check(CLI::IsMember({"auto", "first-order", "exact"}));
  cmd->add_flag("--json", o.json, "Print the curve and its figures as one JSON document");
  cmd->add_flag("--csv", o.csv, "Print the curve as CSV");
  return cmd;
}

namespace {

CurveInputs InputsOf(const CurveOptions& o) {
  CurveInputs in;
  // The names are dereferenced without a test here and below, because the IsMember checks in
  // AddCurveCommand let only listed names through. A name added to one of those lists must also be
  // known to its FromName function.
  in.geometry = *GeometryFromName(o.geometry);
  // The limits themselves are excluded: 89.9 passes, 90 and -90 do not. The isfinite test is
  // needed for NaN, which would pass the comparison.
  if (!std::isfinite(o.asym) || std::fabs(o.asym) >= 90)
    throw UsageError("--asym: the asymmetry angle must lie between -90 and 90 degrees");
  in.asym = o.asym;
  in.thickness_um = o.thickness;
  in.scan.axis = *ScanAxisFromName(o.scan);
  in.scan.polarisation = *PolarisationFromName(o.polarisation);
  in.scan.dispersion = *DispersionFromName(o.dispersion);
  if (o.from.has_value() != o.to.has_value())
    throw UsageError("--from and --to go together");
  // Written as a negated less-than so that equal ends and NaN are refused as well. Reading *o.to
  // is fine here, since the test above has made sure that both ends are given or neither is.
  if (o.from && !(*o.from < *o.to))
    throw UsageError("--from must be smaller than --to");
  in.scan.from = o.from;
  in.scan.to = o.to;
  in.scan.points = o.points;
  // Only the Bragg case may go without a thickness, which then stands for a semi-infinite crystal.
  if (in.geometry == Geometry::laue && !o.thickness)
    throw UsageError("--thickness: a Laue-case curve needs the thickness of the plate");
  if (o.json && o.csv)
    throw UsageError("--json and --csv: choose one");
  return in;
}

}  // namespace

int RunCurve(const CurveOptions& o) {
  ZytCall c;
  ApplyMaterial(o.material, c);
  ApplyWave(o.wave, c);
  // The failure branch below reads rows.at(0) as the one reflection of the curve, which rests on
  // this check.
  if (c.hkl.size() != 1)
    throw UsageError("--hkl: a curve takes exactly one reflection");
  const CurveInputs in = InputsOf(o);
  HostInputs host;
  host.energy = o.wave.energy;
  CurveResult res = ComputeCurveRequest(c, host, in);
  if (!res.calc.MaterialOk()) {
    PrintMaterialFailure(res.calc);
    if (o.json)
      PrintJson(CurveJson(res, in));
    return kExitFailure;
  }
  if (!res.Ok()) {
    const ReflexRow& row = res.calc.rows.at(0);
    std::fprintf(stderr, "zyt: reflection (%s): %s\n", HklText(row.hkl, res.calc.call.symmetry, " ").c_str(),
                 res.reason.c_str());
    if (!row.messages.empty())
      PrintFailure(row.ierr, row.messages);
    // With --json a failure also gives a document on stdout; --csv and text print nothing there.
    if (o.json)
      PrintJson(CurveJson(res, in));
    return kExitFailure;
  }
  if (o.json)
    PrintJson(CurveJson(res, in));
  else if (o.csv)
    std::cout << CurveCsv(res, in);
  else
    std::cout << CurveText(res, in);
  FlushOutput();  // the output before the warnings on stderr
  PrintRequestWarnings(res.calc);
  return 0;
}

}  // namespace zytcli
