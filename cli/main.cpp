// zyt: X-ray optical constants from the command line.
//   zyt calc   one request (default: Si, reflection 400, Cu-Ka1)
//   zyt list   the names a database file holds
//   zyt scan   an energy or wavelength scan as CSV
//   zyt curve  the rocking curve of one reflection
//   zyt reflections  every reflection of a crystal at the energy
//   zyt serve  the web form and its JSON API
//   zyt db     databases of your own: init, add a CIF, show, remove
//   zyt mirror reflectivity of mirrors and multilayers
//   zyt filter transmission of filters and windows
// zyt --db DIR ... reads the database files in DIR.
#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

#include "calc.h"
#include "curve.h"
#include "data_dir.h"
#include "db.h"
#include "filter_command.h"
#include "list.h"
#include "messages.h"
#include "mirror_command.h"
#include "options.h"
#include "reflections.h"
#include "scan.h"
#include "serve.h"
#include "zyt.h"
#include "zyt_call.h"

using namespace zytcli;

namespace {

// Reports a usage error on stderr and returns the exit status for it, so callers can return its
// result directly. An empty command gives the general synopsis. db and list have texts of their
// own because they take positional arguments; other names are put into one generic line.
int Usage(const std::string& command, const std::string& what) {
  std::fprintf(stderr, "zyt: %s\n", what.c_str());
  if (command.empty())
    std::fprintf(stderr,
                 "usage: zyt [--db DIR] calc|list|scan|curve|reflections|mirror|filter|serve|db [options]   "
                 "(zyt <command> --help for details)\n");
  else if (command == "db")
    std::fprintf(stderr,
                 "usage: zyt db init DIR [--force] [--empty|--only CODES|--group NAME] | "
                 "zyt db add DIR FILE.cif [--code NAME] [--block NAME] [--b B] | "
                 "zyt db show FILE.cif [--code NAME] [--block NAME] [--b B] | zyt db remove DIR CODE\n");
  else if (command == "list")
    std::fprintf(stderr, "usage: zyt list coord|atom|wave|group [--xkey K] [--fkey K] [--ckey K] [--long [--json]]\n");
  else
    std::fprintf(stderr, "usage: zyt %s [options]   (zyt %s --help for details)\n", command.c_str(), command.c_str());
  return kExitUsage;
}

// Output that did not reach its destination (a full disk, a closed pipe or
// standard output) is a failure, not a silent success.
int CheckedExit(int status) {
  // The flush is made whatever the status, and a write error replaces that status, even 0. A
  // positive value is an errno that strerror can name; -1 means that no errno was set, hence the
  // fixed text.
  const int err = FlushOutput();
  if (err == 0)
    return status;
  std::fprintf(stderr, "zyt: cannot write the output: %s\n", err > 0 ? std::strerror(err) : "write error");
  return kExitFailure;
}

// Declares the subcommands, parses the arguments, chooses the data directory and runs the one
// command given. The result is an exit status that main still passes through CheckedExit, so the
// returns here need not check the output. Exceptions other than the ones handled here go up to
// main.
int Main(int argc, char** argv) {
  CLI::App app{"zyt: X-ray optical constants of crystals and other materials"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("zyt ") + ZYT_VERSION_STRING, "Print the version and exit");
  // The options keep references to these locals and to the option structs below, and app.parse
  // writes through them, so each has to be declared before parse and outlive it.
  std::string db_dir;
  app.add_option("--db", db_dir, "Database directory for every command (default: $ZYT, else the shipped data)");

  auto* calc = app.add_subcommand("calc", "One request; with no options Si, reflection 400, Cu-Ka1");
  MaterialOptions calc_material;
  WaveOptions calc_wave;
  int mode = 0;
  bool json = false;
  AddMaterialOptions(*calc, calc_material);
  AddWaveOptions(*calc, calc_wave);
  calc->add_option("--mode", mode,
                   "Request mode -1..2 (experts; default 0, a new material; -1 rereads the "
                   "structure file first, which in a new process is the same as 0)")
      ->check(CalcModeCheck());
  calc->add_flag("--json", json, "Print the results as one JSON document");
  double asym = 0;
  bool strict = false;
  calc->add_option("--asym", asym,
                   "Asymmetry angle in degrees between the reflecting planes and the surface "
                   "(Bragg case; default 0, symmetric)")
      ->check(kNumber);
  calc->add_flag("--strict", strict, "Fail when any reflection cannot be computed");

  auto* list = app.add_subcommand("list", "The names a database file holds, one a line");
  std::string file;
  int xkey = 0, fkey = 0, ckey = 0;
  list->add_option("file", file, "coord, atom, wave or group")
      ->required()
      ->check(CLI::IsMember({"coord", "atom", "wave", "group", "coord.zyt", "atom.zyt", "wave.zyt", "group.zyt"},
                            CLI::ignore_case));
  list->add_option("--xkey", xkey, "coord: 1 computable structures only, -1 the others")->check(IntRange(-1, 1));
  list->add_option("--fkey", fkey, "coord: 1 complete data only, -1 incomplete only")->check(IntRange(-1, 1));
  list->add_option("--ckey", ckey, "coord: 1 crystals only, -1 amorphous only")->check(IntRange(-1, 1));
  bool list_long = false, list_json = false;
  list->add_flag("--long", list_long, "coord: code, formula, symmetry, a (and c), density of each, as a table");
  list->add_flag("--json", list_json, "coord --long: the table as JSON");

  auto* scan = app.add_subcommand("scan", "Energy or wavelength scan of one material, as CSV");
  ScanOptions so;
  AddMaterialOptions(*scan, so.material);
  scan->add_option("--from", so.from, "First energy, keV")->check(kPositive);
  scan->add_option("--to", so.to, "Last energy, keV")->check(kPositive);
  scan->add_option("--wave-from", so.wave_from, "First wavelength, Angstrom")->check(kPositive);
  scan->add_option("--wave-to", so.wave_to, "Last wavelength, Angstrom")->check(kPositive);
  scan->add_option("--points", so.points, "Number of points (default 100)")->check(IntRange(1, 1000000));
  scan->add_option("--out", so.out, "CSV file (default - for standard output)");

  CurveOptions curve_options;
  auto* curve = AddCurveCommand(app, curve_options);
  ReflectionsOptions reflections_options;
  auto* reflections = AddReflectionsCommand(app, reflections_options);

  ServeOptions serve_options;
  auto* serve = AddServeCommand(app, serve_options);

  DbOptions db_options;
  const DbCommands db = AddDbCommands(app, db_options);

  MirrorOptions mirror_options;
  auto* mirror = AddMirrorCommand(app, mirror_options);
  FilterOptions filter_options;
  auto* filter = AddFilterCommand(app, filter_options);

  std::string command;
  try {
    // Requests for help and version arrive as exceptions derived from CLI::ParseError. Their
    // handlers must stay ahead of the general one, or `zyt --help` would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // A subcommand that the parser reached before the error counts as parsed, so `zyt scan
    // --points 0` gets the synopsis of scan. If none was reached, command stays empty and Usage
    // prints the general one. A new subcommand has to be added to this list.
    for (auto* sub : {calc, list, scan, curve, reflections, serve, db.db, mirror, filter})
      if (sub->parsed())
        command = sub->get_name();
    return Usage(command, e.what());
  }

  // db chooses its own directory: the one it writes.
  if (db.db->parsed())
    return RunDb(db, db_options);
  // The directory is settled before the commands below run, since they read the database files. An
  // empty db_dir stands for no --db option.
  try {
    ChooseDataDir(db_dir);
  } catch (const DataDirError& e) {
    std::fprintf(stderr, "zyt: %s\n", e.what());
    return kExitFailure;
  }

  // Setting command before the work starts lets a UsageError thrown deep inside it pick the
  // matching synopsis in the handler at the end.
  try {
    if (calc->parsed()) {
      command = "calc";
      ZytCall c;
      ApplyMaterial(calc_material, c);
      ApplyWave(calc_wave, c);
      c.mode = mode;
      HostInputs host;
      // The energy goes along as typed, next to whatever ApplyWave made of it in c.
      host.energy = calc_wave.energy;
      // The outer handler takes UsageError only, so the InputError is converted here, as
      // ApplyMaterial and ApplyWave do for their own inputs. Unconverted, it would miss the usage
      // line and its exit status.
      try {
        host.asym = CheckAsymmetry(asym);
      } catch (const InputError& e) {
        throw FromInput(e);
      }
      return RunCalc(c, host, json, strict);
    }
    if (list->parsed()) {
      command = "list";
      // --json alone is enough to select the long listing, because the plain list of names has no
      // JSON form.
      if (list_long || list_json) {
        std::string f = file;
        // The check on the argument accepts names in upper or lower case, so the comparison is
        // made on a lower-case copy. The cast to unsigned char is needed because tolower is
        // undefined for negative char values.
        for (auto& ch : f)
          ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (f != "coord" && f != "coord.zyt")
          throw UsageError("--long and --json list coord only");
        return RunListLong(xkey, fkey, ckey, list_json);
      }
      return RunList(file, xkey, fkey, ckey);
    }
    if (curve->parsed()) {
      command = "curve";
      return RunCurve(curve_options);
    }
    if (reflections->parsed()) {
      command = "reflections";
      return RunReflections(reflections_options);
    }
    if (serve->parsed())
      return RunServe(serve_options);
    if (mirror->parsed()) {
      command = "mirror";
      return RunMirror(mirror_options);
    }
    if (filter->parsed()) {
      command = "filter";
      return RunFilter(filter_options);
    }
    // One subcommand is required and the others have all been tested above, so only scan can be
    // left. A new command needs its branch before this point.
    command = "scan";
    return RunScan(so);
  } catch (const UsageError& e) {
    return Usage(command, e.what());
  }
}

}  // namespace

// Runs Main and turns what escapes it into a message and kExitFailure. An exception bypasses
// CheckedExit, but the status is a failure then anyway.
int main(int argc, char** argv) {
  // With standard output closed, the next file the program opens would take
  // its place and receive the report.
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) {
    std::fprintf(stderr, "zyt: cannot write the output: standard output is closed\n");
    return kExitFailure;
  }
  try {
    // The wrapper also covers the help and version text, so `zyt --version` into a full disk
    // reports a failure.
    return CheckedExit(Main(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zyt: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "zyt: unexpected failure\n");
  }
  return kExitFailure;
}
