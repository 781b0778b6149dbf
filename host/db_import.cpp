#include "db_import.h"

#include <cmath>
#include <filesystem>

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

}  // namespace

int AtomCount(const Entry& e) {
  int n = 0;
  for (const auto& c : e.components)
    n += static_cast<int>(c.positions.size());
  return n;
}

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

}  // namespace zytcli
