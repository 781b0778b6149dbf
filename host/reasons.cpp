/*
 * Turns a failed library request into one plain sentence by looking for known phrases in its
 * message lines, and suggests names close to the one typed. FailureReason tries the common cases
 * in a fixed order and asks the NameSource for names only in the branch that needs them.
 * CloseNames then compares simplified keys by edit distance. An empty result means that no plain
 * reason applies.
 */
#include "reasons.h"

#include "zyt.h"

#include <algorithm>
#include <cctype>

namespace zytcli {

namespace {

constexpr std::size_t kMaxSuggestions = 5;

// With `drop_dash`, "Cu-Ka1" becomes "cuka1"; without it, "cu-ka1". The loop takes unsigned char
// because std::tolower is undefined for negative values.
std::string Key(const std::string& s, bool drop_dash) {
  std::string k;
  for (unsigned char ch : s) {
    if (drop_dash && ch == '-')
      continue;
    if (ch == ' ')
      continue;
    k += static_cast<char>(std::tolower(ch));
  }
  return k;
}

// Edit distance with transpositions (optimal string alignment).
std::size_t Distance(const std::string& a, const std::string& b) {
  const std::size_t n = a.size(), m = b.size();
  // d[i][j] is the cost of turning the first i characters of `a` into the first j of `b`, so row 0
  // and column 0 are plain insertions and deletions.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i)
    d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j)
    d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two swapped neighbours cost 1 instead of 2: "is" is one step from "si".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

// Both texts must stand in the same line; an empty `b` asks for `a` alone.
bool Has(const std::vector<std::string>& lines, const std::string& a, const std::string& b = {}) {
  for (const auto& l : lines)
    if (l.find(a) != std::string::npos && (b.empty() || l.find(b) != std::string::npos))
      return true;
  return false;
}

// The text between `open` and `close` in the first line holding `open`.
std::string Between(const std::vector<std::string>& lines, const std::string& open, const std::string& close) {
  for (const auto& l : lines) {
    const std::size_t a = l.find(open);
    if (a == std::string::npos)
      continue;
    const std::size_t b = l.find(close, a + open.size());
    if (b == std::string::npos)
      return {};
    std::string s = l.substr(a + open.size(), b - a - open.size());
    // Trailing blanks are cut. For a text of blanks only, npos + 1 wraps to 0 and everything is
    // erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  return {};
}

std::string Listed(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names)
    s += (s.empty() ? "" : ", ") + n;
  return s;
}

std::string WithClose(const std::string& head, const std::vector<std::string>& close) {
  return close.empty() ? head : head + " (close names: " + Listed(close) + ")";
}

}  // namespace

std::string NoMessageReason(int ierr) {
  // No reflection and no lines: the library could not work at this wavelength at all.
  if (ierr == ZYT_ERR_NO_REFLECTION)
    return "the wavelength is outside what the database can compute";
  return "the library gave no reason for this failure";
}

std::vector<std::string> CloseNames(const std::string& asked, const std::vector<std::string>& names, bool drop_dash) {
  const std::string key = Key(asked, drop_dash);
  // An empty key would lie within the limit of very short names, so it gets no suggestions.
  if (key.empty())
    return {};
  // Keys of up to three characters allow one edit, since two would change most of the name.
  const std::size_t limit = key.size() <= 3 ? 1 : 2;
  std::vector<std::pair<std::size_t, std::string>> found;
  // The same name but for case (and dashes) is the one meant.
  for (const auto& n : names)
    if (Key(n, drop_dash) == key)
      found.emplace_back(0, n);
  // An exact key match ends the search with one name, even if several match.
  if (!found.empty())
    return {found.front().second};
  for (const auto& n : names) {
    // For "kap" the limit is 1 and "Kapton" is 3 edits away, but it begins with the key and so
    // ranks at 2, behind names within the limit.
    const std::string k = Key(n, drop_dash);
    std::size_t d = Distance(key, k);
    // A name that begins with what was typed is close too, after the typos.
    if (d > limit && key.size() >= 2 && k.rfind(key, 0) == 0)
      d = limit + 1;
    else if (d > limit)
      continue;
    if (std::none_of(found.begin(), found.end(), [&](const auto& f) { return f.second == n; }))
      found.emplace_back(d, n);
  }
  // The stable sort keeps names of equal distance in the order of `names`.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (const auto& f : found) {
    if (out.size() == kMaxSuggestions)
      break;
    out.push_back(f.second);
  }
  return out;
}

std::string FailureReason(const ZytCall& c, const NameSource& names) {
  const std::vector<std::string> lines = MessageBlock(c);
  // This case has a negative ierr, so it must be tested before the return for ierr <= 0. A line
  // has to equal "Density" exactly.
  if (c.ierr < 0 && std::find(lines.begin(), lines.end(), "Density") != lines.end())
    return "a chemical formula needs its density (g/cm^3)";
  if (c.ierr <= 0)
    return {};
  if (Has(lines, "line <", "not found")) {
    const std::string line = GetText(c.line);
    return WithClose("unknown X-ray line '" + line + "'", CloseNames(line, names("wave"), true));
  }
  if (Has(lines, "structure code <", "not found") || Has(lines, "parsed as a chemical formula")) {
    const std::string code = GetText(c.code);
    // A formula with an unknown element: that element is the typo.
    const std::string elem = Between(lines, "element <", ">");
    // When the unknown element is the whole code, the general branch below also searches the
    // structure names.
    if (!elem.empty() && elem != code)
      return WithClose("unknown material '" + code + "': not a structure code, and the element '" + elem +
                           "' of the formula is not in the atom list",
                       CloseNames(elem, names("atom"), false));
    // Structure names go first, so they precede atoms at equal distance.
    std::vector<std::string> all = names("coord");
    const std::vector<std::string> atoms = names("atom");
    all.insert(all.end(), atoms.begin(), atoms.end());
    return WithClose("unknown material '" + code + "'", CloseNames(code, all, false));
  }
  if (lines.empty())
    return NoMessageReason(c.ierr);
  return {};
}

}  // namespace zytcli
