/*
 * Cuts, checks and renders an Entry as text for coord.zyt. SplitComponents rewrites the components
 * in place, so it has to run before CheckLayout, which refuses an oversized component and also
 * counts the parts that splitting made. RenderEntry checks nothing and writes the entry as it
 * finds it, with LatticeNumbers choosing the cell values and Num their form. The functions share
 * no state, and refusals are thrown as ImportError.
 */
#include "db_entry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace zytcli {

namespace {

// Shortest fixed form that keeps six decimals, as the shipped entries are
// written.
std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  // The decimal point stops the trimming: 5.430000 becomes 5.43, and 10.000000 becomes 10. and
  // then 10.0, not 1.
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.')
    s += '0';
  // A tiny negative such as -0.0000001 is printed as -0.000000 and would otherwise keep its sign.
  if (s == "-0.0")
    s = "0.0";
  return s;
}

std::string Line(const char* fmt, double a, double b, double c) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

}  // namespace

std::vector<double> LatticeNumbers(const Entry& e) {
  const auto& c = e.cell;
  // Codes 2 and 3 with a = 3.25 and c = 5.2 give {3.25, 5.2}. Any code outside 1 to 6, the initial
  // 0 included, gives all six numbers.
  switch (e.symmetry) {
    case 1: return {c[0]};
    case 2:
    case 3: return {c[0], c[2]};
    case 4: return {c[0], c[3]};
    case 5: return {c[0], c[1], c[2]};
    case 6: return {c[0], c[1], c[2], c[4]};
    default: return {c[0], c[1], c[2], c[3], c[4], c[5]};
  }
}

void CheckCode(const std::string& code) {
  if (code.empty())
    throw ImportError("the material code is empty");
  if (code.size() > static_cast<std::size_t>(kMaxCodeLen))
    throw ImportError("code '" + code + "' is longer than " + std::to_string(kMaxCodeLen) + " characters");
  // Names are compared blank-padded in CheckRoom, where a code with a blank at its end would equal
  // the one without it. Blanks inside a code pass.
  if (code.front() == ' ' || code.back() == ' ')
    throw ImportError("code '" + code + "' begins or ends with a blank");
  for (unsigned char ch : code)
    if (ch < 0x20 || ch > 0x7e)
      throw ImportError("code '" + code + "' holds a character other than printable ASCII");
}

void CheckLayout(const Entry& e) {
  CheckCode(e.code);
  const int n = static_cast<int>(e.components.size());
  if (n > kMaxComponents)
    throw ImportError(std::to_string(n) +
                      " components (atoms of one element, displacement and occupancy, at most " +
                      std::to_string(kMaxPositions) + " positions each); an entry holds at most " +
                      std::to_string(kMaxComponents));
  for (int i = 0; i < n; ++i) {
    const Component& c = e.components[static_cast<std::size_t>(i)];
    const int m = static_cast<int>(c.positions.size());
    if (m > kMaxPositions)
      throw ImportError("component " + std::to_string(i + 1) + " (" + c.element + ", sites " + SiteList(c.sites) +
                        ") has " + std::to_string(m) + " positions in the cell; a component holds at most " +
                        std::to_string(kMaxPositions));
  }
}

void SplitComponents(Entry& e) {
  std::vector<Component> out;
  for (Component& c : e.components) {
    const std::size_t n = c.positions.size();
    const std::size_t max = static_cast<std::size_t>(kMaxPositions);
    if (n <= max) {
      out.push_back(std::move(c));
      continue;
    }
    // As many parts as needed, of as equal a size as the count allows.
    const std::size_t parts = (n + max - 1) / max;
    // Both divisions round up. With a limit of 100, 250 positions need 3 parts of size 84, filled
    // as 84, 84 and 82; the size cannot exceed the limit.
    const std::size_t size = (n + parts - 1) / parts;
    for (std::size_t from = 0; from < n; from += size) {
      // Copied, not moved: later rounds still read c.positions, and each part needs the same
      // element, B, occupancy and site labels.
      Component part = c;
      part.positions.assign(c.positions.begin() + static_cast<std::ptrdiff_t>(from),
                            c.positions.begin() + static_cast<std::ptrdiff_t>(std::min(n, from + size)));
      out.push_back(std::move(part));
    }
  }
  e.components = std::move(out);
}

std::string SiteList(const std::vector<std::string>& sites) {
  std::string out;
  for (const auto& s : sites)
    out += (out.empty() ? "" : ", ") + s;
  return out;
}

// `width` must be at least 1, since the cutting loop shortens a word by `width` characters a
// round.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos)
      end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty())
      continue;
    // The 1 counts the joining blank. A word wider than `width` also flushes the line here, so its
    // pieces follow in order: "ab cdefghi" at width 5 gives "ab", "cdefg", "hi".
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    // A word wider than a line is cut.
    while (word.size() > width) {
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty())
    lines.push_back(line);
  return lines;
}

// `weights` runs parallel to e.components, one weight for each, so it must be built after any
// splitting. All six cell values must be set, whatever the symmetry code.
double CellDensity(const Entry& e, const std::vector<double>& weights) {
  constexpr double kAvogadro = 6.0221367e23;
  constexpr double kDeg = std::numbers::pi / 180.0;
  const auto& c = e.cell;
  const double ca = std::cos(c[3] * kDeg), cb = std::cos(c[4] * kDeg), cg = std::cos(c[5] * kDeg);
  // Volume of a general cell in cubic Angstrom; 1e24 below turns it into cubic centimetres. Eight
  // atoms of weight 28.0855 in a cube of 5.431 fill 160.19 and give about 2.33 g/cm^3.
  const double volume = c[0] * c[1] * c[2] * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  double mass = 0;
  for (std::size_t i = 0; i < e.components.size(); ++i)
    mass += weights[i] * e.components[i].occupancy * static_cast<double>(e.components[i].positions.size());
  return mass / kAvogadro * 1e24 / volume;
}

std::string RenderEntry(const Entry& e) {
  std::string out = "#" + e.code + "\n";
  // The leading semicolon keeps a comment that starts with '#' from being read as a header by
  // SplitEntries. A comment must hold no line break, as only its first line would get the mark.
  for (const auto& c : e.comments)
    out += "; " + c + "\n";
  char buf[128];
  std::snprintf(buf, sizeof buf, "%d %d ", static_cast<int>(e.components.size()), e.symmetry);
  out += buf + Num(e.density) + "\n";
  std::string lattice;
  for (double v : LatticeNumbers(e))
    lattice += (lattice.empty() ? "" : " ") + Num(v);
  out += lattice + "\n";
  for (const Component& c : e.components) {
    // Mode 1 with T0 = 0: B holds as given at whatever sample temperature
    // the library has taken, so the entry computes in every process.
    std::snprintf(buf, sizeof buf, "%-4s 1 %s 0\n", c.element.c_str(), Num(c.b).c_str());
    out += buf;
    std::snprintf(buf, sizeof buf, "%3d%12.5f\n", static_cast<int>(c.positions.size()), c.occupancy);
    out += buf;
    for (const Fract& p : c.positions)
      out += Line("%.6f %.6f %.6f\n", p[0], p[1], p[2]);
  }
  return out;
}

}  // namespace zytcli
