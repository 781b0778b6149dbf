/*
 * Lists the reflections of one crystal at one energy as text, CSV or JSON. RunReflections checks
 * the options that AddReflectionsCommand bound, fills a ZytCall through ApplyMaterial and
 * ApplyWave, and gives it to ListReflections with the limits. Failures come back inside the list,
 * from the material or as an error text, and with --json the document is printed for them too.
 */
#include "reflections.h"

#include <cstdio>
#include <iostream>

#include "calc.h"
#include "messages.h"
#include "reflection_output.h"

namespace zytcli {

CLI::App* AddReflectionsCommand(CLI::App& app, ReflectionsOptions& o) {
  auto* cmd = app.add_subcommand("reflections", "Every reflection of a crystal that exists at the energy");
  AddMaterialOptions(*cmd, o.material);
  AddWaveOptions(*cmd, o.wave);
  cmd->add_option("--stol", o.stol, "Up to this sin(theta)/lambda, 1/Angstrom (default: all that exist)")
      ->check(kPositive);
  cmd->add_option("--dmin", o.dmin, "Down to this d-spacing, Angstrom")->check(kPositive);
  cmd->add_option("--sort", o.sort, "d (default, largest first), angle or strength (largest |xrh| first)")
      ->check(CLI::IsMember({"d", "angle", "strength"}));
  cmd->add_flag("--allowed", o.allowed, "Leave out the forbidden reflections");
  cmd->add_flag("--json", o.json, "Print the list as one JSON document");
  cmd->add_flag("--csv", o.csv, "Print the list as CSV");
  return cmd;
}

int RunReflections(const ReflectionsOptions& o) {
  if (o.json && o.csv)
    throw UsageError("--json and --csv: choose one");
  // --hkl comes along with the shared material options, so it has to be refused here.
  if (!o.material.hkl.empty())
    throw UsageError("--hkl: the list takes every reflection; use --stol or --dmin to limit it");
  ZytCall c;
  // The default code goes into a copy because o is const. It is set before ApplyMaterial because,
  // as the help of --hkl says, a request without a code would get the default reflection 4,0,0.
  MaterialOptions m = o.material;
  if (!m.code)
    m.code = "Si";
  ApplyMaterial(m, c);
  ApplyWave(o.wave, c);
  HostInputs host;
  host.energy = o.wave.energy;
  ReflectionLimits limits;
  limits.max_stol = o.stol;
  limits.min_d = o.dmin;
  // The option check admits three names; the fallback gives order d for a name that
  // ReflexOrderFromName does not know.
  limits.order = ReflexOrderFromName(o.sort).value_or(ReflexOrder::d);
  limits.allowed_only = o.allowed;
  ReflectionList list = ListReflections(c, host, limits);
  auto print_json = [&] { PrintJson(ReflectionsJson(list)); };
  if (!list.material.MaterialOk()) {
    PrintMaterialFailure(list.material);
    if (o.json)
      print_json();
    return kExitFailure;
  }
  if (!list.error.empty()) {
    std::fprintf(stderr, "zyt: %s\n", list.error.c_str());
    if (o.json)
      print_json();
    return kExitFailure;
  }
  if (o.json)
    print_json();
  else if (o.csv)
    std::cout << ReflectionsCsv(list);
  else
    std::cout << ReflectionsText(list);
  FlushOutput();  // the output before the warnings on stderr
  PrintRequestWarnings(list.material);
  return 0;
}

}  // namespace zytcli
