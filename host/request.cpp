/*
 * Checks what the user gave and writes it into a ZytCall, throwing InputError at the first value
 * it cannot accept. ParseHkl turns text into indices through Split and IndexOf, and HklFromIndices
 * settles the three- and four-index forms. ApplyMaterial and ApplyWave fill separate fields of the
 * call, narrowing numbers with ToFloat and passing texts through CheckText before they are stored.
 * Checks and writes alternate, so a throw leaves the call partly filled.
 */
#include "request.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "energy.h"

namespace zytcli {

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The whole text must be a number: from_chars takes neither leading blanks nor a plus sign, so
// they are stripped first, and "12x" fails because reading stops before the end. In that case out
// has already been set to 12, so look at the result before using it.
template <typename T>
bool ParseText(const std::string& s, T& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(*b)))
    ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(e[-1])))
    --e;
  if (b < e && *b == '+')
    ++b;
  if (b == e)
    return false;
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e;
}

int IndexOf(const std::string& s) {
  int v = 0;
  if (!ParseText(s, v))
    throw InputError("hkl", "hkl: not an integer: " + Quote(s));
  return v;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  // "4 0 0" as the page takes them, or "4,0,0".
  if (text.find(',') == std::string::npos && text.find_first_not_of(' ') != std::string::npos &&
      text.find(' ', text.find_first_not_of(' ')) != std::string::npos) {
    // Runs of blanks count as one separator. After the last piece i is npos, from which the next
    // search finds nothing, ending the loop.
    std::size_t i = 0;
    while ((i = text.find_first_not_of(' ', i)) != std::string::npos) {
      const std::size_t e = text.find(' ', i);
      out.push_back(text.substr(i, e == std::string::npos ? std::string::npos : e - i));
      i = e;
    }
    return out;
  }
  // Empty pieces are kept: "4,,0" gives "4", "" and "0", and IndexOf then refuses the empty one
  // instead of the indices moving up.
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos)
      return out;
    start = comma + 1;
  }
}

}  // namespace

bool ParseNumber(const std::string& s, int& out) { return ParseText(s, out); }
bool ParseNumber(const std::string& s, double& out) { return ParseText(s, out); }

// The range is tested before the cast, which is undefined for a double beyond float's range. Tiny
// values pass and may become 0.
float ToFloat(double v, const char* what) {
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
    throw InputError(what, std::string(what) + ": not a finite number");
  return static_cast<float>(v);
}

void CheckText(const std::string& s, int len, const char* what) {
  if (static_cast<int>(s.size()) > len)
    throw InputError(what, std::string(what) + " " + Quote(s) + " is longer than " + std::to_string(len) + " characters");
  // Read as unsigned so that bytes above 127 do not turn negative and count as control characters.
  for (unsigned char ch : s)
    if (ch < 32 || ch == 127)
      throw InputError(what, std::string(what) + " " + Quote(s) + " holds a control character");
}

Miller HklFromIndices(const std::vector<int>& v, const std::string& text) {
  // 1,0,-1,0 becomes (1 0 0), while 1,0,1,0 is refused.
  if (v.size() == 4) {
    // The library forms i = -(h+k) itself; a different i is a typing error.
    if (v[2] != -(v[0] + v[1]))
      throw InputError("hkl", "hkl " + Quote(text) + ": the third of four indices must be -(h+k)");
    return {v[0], v[1], v[3]};
  }
  if (v.size() != 3)
    throw InputError("hkl", "hkl " + Quote(text) + ": give H,K,L (or H,K,I,L for hexagonal)");
  return {v[0], v[1], v[2]};
}

Miller ParseHkl(const std::string& text) {
  // Digits carry no sign, so the four-digit form passes only when h, k and i are all 0: "0003"
  // gives (0 0 3).
  std::vector<int> v;
  // "400" (and "0003" for h k i l) is a handy short form for single-digit indices.
  if ((text.size() == 3 || text.size() == 4) &&
      std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isdigit(ch); })) {
    for (char ch : text)
      v.push_back(ch - '0');
    return HklFromIndices(v, text);
  }
  const std::vector<std::string> parts = Split(text);
  if (parts.size() != 3 && parts.size() != 4)
    throw InputError("hkl", "hkl " + Quote(text) + ": give H,K,L (or H,K,I,L for hexagonal)");
  for (const auto& p : parts)
    v.push_back(IndexOf(p));
  return HklFromIndices(v, text);
}

double CheckAsymmetry(double degrees) {
  // Negated so that NaN is refused too; exactly 90 is outside.
  if (!(std::fabs(degrees) < 90))
    throw InputError("asym", "asym: the asymmetry angle must lie between -90 and 90 degrees");
  return degrees;
}

void ApplyMaterial(const MaterialInputs& m, ZytCall& c) {
  const std::string code = m.code.value_or(kDefaultCode);
  CheckText(code, kCodeLen, "code");
  PutText(c.code, code);

  // The default reflection is added only when neither a code nor indices were given; a code alone
  // leaves the list empty.
  c.hkl = m.hkl;
  if (m.hkl.empty() && !m.code)
    c.hkl.push_back(kDefaultHkl);

  c.rho = ToFloat(m.rho, "rho");
  if (c.rho < 0)
    throw InputError("rho", "rho: must be 0 or more");
  for (std::size_t i = 0; i < c.lattice.size(); ++i) {
    c.lattice[i] = ToFloat(m.lattice[i], "lattice");
    if (c.lattice[i] < 0)
      throw InputError("lattice", "lattice: values must not be negative");
  }
  if (m.symmetry < 0 || m.symmetry > 8)
    throw InputError("symmetry", "symmetry: " + std::to_string(m.symmetry) + " is not in 0..8");
  c.symmetry = m.symmetry;
  c.poisson = ToFloat(m.poisson, "poisson");

  // The longest list sets the count. Two elements with one atom number give ncomp 2, and the
  // second number stays 0. The limit is checked before the loops index the arrays.
  const std::size_t n = std::max({m.elem.size(), m.atoms.size(), m.occup.size()});
  if (n > static_cast<std::size_t>(kMaxComp))
    throw InputError("", "at most " + std::to_string(kMaxComp) + " components");
  c.ncomp = static_cast<int>(n);
  c.elem.fill(' ');
  c.atoms.fill(0);
  c.occup.fill(0);
  for (std::size_t i = 0; i < m.elem.size(); ++i) {
    CheckText(m.elem[i], kElemLen, "elem");
    PutElem(c, static_cast<int>(i), m.elem[i]);
  }
  for (std::size_t i = 0; i < m.atoms.size(); ++i)
    c.atoms[i] = m.atoms[i];
  for (std::size_t i = 0; i < m.occup.size(); ++i) {
    c.occup[i] = ToFloat(m.occup[i], "occup");
    if (c.occup[i] < 0)
      throw InputError("occup", "occup: values must not be negative");
  }
}

void ApplyWave(const WaveInputs& w, ZytCall& c) {
  // Both are cleared first, so that in the end either the line name or the wavelength is set. A
  // wavelength wins over an energy, and an energy over a line.
  c.line.fill(' ');
  c.wave = 0;
  if (w.wave) {
    c.wave = ToFloat(*w.wave, "wave");
  } else if (w.energy) {
    // A positive energy too small for a 32-bit wavelength is a plain "too small".
    if (*w.energy > 0 && WaveFromEnergy(*w.energy) > std::numeric_limits<float>::max())
      throw InputError("energy", "energy: too small");
    // The current hc, not the library's rounded one: 26 ppm moves a Bragg
    // angle by a sizeable part of a Darwin width.
    c.wave = ToFloat(WaveFromEnergy(*w.energy), "energy");
  } else {
    const std::string line = w.line.value_or(kDefaultLine);
    CheckText(line, kLineLen, "line");
    if (line.find_first_not_of(' ') == std::string::npos)
      throw InputError("line", "line: empty name");
    PutText(c.line, line);
  }
  // Also catches a positive wavelength that became 0 in 32 bits.
  if ((w.wave || w.energy) && !(c.wave > 0))
    throw InputError("", "the wavelength must be a positive number");
  if (w.wave || w.energy) {
    // Judged on the number as given, before narrowing; an empty answer means it is accepted.
    const std::string why = EnergyRefusal(w.energy ? *w.energy : EnergyFromWave(*w.wave));
    const char* what = w.energy ? "energy" : "wave";
    if (!why.empty())
      throw InputError(what, std::string(what) + ": " + why);
  }
}

}  // namespace zytcli
