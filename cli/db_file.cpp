/*
 * Reads, checks and replaces the database text files. CheckRoom takes the text of coord.zyt and
 * throws if the new entry cannot go in, WithEntry builds the extended text, and WriteFileWhole
 * puts a text in place of a file in one step. An entry is recognised by a line that starts with
 * '#' followed by its name, and names are compared padded to a fixed width. Failures are thrown as
 * ImportError.
 */
#include "db_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zytcli {

namespace fs = std::filesystem;

namespace {

constexpr int kCodeWidth = 20;
constexpr int kElemWidth = 4;

// Also cuts a longer text: with width 4, "Si" gains two blanks and a text of six characters loses
// its last two.
std::string Padded(std::string s, int width) {
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

// Closes the descriptor and removes the temporary file unless released.
struct TempFile {
  std::string path;
  int fd = -1;
  ~TempFile() {
    if (fd >= 0)
      close(fd);
    if (!path.empty())
      unlink(path.c_str());
  }
};

}  // namespace

std::string DbFilePath(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

std::string ReadWholeFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    throw ImportError(path + ": cannot be read (no such file)");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // Catches a file that exists but cannot be opened. An empty file is no error: the insertion
  // above then marks only s as failed, and the result is an empty string.
  if (!in && !in.eof())
    throw ImportError(path + ": cannot be read");
  return s.str();
}

void WriteFileWhole(const std::string& path, const std::string& content) {
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  TempFile tmp;
  // The temporary file lies in the target's own directory because rename cannot cross file
  // systems.
  tmp.path = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(tmp.path.begin(), tmp.path.end());
  name.push_back('\0');
  tmp.fd = mkstemp(name.data());
  if (tmp.fd < 0) {
    const int err = errno;
    // No file was made, so the destructor must have nothing to remove. errno is saved first, since
    // later calls may change it.
    tmp.path.clear();
    throw ImportError(path + ": cannot be written (" + std::strerror(err) + ")");
  }
  tmp.path = name.data();
  auto fail = [&](int err) { throw ImportError(path + ": cannot be written (" + std::strerror(err) + ")"); };
  struct stat old {};
  // The mask can only be read by setting it, hence the second call to restore it. It belongs to
  // the whole process, so a file made by another thread in between would get the wrong mode.
  const mode_t mask = umask(0);
  umask(mask);
  // mkstemp makes the file private to its owner. A file being replaced passes on its mode bits; a
  // new one gets the usual mode, such as 0644 under a mask of 022.
  const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~mask);
  if (fchmod(tmp.fd, mode) != 0)
    fail(errno);
  const char* p = content.data();
  std::size_t left = content.size();
  // write may take fewer bytes than asked for or be interrupted by a signal, so the loop goes on
  // from where it stopped.
  while (left > 0) {
    const ssize_t n = write(tmp.fd, p, left);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      fail(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The content has to reach the disk before the rename, or a crash could leave the target's name
  // on incomplete data.
  if (fsync(tmp.fd) != 0)
    fail(errno);
  const int fd = tmp.fd;
  // Cleared before the close, so that the destructor does not close the descriptor a second time
  // if close fails.
  tmp.fd = -1;
  if (close(fd) != 0)
    fail(errno);
  if (std::rename(tmp.path.c_str(), path.c_str()) != 0)
    fail(errno);
  tmp.path.clear();
}

std::vector<std::string> EntryNames(const std::string& text, int width) {
  std::vector<std::string> names;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '#')
      continue;
    // Removed before the name is cut out, since a short name in a file with CRLF line ends would
    // otherwise keep the '\r' and match nothing.
    if (line.back() == '\r')
      line.pop_back();
    names.push_back(Padded(line.substr(1, static_cast<std::size_t>(width)), width));
  }
  return names;
}

void CheckRoom(const std::string& dir, const std::string& coord_text, const Entry& e) {
  const std::string coord = DbFilePath(dir, "coord.zyt");
  const std::vector<std::string> codes = EntryNames(coord_text, kCodeWidth);
  // Compared at the padded width, so codes that agree in their first 20 characters count as the
  // same.
  const std::string code = Padded(e.code, kCodeWidth);
  for (const auto& c : codes)
    if (c == code)
      throw ImportError("code '" + e.code + "' is already in " + coord);
  if (codes.size() >= static_cast<std::size_t>(kMaxEntries))
    throw ImportError(coord + " is full: the structure index takes at most " + std::to_string(kMaxEntries) +
                      " entries (zyt db init --empty makes a database with room for your own)");
  const std::string atom = DbFilePath(dir, "atom.zyt");
  const std::vector<std::string> elements = EntryNames(ReadWholeFile(atom), kElemWidth);
  for (const Component& c : e.components) {
    if (std::find(elements.begin(), elements.end(), Padded(c.element, kElemWidth)) != elements.end())
      continue;
    std::string sites;
    for (const auto& s : c.sites)
      sites += (sites.empty() ? "" : ", ") + s;
    throw ImportError("element " + c.element + " (sites " + sites + ") is not in " + atom);
  }
}

std::string WithEntry(const std::string& text, const std::string& entry) {
  std::string out = text;
  // Without this the entry would join an unfinished last line, and EntryNames would not find its
  // '#' at the start of a line.
  if (!out.empty() && out.back() != '\n')
    out += '\n';
  return out + entry;
}

}  // namespace zytcli
