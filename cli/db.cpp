/*
 * Defines the db subcommands and runs the one that was parsed. AddDbCommands returns the
 * subcommand pointers, and RunDb asks them which one the user chose, so both must work on the same
 * DbCommands and DbOptions. The work on the files is done by the import and file functions; this
 * code prints their results to stdout and turns their exceptions into messages on stderr and a
 * failure status.
 */
#include "db.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>

#include "data_dir.h"
#include "db_cif.h"
#include "db_file.h"
#include "db_import.h"
#include "messages.h"

namespace zytcli {

namespace {

int ReportAdded(const std::string& dir, const Added& a) {
  const Entry& e = a.entry;
  const int n = static_cast<int>(e.components.size());
  std::printf("Added %s to %s: %s, %d component%s, %d atoms in the cell\n", e.code.c_str(),
              DbFilePath(dir, "coord.zyt").c_str(), SymmetryName(e.symmetry).c_str(), n, n == 1 ? "" : "s", AtomCount(e));
  if (!e.cif_density) {
    std::printf("Density %.4f g/cm^3 computed (the CIF gives none)\n", a.density);
  } else {
    // Relative to the CIF's value: 2.33 computed against 2.30 in the CIF gives 0.013, printed as
    // +1.30 %. The sign is kept for the output, and the size alone decides on the warning.
    const double diff = a.density / *e.cif_density - 1.0;
    std::printf("Density %.4f g/cm^3 computed, %g g/cm^3 in the CIF (%+.2f %%)\n", a.density, *e.cif_density,
                100 * diff);
    // stdout may be buffered while stderr is not, so without the flush the warning could appear
    // ahead of the density line it refers to.
    std::fflush(stdout);
    if (std::fabs(diff) > kDensityTolerance)
      std::fprintf(stderr,
                   "zyt: warning: the computed density differs from the CIF's by more than 1 %%; "
                   "check the sites and occupancies\n");
  }
  // What the import chose for the user (B values, the setting) follows.
  for (const std::string& note : e.notes)
    std::printf("%s\n", note.c_str());
  return 0;
}

}  // namespace

DbCommands AddDbCommands(CLI::App& app, DbOptions& o) {
  DbCommands c;
  c.db = app.add_subcommand("db", "Databases of your own: init, add a CIF, show a CIF's entry, remove one");
  // Exactly one subcommand must be given. RunDb relies on this when it takes add as the case left
  // over after the other three.
  c.db->require_subcommand(1);
  c.init = c.db->add_subcommand("init", "Copy the shipped database files into DIR");
  c.init->add_option("dir", o.dir, "Database directory (made if missing)")->required();
  c.init->add_flag("--force", o.force, "Replace database files DIR already holds");
  CLI::Option* empty = c.init->add_flag(
      "--empty", o.part.empty,
      "coord.zyt without the shipped structures: room for " + std::to_string(kMaxEntries) + " of your own");
  CLI::Option* only = c.init->add_option("--only", o.part.only, "Keep only these shipped structures (CODE,CODE,...)")
                          ->delimiter(',');
  CLI::Option* group =
      c.init->add_option("--group", o.part.group, "Keep only the shipped structures of this group of group.zyt");
  // Together with the next line this makes --empty, --only and --group mutually exclusive, as each
  // one selects the shipped structures to keep in its own way.
  empty->excludes(only, group);
  only->excludes(group);
  c.add = c.db->add_subcommand("add", "Append the structure of a CIF to DIR/coord.zyt and compute it");
  c.add->add_option("dir", o.dir, "Database directory")->required();
  c.add->add_option("cif", o.cif, "CIF file")->required();
  c.show = c.db->add_subcommand("show", "Print the coord.zyt entry of a CIF without writing it");
  c.show->add_option("cif", o.cif, "CIF file")->required();
  // Both commands read a CIF through the same options, so show previews the entry that add would
  // build from the same arguments.
  for (auto* sub : {c.add, c.show}) {
    sub->add_option("--code", o.code, "Material code, at most 20 characters (default: the block name)");
    sub->add_option("--block", o.block, "Data block of the CIF (default: the one with atom sites)");
    sub->add_option("--b", o.missing_b, "Debye-Waller B (A^2) of sites the CIF gives no displacements (default 0)");
  }
  c.remove = c.db->add_subcommand("remove", "Take an entry out of DIR/coord.zyt");
  c.remove->add_option("dir", o.dir, "Database directory")->required();
  // Uses the same field as --code of add and show. Here it is required and names the entry to
  // remove, while there an empty value means the default code.
  c.remove->add_option("code", o.code, "Material code")->required();
  return c;
}

// Call this only when the db command was parsed: with none of init, show and remove parsed it goes
// on to add. Each catch block prints its message and then falls through to the common failure
// status at the end.
int RunDb(const DbCommands& cmds, const DbOptions& o) {
  try {
    if (cmds.init->parsed()) {
      std::string names;
      for (const auto& n : InitDatabase(o.dir, o.force, o.part))
        names += " " + n;
      std::printf("Database in %s:%s\n", o.dir.c_str(), names.c_str());
      return 0;
    }
    if (cmds.show->parsed()) {
      // Only the entry text goes to stdout, with no heading, so the output can be redirected into
      // a file.
      std::fputs(RenderEntry(ReadCifEntry(o.cif, o.block, o.code, o.missing_b)).c_str(), stdout);
      return 0;
    }
    if (cmds.remove->parsed()) {
      RemoveFromDatabase(o.dir, o.code);
      std::printf("Removed %s from %s\n", o.code.c_str(), DbFilePath(o.dir, "coord.zyt").c_str());
      return 0;
    }
    return ReportAdded(o.dir, AddToDatabase(o.dir, o.cif, o.code, o.block, o.missing_b));
  } catch (const ImportError& e) {
    std::fprintf(stderr, "zyt: %s\n", e.what());
  } catch (const DataDirError& e) {
    std::fprintf(stderr, "zyt: %s\n", e.what());
  } catch (const ComputeError& e) {
    PrintFailure(e.ierr, e.lines, e.what());
    for (const std::string& line : e.context)
      std::fprintf(stderr, "zyt: %s\n", line.c_str());
    // An empty unrestored means that coord.zyt holds its former content. Otherwise the text is the
    // reason why it could not be put back, and the user has to be told that the entry is still in
    // the file.
    if (e.unrestored.empty())
      std::fprintf(stderr, "zyt: %s was not added; %s is as it was\n", e.code.c_str(),
                   DbFilePath(o.dir, "coord.zyt").c_str());
    else
      std::fprintf(stderr, "zyt: %s stays in %s, which could not be put back: %s\n", e.code.c_str(),
                   DbFilePath(o.dir, "coord.zyt").c_str(), e.unrestored.c_str());
  }
  return kExitFailure;
}


}  // namespace zytcli
