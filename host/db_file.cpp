#include "db_file.h"

#include "atomic_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zytcli {

namespace fs = std::filesystem;

namespace {

constexpr int kCodeWidth = 20;
constexpr int kElemWidth = 4;

std::string Padded(std::string s, int width) {
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

}  // namespace

std::string DbFilePath(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

std::string ReadWholeFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    throw ImportError(path + ": cannot be read (no such file)");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  if (!in && !in.eof())
    throw ImportError(path + ": cannot be read");
  return s.str();
}

void WriteFileWhole(const std::string& path, const std::string& content) {
  AtomicFile file(path);
  if (file.ok())
    file.stream().write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file.Commit())
    throw ImportError(path + ": cannot be written (" + file.reason() + ")");
}

std::vector<std::string> EntryNames(const std::string& text, int width) {
  std::vector<std::string> names;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '#')
      continue;
    if (line.back() == '\r')
      line.pop_back();
    names.push_back(Padded(line.substr(1, static_cast<std::size_t>(width)), width));
  }
  return names;
}

void CheckRoom(const std::string& dir, const std::string& coord_text, const Entry& e) {
  const std::string coord = DbFilePath(dir, "coord.zyt");
  const std::vector<std::string> codes = EntryNames(coord_text, kCodeWidth);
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
  if (!out.empty() && out.back() != '\n')
    out += '\n';
  return out + entry;
}

}  // namespace zytcli
