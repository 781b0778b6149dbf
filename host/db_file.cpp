/*
 * Reads and replaces whole database files and edits their text as a head followed by entries, each
 * opened by a line starting with '#'. Names are matched either padded to a fixed width or with
 * trailing blanks cut, and both sides of a comparison must have the same form. SplitEntries, a
 * change to the list of entries and JoinEntries make up an edit; GroupsWithout does all three for
 * the group file.
 */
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
  // Also cuts: a name longer than `width` loses its end, so two names that differ only beyond it
  // compare equal.
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

}  // namespace

std::string DbFilePath(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

std::string ReadWholeFile(const std::string& path) {
  // With an error code the test returns false instead of throwing a filesystem error, so the
  // caller sees an ImportError.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    throw ImportError(path + ": cannot be read (no such file)");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // An empty file is no failure: inserting no characters marks `s` as failed, not `in`, and the
  // result is an empty string.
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
    // In a file with CRLF line ends the '\r' would become part of a short name, which would then
    // match no padded code.
    if (line.back() == '\r')
      line.pop_back();
    names.push_back(Padded(line.substr(1, static_cast<std::size_t>(width)), width));
  }
  return names;
}

// Works on the text the caller has already read, so the check and the later append can rest on the
// same contents. A code already there is reported before a full index.
void CheckRoom(const std::string& dir, const std::string& coord_text, const Entry& e, const std::string& source) {
  const std::string coord = DbFilePath(dir, "coord.zyt");
  const std::vector<std::string> codes = EntryNames(coord_text, kCodeWidth);
  const std::string code = Padded(e.code, kCodeWidth);
  for (const auto& c : codes)
    if (c == code)
      throw ImportError(source + ": code '" + e.code + "' is already in " + coord +
                        "; --code gives the entry another name");
  if (codes.size() >= static_cast<std::size_t>(kMaxEntries))
    throw ImportError(coord + " is full: the structure index takes at most " + std::to_string(kMaxEntries) +
                      " entries (zyt db remove takes one out; zyt db init --only or --group starts from a part "
                      "of the shipped file)");
  const std::string atom = DbFilePath(dir, "atom.zyt");
  const std::vector<std::string> elements = EntryNames(ReadWholeFile(atom), kElemWidth);
  for (const Component& c : e.components) {
    // Both sides are padded to four columns, so "Si" is looked up as "Si" and two blanks.
    if (std::find(elements.begin(), elements.end(), Padded(c.element, kElemWidth)) != elements.end())
      continue;
    throw ImportError(source + ": element " + c.element + " (sites " + SiteList(c.sites) + ") is not in " + atom);
  }
}

std::string Trimmed(const std::string& name) {
  const std::size_t end = name.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

DbText SplitEntries(const std::string& text, int width) {
  DbText t;
  // Points at the piece that collects lines: the head until the first header, then the newest
  // entry. It is set again after every push_back, which may move the entries in memory.
  std::string* into = &t.head;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    at = end;
    if (line[0] == '#') {
      std::string name = line.substr(1, static_cast<std::size_t>(width));
      // A name shorter than `width` brings its line end along: "#Si\r\n" yields "Si\r\n", cut to
      // "Si" before padding.
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
      t.entries.push_back({Padded(name, width), {}});
      into = &t.entries.back().text;
    }
    *into += line;
  }
  return t;
}

// Joining an unchanged SplitEntries result restores the text exactly, since every piece with
// another after it already ends in a newline.
std::string JoinEntries(const DbText& t) {
  std::string out = t.head;
  for (const auto& e : t.entries)
    out = WithEntry(out, e.text);
  return out;
}

std::string GroupsWithout(const std::string& group_text, const std::vector<std::string>& gone) {
  DbText t = SplitEntries(group_text, kGroupNameLen);
  DbText kept{t.head, {}};
  for (auto& g : t.entries) {
    std::istringstream in(g.text);
    std::string line, text;
    bool members = false;
    while (std::getline(in, line)) {
      // Only this copy loses the '\r'; `line` keeps it, so kept lines retain their line ends.
      std::string name = line;
      if (!name.empty() && name.back() == '\r')
        name.pop_back();
      const bool member = !name.empty() && name[0] != '#' && name[0] != ';';
      if (member && std::find(gone.begin(), gone.end(), Trimmed(name)) != gone.end())
        continue;
      members = members || member;
      text += line + "\n";
    }
    // A group of MgO and ZnO stays when only MgO is gone. When both are, its header and comments
    // go too, as does a group that had no members to begin with.
    if (members)
      kept.entries.push_back({g.name, text});
  }
  return JoinEntries(kept);
}

std::string WithEntry(const std::string& text, const std::string& entry) {
  std::string out = text;
  // Without this newline the new header would continue the last line, and SplitEntries would not
  // see an entry there.
  if (!out.empty() && out.back() != '\n')
    out += '\n';
  return out + entry;
}

}  // namespace zytcli
