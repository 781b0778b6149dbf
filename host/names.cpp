#include "names.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "data_dir.h"

namespace zytcli {

namespace {

std::string Lower(const std::string& s) {
  std::string out;
  for (unsigned char ch : s)
    out += static_cast<char>(std::tolower(ch));
  return out;
}

// "Fused silica", "fused-silica" and "FusedSilica" are one name.
std::string NameKey(const std::string& s) {
  std::string out;
  for (unsigned char ch : s)
    if (!std::isspace(ch) && ch != '-' && ch != '_')
      out += static_cast<char>(std::tolower(ch));
  return out;
}

// Whether a line holds `what`, ignoring case: the library writes both
// "Structure code <" and "structure code <".
bool Contains(const std::vector<std::string>& lines, const char* what) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return Lower(l).find(what) != std::string::npos; });
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

}  // namespace

std::vector<Alias> ParseAliases(const std::string& text) {
  std::vector<Alias> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = line.substr(0, line.find(';'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;)
      w.push_back(s);
    if (w.size() < 2 || static_cast<int>(w.back().size()) > kCodeLen)
      continue;
    Alias a;
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
      a.name += (i ? " " : "") + w[i];
    a.code = w.back();
    out.push_back(std::move(a));
  }
  return out;
}

const std::vector<Alias>& Aliases() {
  // The database directory is chosen before the first request and stays.
  static const std::vector<Alias> table = [] {
    for (const std::string& dir : {DatabaseDir(), ShippedDataDir().empty() ? std::string() : ShippedDataDir() + "/"}) {
      if (dir.empty())
        continue;
      const std::string text = ReadFile(dir + kAliasFile);
      if (!text.empty())
        return ParseAliases(text);
    }
    return std::vector<Alias>();
  }();
  return table;
}

bool UnknownMaterial(const ZytCall& c) {
  if (c.ierr <= 0)
    return false;
  // No structure and no formula, or a "formula" of letters that name no
  // element ("QUARTZ" reads as Q U A R T Z).
  const std::vector<std::string> lines = MessageBlock(c);
  return Contains(lines, "structure code <") &&
         (Contains(lines, "not found in these databases") || Contains(lines, "not found in the database file"));
}

std::optional<std::string> MeantCode(const std::string& typed, const std::vector<std::string>& codes,
                                     const std::vector<Alias>& aliases) {
  const std::string lower = Lower(typed);
  std::vector<std::string> found;
  for (const auto& c : codes)
    if (Lower(c) == lower && std::find(found.begin(), found.end(), c) == found.end())
      found.push_back(c);
  if (found.size() == 1)
    return found.front();
  if (!found.empty())
    return std::nullopt;
  const std::string key = NameKey(typed);
  // "fused silica" is FusedSilica, "sic 4h" SiC-4H.
  for (const auto& c : codes)
    if (NameKey(c) == key && std::find(found.begin(), found.end(), c) == found.end())
      found.push_back(c);
  if (found.size() == 1)
    return found.front();
  if (!found.empty())
    return std::nullopt;
  for (const auto& a : aliases)
    if (NameKey(a.name) == key && std::find(found.begin(), found.end(), a.code) == found.end())
      found.push_back(a.code);
  if (found.size() == 1)
    return found.front();
  return std::nullopt;
}

std::optional<std::string> MeantCodeFor(const ZytCall& failed, const std::string& typed, const NameSource& names) {
  if (!names || !UnknownMaterial(failed))
    return std::nullopt;
  std::vector<std::string> codes = names("coord");
  const std::vector<std::string> atoms = names("atom");
  codes.insert(codes.end(), atoms.begin(), atoms.end());
  const auto meant = MeantCode(typed, codes, Aliases());
  if (meant && *meant == typed)
    return std::nullopt;
  return meant;
}

std::string NameNote(const std::string& typed, const std::string& code) { return typed + " \xE2\x86\x92 " + code; }

std::vector<std::string> NamesOf(const std::string& code, const std::vector<Alias>& aliases) {
  std::vector<std::string> out;
  for (const auto& a : aliases)
    if (a.code == code)
      out.push_back(a.name);
  return out;
}

}  // namespace zytcli
