/*
 * Edits and parses blank-padded text fields in place: case changes, left shifts, packing numbers
 * into a line and reading them back. The trimmed length from Len bounds most scans, and many
 * positions are 1-based. The packers format each value into a small work text, shift it left with
 * Txtshift and append it. The readers first turn separators into blanks, which changes the
 * caller's text, and then take one field after another. The last functions query the program
 * directory, a file's existence and the environment.
 */
#include "serve/strings.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "serve/format.h"
#include "serve/platform.h"

namespace zyt {

namespace {
int Len(std::span<char> t) { return Lengh32(std::string_view(t.data(), t.size())); }
unsigned char U(char c) { return static_cast<unsigned char>(c); }
}  // namespace

void Caselat(std::span<char> text, int mode) {
  int n = Len(text);
  for (int i = 0; i < n; ++i) {
    unsigned char c = U(text[i]);
    if (mode == 1) {
      if (c >= 65 && c <= 90)
        text[i] = static_cast<char>(c + 32);
    } else if (c >= 97 && c <= 122) {
      text[i] = static_cast<char>(c - 32);
    }
  }
}

void Caserus(std::span<char> text, int mode) {
  int n = Len(text);
  for (int i = 0; i < n; ++i) {
    unsigned char c = U(text[i]);
    if (mode == 1) {
      // The upper range maps to two separate runs, hence two offsets: 143 becomes 175 by +32, and
      // 144 becomes 224 by +80. The other branch undoes exactly this.
      if (c >= 128 && c <= 143)
        text[i] = static_cast<char>(c + 32);
      else if (c >= 144 && c <= 159)
        text[i] = static_cast<char>(c + 80);
    } else {
      if (c >= 160 && c <= 175)
        text[i] = static_cast<char>(c - 32);
      else if (c >= 224 && c <= 239)
        text[i] = static_cast<char>(c - 80);
    }
  }
}

void Case(std::span<char> text, int mode) {
  Caselat(text, mode);
  Caserus(text, mode);
}

void Txtshift(std::span<char> text, int& shift, int& n) {
  shift = 0;
  n = Len(text);
  if (n < 2 || text[0] != ' ')
    return;
  int b = 1;
  while (b < n && text[b] == ' ')
    ++b;
  int old = n;
  shift = b;
  n = old - shift;
  // Source and target can overlap, which memmove allows. "  ab" has n = 4 and shift = 2: "ab"
  // moves to the front, n becomes 2 and the two freed places are blanked.
  std::memmove(text.data(), text.data() + b, static_cast<std::size_t>(n));
  std::memset(text.data() + n, ' ', static_cast<std::size_t>(shift));
}

namespace {
// Packs count values, each turned into text by form(k, work) returning its
// length, separated by one blank; a value that does not fit ends the packing.
template <std::size_t W, typename Form>
void Pack(int count, std::span<char> text, int& last, Form form) {
  Blank(text);
  int L = static_cast<int>(text.size());
  int p = 1;
  for (int k = 0; k < count; ++k) {
    char work[W];
    int m = form(k, work);
    // In a text of 10 characters, values of length 2, 3 and 4 would end at 2, 6 and 11: the third
    // does not fit, is dropped whole, and last becomes 10.
    int e = p + m - 1;
    last = e;
    if (e > L) {
      last = L;
      return;
    }
    std::memcpy(text.data() + p - 1, work, static_cast<std::size_t>(m));
    p = last + 2;
  }
}
}  // namespace

void Pakint(const int* values, int count, std::span<char> text, int& last) {
  Pack<10>(count, text, last, [values](int k, char(&work)[10]) {
    FormatWrite(std::span<char>(work), "(i10)", {values[k]});
    int shift = 0, m = 0;
    Txtshift(work, shift, m);
    return m;
  });
}

namespace {
// Compact text of one real in a 12-character work text; returns its length.
int CompactReal(float v, char (&w)[12]) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // The mask drops the sign bit, so negative zero also becomes "0.".
  if ((bits & 0x7fffffffu) == 0) {
    std::memset(w, ' ', sizeof w);
    w[0] = '0';
    w[1] = '.';
    return 2;
  }
  FormatWrite(std::span<char>(w), "(g12.6)", {v});
  int shift = 0, n = 0;
  Txtshift(w, shift, n);
  int k = 0;  // 1-based position of the exponent letter
  for (int i = 1; i <= n; ++i)
    if (w[i - 1] == 'E' || w[i - 1] == 'e') {
      k = i;
      break;
    }
  auto at = [&](int pos) -> char& { return w[pos - 1]; };
  if (k == 0) {
    // "1.50000" shrinks to "1.5" and "2.00000" to "2.", since the loop stops at the point.
    for (int i = n; i >= 1 && at(i) == '0'; --i)
      at(i) = ' ';
    return Lengh32(std::string_view(w, sizeof w));
  }
  if (k >= 3) {
    at(k - 2) = '0';
    at(k - 1) = '0';
  }
  if (k + 1 <= 12 && at(k + 1) == ' ')
    at(k + 1) = '+';
  // Mantissa digits are cut, not rounded. A one-digit exponent loses its leading zero and leaves
  // four digits; a two-digit one costs a further digit. So 0.123456E+08 ends as 0.1234E+8 and
  // 0.123456E+11 as 0.123E+11.
  if (k + 3 <= 12 && (at(k + 2) == '0' || at(k + 2) == ' ')) {
    at(k + 2) = at(k + 3);
    at(k + 3) = ' ';
    --n;
  } else if (k >= 4) {
    at(k - 3) = '0';
  }
  int keep = k - 1;  // last kept mantissa character
  while (keep >= 2 && at(keep) == '0') {
    at(keep) = ' ';
    --keep;
  }
  if (keep + 1 <= n) {
    int s = 0, m = 0;
    Txtshift(std::span<char>(w + keep, static_cast<std::size_t>(n - keep)), s, m);
  }
  return Lengh32(std::string_view(w, sizeof w));
}
}  // namespace

void Pakreal(const float* values, int count, std::span<char> text, int& last) {
  Pack<12>(count, text, last, [values](int k, char(&work)[12]) { return CompactReal(values[k], work); });
}

namespace {
// Separators become blanks and exponents get a capital E with a sign.
void NormaliseNumbers(std::span<char> text, int n) {
  for (int i = 0; i < n; ++i) {
    char& c = text[i];
    if (c == '\t' || c == ',')
      c = ' ';
    if (c == 'e')
      c = 'E';
    // An exponent written with a blank for its sign stays one field this way: "1.5e 3" becomes
    // "1.5E+3".
    if (i + 1 < n && c == 'E' && text[i + 1] == ' ')
      text[i + 1] = '+';
  }
}
}  // namespace

int N_column(std::span<char> text) {
  int n = Len(text);
  if (n == 0)
    return 0;
  NormaliseNumbers(text, n);
  int count = 0;
  bool in_field = false;
  for (int i = 0; i < n; ++i) {
    // Only the step from blank to non-blank counts, so "1,,2" has two columns.
    bool blank = text[i] == ' ';
    if (!blank && !in_field)
      ++count;
    in_field = !blank;
  }
  return count;
}

void Rdreal(float* values, int count, std::span<char> text, int& err) {
  // Zeroed first, so values behind the end of the text or from a bad field onwards read as 0.
  for (int k = 0; k < count; ++k)
    values[k] = 0.0f;
  err = 0;
  int n = Len(text);
  if (n == 0)
    return;
  NormaliseNumbers(text, n);
  int p = 1;
  for (int k = 0; k < count; ++k) {
    if (p > n)
      return;
    int b = p;
    while (b <= n && text[b - 1] == ' ')
      ++b;
    if (b > n)
      return;
    int e = b;
    while (e < n && text[e] != ' ')
      ++e;  // e is the field's last position (1-based)
    p = e + 2;
    int len = e - b + 1;
    if (len > 20) {
      err = 1;
      return;
    }
    char work[20];
    std::memset(work, ' ', sizeof work);
    std::memcpy(work, text.data() + b - 1, static_cast<std::size_t>(len));
    int used = len;
    // With 8 implied decimals "15" would read as 0.00000015, so a point is added: "15" becomes
    // "15." and "15E3" becomes "15.E3". It needs one free place, so a field of 20 characters
    // without a point is an error.
    if (!std::memchr(work, '.', static_cast<std::size_t>(len))) {
      if (len + 1 > 20) {
        err = 1;
        return;
      }
      int epos = -1;
      for (int i = len - 1; i >= 0; --i)
        if (work[i] == 'E') {
          epos = i;
          break;
        }
      if (epos < 0) {
        work[len] = '.';
      } else {
        std::memmove(work + epos + 1, work + epos, static_cast<std::size_t>(len - epos));
        work[epos] = '.';
      }
      ++used;
    }
    // The field as "(g20.8)" reads it; it holds no blanks.
    float v = 0.0f;
    if (!ReadRealField(std::string_view(work, static_cast<std::size_t>(used)), 8, v)) {
      err = 1;
      return;
    }
    values[k] = v;
  }
}

void Rdint(int* values, int count, std::span<char> text, int& err) {
  err = 0;
  int n = Len(text);
  if (n <= 0) {
    for (int k = 0; k < count; ++k)
      values[k] = 0;
    return;
  }
  for (int i = 0; i < n; ++i)
    if (text[i] == ',')
      text[i] = ' ';
  int p = 1;
  for (int k = 0; k < count; ++k) {
    bool rest_blank = true;
    for (int i = p; i <= n; ++i)
      if (text[i - 1] != ' ') {
        rest_blank = false;
        break;
      }
    if (p > n || rest_blank) {
      for (int j = k; j < count; ++j)
        values[j] = 0;
      return;
    }
    int s = 0, m = 0;
    // Each pass shifts the rest of the text left, so the field starts at p and the blanks between
    // fields vanish: "  12  7" ends as "127" while 12 and 7 are read. The caller's text is used
    // up.
    Txtshift(text.subspan(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(n - p + 1)), s, m);
    int e = p;
    while (e <= n && text[e - 1] != ' ')
      ++e;  // e: position of the blank after the field, or n + 1
    int v = 0;
    if (FormatRead(std::string_view(text.data() + p - 1, static_cast<std::size_t>(e - p)), "(i10)", {v}) != 0) {
      // This value and the later ones keep what the caller had in them.
      err = 1;
      return;
    }
    values[k] = v;
    p = e;
  }
}

void Defpat(std::span<char> text) {
  Blank(text);
  std::string_view path = ProgramPath();
  if (path.size() > 80)
    path = path.substr(0, 80);
  // Searching from the end finds the last separator and keeps it: "/usr/bin/app" gives
  // "/usr/bin/". A directory longer than text leaves it blank.
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsDirSeparator(path[i - 1])) {
      if (i <= text.size())
        CopyText(text, path.substr(0, i));
      return;
    }
  }
}

bool FileExst(std::string_view name) { return FileExists(Trimmed(name)) == 1; }

void GetEnvText(std::string_view name, std::span<char> text) {
  Blank(text);
  char buf[256];
  // The name needs room for its terminator; one too long leaves the text blank, like an unset
  // variable.
  if (name.empty() || name.size() >= sizeof buf)
    return;
  std::memcpy(buf, name.data(), name.size());
  buf[name.size()] = '\0';
  if (const char* v = std::getenv(buf))
    CopyText(text, v);
}

}  // namespace zyt
