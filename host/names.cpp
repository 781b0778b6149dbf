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

// The codes of the items whose key is `key`, each once.
template <typename Item, typename KeyOf, typename CodeOf>
std::vector<std::string> Matching(const std::vector<Item>& items, const std::string& key, KeyOf key_of, CodeOf code_of) {
  std::vector<std::string> out;
  for (const auto& it : items)
    if (key_of(it) == key && std::find(out.begin(), out.end(), code_of(it)) == out.end())
      out.push_back(code_of(it));
  return out;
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
  const auto same = [](const std::string& c) { return c; };
  const auto alias_key = [](const Alias& a) { return NameKey(a.name); };
  const auto alias_code = [](const Alias& a) { return a.code; };
  // The first step that finds anything decides: one code, or none of several.
  for (const auto& found : {Matching(codes, Lower(typed), Lower, same), Matching(codes, NameKey(typed), NameKey, same),
                            Matching(aliases, NameKey(typed), alias_key, alias_code)})
    if (!found.empty())
      return found.size() == 1 ? std::optional<std::string>(found.front()) : std::nullopt;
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
