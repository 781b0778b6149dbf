#include "db_import.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "data_dir.h"
#include "db_cif.h"
#include "db_file.h"
#include "messages.h"
#include "zyt_call.h"

namespace zytcli {

namespace fs = std::filesystem;

namespace {

// Cu-Ka1; the density does not depend on it, and DIR need not hold wave.zyt.
constexpr float kCheckWave = 1.5405974f;
// Above this the computed density is reported as differing from the CIF's.
constexpr double kDensityTolerance = 0.01;

// Two imports into one directory at once would each append to the file
// they read, and one entry would be lost: they take turns on the directory.
struct DirLock {
  int fd;
  explicit DirLock(const std::string& dir) : fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd >= 0)
      flock(fd, LOCK_EX);
  }
  ~DirLock() {
    if (fd >= 0)
      close(fd);
  }
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;
};

int AtomCount(const Entry& e) {
  int n = 0;
  for (const auto& c : e.components)
    n += static_cast<int>(c.positions.size());
  return n;
}

void Compute(const Entry& e, float& density) {
  ZytCall c;
  PutText(c.code, e.code);
  c.wave = kCheckWave;
  // -1 rereads coord.zyt, so the new entry is seen even by a library that
  // indexed the file before it was written.
  c.mode = -1;
  Invoke(c);
  if (c.ierr != 0)
    throw ComputeError(e.code, c.ierr, MessageBlock(c));
  if (c.symmetry != e.symmetry || c.ncomp != static_cast<int>(e.components.size()))
    throw ComputeError(e.code, 0,
                       {"the library computed another material of this code: its database "
                        "directory is not the one written"});
  density = c.rho;
}

int ReportAdded(const std::string& dir, const Added& a) {
  const Entry& e = a.entry;
  const int n = static_cast<int>(e.components.size());
  std::printf("Added %s to %s: %s, %d component%s, %d atoms in the cell\n", e.code.c_str(),
              DbFilePath(dir, "coord.zyt").c_str(), SymmetryName(e.symmetry), n, n == 1 ? "" : "s", AtomCount(e));
  if (!e.cif_density) {
    std::printf("Density %.4f g/cm^3 computed (the CIF gives none)\n", a.density);
    return 0;
  }
  const double diff = a.density / *e.cif_density - 1.0;
  std::printf("Density %.4f g/cm^3 computed, %g g/cm^3 in the CIF (%+.2f %%)\n", a.density, *e.cif_density, 100 * diff);
  std::fflush(stdout);
  if (std::fabs(diff) > kDensityTolerance)
    std::fprintf(stderr,
                 "zyt: warning: the computed density differs from the CIF's by more than 1 %%; "
                 "check the sites and occupancies\n");
  return 0;
}

}  // namespace

Added AddToDatabase(const std::string& dir, const std::string& cif, const std::string& code, const std::string& block) {
  Added a;
  a.entry = ReadCifEntry(cif, block, code);
  const DirLock lock(dir);
  const std::string coord = DbFilePath(dir, "coord.zyt");
  const std::string before = ReadWholeFile(coord);
  CheckRoom(dir, before, a.entry);
  UseDataDir(dir);
  WriteFileWhole(coord, WithEntry(before, RenderEntry(a.entry)));
  try {
    Compute(a.entry, a.density);
  } catch (ComputeError& e) {
    // An entry that does not compute is no use to anyone: take it out again.
    try {
      WriteFileWhole(coord, before);
    } catch (const ImportError& w) {
      e.unrestored = w.what();
    }
    throw;
  }
  return a;
}

std::vector<std::string> InitDatabase(const std::string& dir, bool force, bool empty) {
  const std::string shipped = ShippedDataDir();
  if (shipped.empty())
    throw ImportError("the shipped database files are not found (share/zyt beside the program's bin/)");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec))
    throw ImportError(dir + ": cannot be made a directory");
  std::vector<std::string> present;
  for (const char* f : kDbFiles)
    if (fs::exists(DbFilePath(dir, f), ec))
      present.push_back(f);
  if (!present.empty() && !force) {
    std::string names;
    for (const auto& n : present)
      names += (names.empty() ? "" : ", ") + n;
    throw ImportError(dir + " already holds " + names + "; --force replaces them");
  }
  // Read every file first, so that a missing one leaves DIR untouched.
  std::vector<std::string> contents;
  for (const char* f : kDbFiles)
    contents.push_back(ReadWholeFile(DbFilePath(shipped, f)));
  if (empty)
    contents[0] =
        "; coord.zyt - structures of one's own, appended by zyt db add.\n"
        "; The shipped coord.zyt describes the entry layout.\n";
  std::vector<std::string> copied;
  for (std::size_t i = 0; i < std::size(kDbFiles); ++i) {
    WriteFileWhole(DbFilePath(dir, kDbFiles[i]), contents[i]);
    copied.push_back(kDbFiles[i]);
  }
  return copied;
}

DbCommands AddDbCommands(CLI::App& app, DbOptions& o) {
  DbCommands c;
  c.db = app.add_subcommand("db", "Databases of your own: init, add a CIF, show a CIF's entry");
  c.db->require_subcommand(1);
  c.init = c.db->add_subcommand("init", "Copy the shipped database files into DIR");
  c.init->add_option("dir", o.dir, "Database directory (made if missing)")->required();
  c.init->add_flag("--force", o.force, "Replace database files DIR already holds");
  c.init->add_flag(
      "--empty", o.empty,
      "coord.zyt without the shipped structures: room for " + std::to_string(kMaxEntries) + " of your own");
  c.add = c.db->add_subcommand("add", "Append the structure of a CIF to DIR/coord.zyt and compute it");
  c.add->add_option("dir", o.dir, "Database directory")->required();
  c.add->add_option("cif", o.cif, "CIF file")->required();
  c.show = c.db->add_subcommand("show", "Print the coord.zyt entry of a CIF without writing it");
  c.show->add_option("cif", o.cif, "CIF file")->required();
  for (auto* sub : {c.add, c.show}) {
    sub->add_option("--code", o.code, "Material code, at most 20 characters (default: the block name)");
    sub->add_option("--block", o.block, "Data block of the CIF (default: the one with atom sites)");
  }
  return c;
}

int RunDb(const DbCommands& cmds, const DbOptions& o) {
  try {
    if (cmds.init->parsed()) {
      std::string names;
      for (const auto& n : InitDatabase(o.dir, o.force, o.empty))
        names += " " + n;
      std::printf("Database in %s:%s\n", o.dir.c_str(), names.c_str());
      return 0;
    }
    if (cmds.show->parsed()) {
      std::fputs(RenderEntry(ReadCifEntry(o.cif, o.block, o.code)).c_str(), stdout);
      return 0;
    }
    return ReportAdded(o.dir, AddToDatabase(o.dir, o.cif, o.code, o.block));
  } catch (const ImportError& e) {
    std::fprintf(stderr, "zyt: %s\n", e.what());
  } catch (const DataDirError& e) {
    std::fprintf(stderr, "zyt: %s\n", e.what());
  } catch (const ComputeError& e) {
    PrintFailure(e.ierr, e.lines, e.what());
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
