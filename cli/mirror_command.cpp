/*
 * Turns the options of the mirror command into a MirrorRequest, has it computed and prints the
 * curve as a report, JSON or CSV. The parser fills the MirrorOptions bound by AddMirrorCommand
 * before RunMirror reads it. RunMirror sets the substrate, layers and period first, then the
 * radiation and scan limits through ApplyMirrorRadiation, and calls ComputeMirror last. Input
 * refused at one of these steps leaves as a UsageError, while a material that was refused comes
 * back inside the result.
 */
#include "mirror_command.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "messages.h"
#include "mirror.h"
#include "options.h"
#include "zyt_call.h"

namespace zytcli {

namespace {

// The largest curve the program computes; the server takes fewer.
constexpr int kMaxPoints = 1000000;

// CODE,THICKNESS[,ROUGHNESS[,RHO]] (Angstrom, g/cm^3).
MirrorLayer ParseLayer(const std::string& text, const std::string& what) {
  // SplitList keeps empty fields, so the position of a field decides its meaning. "Au,300,,19.3"
  // has four: the empty third leaves the roughness at its default and 19.3 becomes the density.
  // `what` starts the messages, as in "--layer 2 thickness: x is not a number".
  const std::vector<std::string> f = SplitList(text);
  if (f.size() < 2 || f.size() > 4 || f[0].empty())
    throw UsageError(what + ": " + text + " is not CODE,THICKNESS[,ROUGHNESS[,RHO]]");
  MirrorLayer l;
  l.material.code = f[0];
  l.thickness = NumberField(f[1], what + " thickness");
  if (f.size() > 2 && !f[2].empty())
    l.roughness = NumberField(f[2], what + " roughness");
  if (f.size() > 3 && !f[3].empty())
    l.material.rho = NumberField(f[3], what + " density");
  return l;
}



}  // namespace

CLI::App* AddMirrorCommand(CLI::App& app, MirrorOptions& o) {
  auto* c = app.add_subcommand("mirror", "Reflectivity of a mirror, coated mirror or multilayer against angle or energy");
  c->add_option("--code", o.code, "Substrate material: code, element or formula")->required();
  c->add_option("--rho", o.rho, "Substrate density, g/cm^3 (a formula needs it)")->check(kNonNegative);
  c->add_option("--roughness", o.roughness, "Substrate rms roughness, Angstrom")->check(kNonNegative);
  c->add_option("--layer", o.layers,
                "A layer from the surface down: CODE,THICKNESS[,ROUGHNESS[,RHO]] (Angstrom, g/cm^3); repeatable");
  c->add_option("--period", o.period,
                "A layer of a multilayer period, from the top: CODE,THICKNESS[,ROUGHNESS[,RHO]]; repeatable");
  // The range starts at 1, so a value of 0 in RunMirror can only mean that the option was not
  // given.
  c->add_option("--periods", o.periods, "Number of periods of the multilayer")->check(IntRange(1, 100000));
  c->add_option("--line", o.line, "X-ray line of an angle curve (default Cu-Ka1)");
  c->add_option("--wave", o.wave, "Wavelength of an angle curve, Angstrom")->check(kPositive);
  c->add_option("--energy", o.energy, "Energy of an angle curve, keV")->check(kPositive);
  c->add_option("--angle", o.angle, "Grazing angle: gives a curve against energy")->check(kPositive);
  c->add_option("--angle-from", o.angle_from, "First angle of an angle curve (default 0)")->check(kNonNegative);
  c->add_option("--angle-to", o.angle_to, "Last angle (default a few critical angles, or past the third Bragg peak)")
      ->check(kNonNegative);
  c->add_option("--from", o.from, "First energy of an energy curve, keV (default 4)")->check(kPositive);
  c->add_option("--to", o.to, "Last energy, keV (default 40)")->check(kPositive);
  c->add_option("--points", o.points, "Number of points (default 501 angles, 361 energies)")
      ->check(IntRange(1, kMaxPoints));
  c->add_option("--unit", o.unit, "Angle unit: mrad (default) or deg")->check(CLI::IsMember({"mrad", "deg"}));
  c->add_flag("--json", o.json, "Print the curve as one JSON document");
  c->add_flag("--csv", o.csv, "Print the curve as CSV");
  return c;
}

int RunMirror(const MirrorOptions& o) {
  if (o.json && o.csv)
    throw UsageError("--json and --csv: give one");
  MirrorRequest req;
  req.substrate = {o.code, o.rho};
  req.substrate_roughness = o.roughness;
  // Layers keep the order of the command line, from the surface down. The messages count them from
  // 1, so "--layer 2" is the second one typed.
  for (std::size_t i = 0; i < o.layers.size(); ++i)
    req.layers.push_back(ParseLayer(o.layers[i], "--layer " + std::to_string(i + 1)));
  for (std::size_t i = 0; i < o.period.size(); ++i)
    req.period.push_back(ParseLayer(o.period[i], "--period " + std::to_string(i + 1)));
  // --period and --periods are useless without each other, so either one alone is refused before
  // anything is computed.
  if (!o.period.empty() && o.periods == 0)
    throw UsageError("--period needs --periods");
  if (o.period.empty() && o.periods != 0)
    throw UsageError("--periods needs --period");
  req.periods = o.periods;
  // The option check admits mrad and deg only, so whatever is not deg is mrad.
  req.unit = o.unit == "deg" ? AngleUnit::kDeg : AngleUnit::kMrad;
  // This is 0 when --points was not given. The default in its help text depends on the kind of
  // curve, so no number is filled in here.
  req.points = o.points;
  try {
    // The callback spells the name of an input as the option it came from: angle_from becomes
    // --angle-from. The string_view is copied first because the replacement needs a string it can
    // change.
    ApplyMirrorRadiation(req, {o.line, o.wave, o.energy, o.angle, o.from, o.to, o.angle_from, o.angle_to},
                         [](std::string_view input) {
                           std::string option = "--" + std::string(input);
                           std::replace(option.begin(), option.end(), '_', '-');
                           return option;
                         });
  } catch (const OpticsInputError& e) {
    throw UsageError(e.what());
  }
  MirrorResult r;
  try {
    r = ComputeMirror(req, kMaxPoints);
  } catch (const OpticsInputError& e) {
    throw UsageError(e.what());
  }
  // With --json the document is printed for a refused material too, so a program reading standard
  // output still gets one. The other two forms leave only the lines on stderr.
  if (r.failure) {
    if (o.json)
      PrintJson(MirrorJson(r));
    return PrintMaterialFailure(*r.failure);
  }
  if (o.json)
    PrintJson(MirrorJson(r));
  else if (o.csv)
    std::cout << MirrorCsv(r, req.unit);
  else
    std::cout << MirrorReport(r, req.unit);
  // PrintHostWarnings flushes standard output before it writes, so the curve comes out ahead of
  // the warnings.
  PrintHostWarnings(r.warnings);
  return 0;
}

}  // namespace zytcli
