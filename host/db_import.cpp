#include "db_import.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "data_dir.h"
#include "db_cif.h"
#include "db_file.h"
#include "zyt_call.h"

namespace zytcli {

namespace fs = std::filesystem;

namespace {

// Cu-Ka1; the density does not depend on it, and DIR need not hold wave.zyt.
constexpr float kCheckWave = 1.5405974f;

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

void Compute(const Entry& e, float& density) {
  ZytCall c;
  PutText(c.code, e.code);
  c.wave = kCheckWave;
  // -1 rereads coord.zyt, so the new entry is seen even by a library that
  // indexed the file before it was written.
  c.mode = ZYT_MODE_RELOAD;
  Invoke(c);
  if (c.ierr != 0)
    throw ComputeError(e.code, c.ierr, MessageBlock(c));
  if (c.symmetry != e.symmetry || c.ncomp != static_cast<int>(e.components.size()))
    throw ComputeError(e.code, 0,
                       {"the library computed another material of this code: its database "
                        "directory is not the one written"});
  density = c.rho;
}

// Which CIF sites each component came from and what the entry left out,
// for a failure that names only elements.
std::vector<std::string> ImportContext(const std::string& cif, const Entry& e) {
  std::string parts;
  const Component* last = nullptr;
  for (const Component& c : e.components) {
    // The parts of a split component name the same sites: once is enough.
    if (last && last->element == c.element && last->sites == c.sites)
      continue;
    last = &c;
    parts += (parts.empty() ? "" : ", ") + c.element + " (sites " + SiteList(c.sites) + ")";
  }
  std::vector<std::string> lines{cif + ": the entry's components: " + parts};
  if (!e.ignored.empty()) {
    std::string ignored;
    for (const auto& i : e.ignored)
      ignored += (ignored.empty() ? "" : "; ") + i;
    lines.push_back(cif + ": left out: " + ignored);
  }
  return lines;
}

}  // namespace

int AtomCount(const Entry& e) {
  int n = 0;
  for (const auto& c : e.components)
    n += static_cast<int>(c.positions.size());
  return n;
}

Added AddToDatabase(const std::string& dir, const std::string& cif, const std::string& code, const std::string& block,
                    double missing_b) {
  Added a;
  a.entry = ReadCifEntry(cif, block, code, missing_b);
  const DirLock lock(dir);
  const std::string coord = DbFilePath(dir, "coord.zyt");
  const std::string before = ReadWholeFile(coord);
  CheckRoom(dir, before, a.entry, cif);
  UseDataDir(dir);
  WriteFileWhole(coord, WithEntry(before, RenderEntry(a.entry)));
  try {
    Compute(a.entry, a.density);
  } catch (ComputeError& e) {
    e.context = ImportContext(cif, a.entry);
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

namespace {

std::string NameList(const DbText& t) {
  std::string names;
  for (const auto& e : t.entries)
    names += (names.empty() ? "" : ", ") + Trimmed(e.name);
  return names;
}

// The shipped structures that `part` keeps, or every one when it names none.
std::vector<std::string> ChosenCodes(const InitPart& part, const DbText& coord, const DbText& groups) {
  std::vector<std::string> codes;
  if (!part.group.empty()) {
    const auto g = std::find_if(groups.entries.begin(), groups.entries.end(),
                                [&](const DbText::Part& x) { return Trimmed(x.name) == part.group; });
    if (g == groups.entries.end())
      throw ImportError("--group " + part.group + ": the shipped group.zyt has no such group (it holds " +
                        NameList(groups) + ")");
    std::istringstream in(g->text);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (!line.empty() && line[0] != '#' && line[0] != ';')
        codes.push_back(Trimmed(line));
    }
  }
  for (const std::string& c : part.only) {
    if (std::none_of(coord.entries.begin(), coord.entries.end(),
                     [&](const DbText::Part& x) { return Trimmed(x.name) == c; }))
      throw ImportError("--only: code '" + c + "' is not in the shipped coord.zyt");
    codes.push_back(c);
  }
  return codes;
}

}  // namespace

std::vector<std::string> InitDatabase(const std::string& dir, bool force, const InitPart& part) {
  const std::string shipped = part.source.empty() ? ShippedDataDir() : part.source;
  if (shipped.empty())
    throw ImportError("the shipped database files are not found (share/zyt beside the program's bin/)");
  // Read every file and resolve the choice first, so that a refusal leaves
  // DIR untouched.
  std::vector<std::string> contents;
  for (const char* f : kDbFiles)
    contents.push_back(ReadWholeFile(DbFilePath(shipped, f)));
  std::string& coord = contents[0];
  std::string& groups = contents[3];
  const DbText coord_parts = SplitEntries(coord, kMaxCodeLen);
  const DbText group_parts = SplitEntries(groups, kGroupNameLen);
  const std::vector<std::string> keep = ChosenCodes(part, coord_parts, group_parts);
  if (part.empty || !keep.empty()) {
    DbText kept{part.empty ? "; coord.zyt - structures of one's own, appended by zyt db add.\n"
                             "; The shipped coord.zyt describes the entry layout.\n"
                           : coord_parts.head,
                {}};
    std::vector<std::string> gone;
    for (const auto& e : coord_parts.entries)
      if (std::find(keep.begin(), keep.end(), Trimmed(e.name)) != keep.end())
        kept.entries.push_back(e);
      else
        gone.push_back(Trimmed(e.name));
    coord = JoinEntries(kept);
    groups = GroupsWithout(groups, gone);
  }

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
  std::vector<std::string> copied;
  for (std::size_t i = 0; i < std::size(kDbFiles); ++i) {
    WriteFileWhole(DbFilePath(dir, kDbFiles[i]), contents[i]);
    copied.push_back(kDbFiles[i]);
  }
  return copied;
}

void RemoveFromDatabase(const std::string& dir, const std::string& code) {
  const DirLock lock(dir);
  const std::string coord = DbFilePath(dir, "coord.zyt");
  DbText t = SplitEntries(ReadWholeFile(coord), kMaxCodeLen);
  const std::size_t before = t.entries.size();
  std::erase_if(t.entries, [&](const DbText::Part& e) { return Trimmed(e.name) == code; });
  if (t.entries.size() == before)
    throw ImportError("code '" + code + "' is not in " + coord);
  // group.zyt first: should coord.zyt then fail to be written, the groups
  // still name only entries that are there.
  const std::string group = DbFilePath(dir, "group.zyt");
  std::error_code ec;
  if (fs::exists(group, ec)) {
    const std::string text = ReadWholeFile(group);
    const std::string without = GroupsWithout(text, {code});
    if (without != text)
      WriteFileWhole(group, without);
  }
  WriteFileWhole(coord, JoinEntries(t));
}

}  // namespace zytcli
