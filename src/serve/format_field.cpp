#include "serve/format_field.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "serve/format_decimal.h"

namespace zyt::fmt {

namespace {

void Stars(char* f, int w) { std::fill_n(f, w, '*'); }

// Right-aligns text of length len in f[0..w); asterisks when it is too wide.
void Place(char* f, int w, const char* text, int len) {
  if (len > w) {
    Stars(f, w);
    return;
  }
  std::fill_n(f, w - len, ' ');
  std::memcpy(f + w - len, text, static_cast<std::size_t>(len));
}

// Fixed notation of a rounded decimal with `decimals` places.
void FixedText(char* f, int w, bool negative, const Decimal& dec, int decimals) {
  char t[2 * kMaxField + 16];
  int len = 0;
  if (negative && !dec.zero)
    t[len++] = '-';
  int intlen = dec.zero ? 0 : std::max(dec.exp, 0);
  for (int k = 0; k < intlen; ++k)
    t[len++] = dec.dig[k];
  if (intlen == 0 && len + 2 + decimals <= w)
    t[len++] = '0';  // the leading zero, where the field has room
  t[len++] = '.';
  for (int k = 0; k < decimals; ++k) {
    // Position of this fraction digit in dig: exp + k (negative: a leading zero).
    int at = dec.zero ? -1 : dec.exp + k;
    t[len++] = at >= 0 && at < dec.n ? dec.dig[at] : '0';
  }
  Place(f, w, t, len);
}

void ExpText(char* f, int w, bool negative, const Decimal& dec) {
  char t[kMaxField + 16];
  int e = dec.zero ? 0 : dec.exp;
  if (std::abs(e) > 999 || dec.n == 0)
    return Stars(f, w);
  int len = 0;
  if (negative && !dec.zero)
    t[len++] = '-';
  int rest = 1 + dec.n + 4;
  if (len + 1 + rest <= w)
    t[len++] = '0';
  t[len++] = '.';
  std::memcpy(t + len, dec.dig, static_cast<std::size_t>(dec.n));
  len += dec.n;
  int ae = std::abs(e);
  if (ae <= 99) {
    t[len++] = 'E';
    t[len++] = e < 0 ? '-' : '+';
    t[len++] = static_cast<char>('0' + ae / 10);
    t[len++] = static_cast<char>('0' + ae % 10);
  } else {  // three exponent digits take the place of the letter
    t[len++] = e < 0 ? '-' : '+';
    t[len++] = static_cast<char>('0' + ae / 100);
    t[len++] = static_cast<char>('0' + ae / 10 % 10);
    t[len++] = static_cast<char>('0' + ae % 10);
  }
  Place(f, w, t, len);
}

// The d significant digits of an E or G field; false where the field is
// asterisks: no finite value, or no digits asked for.
bool SignificantDigits(double v, int d, Decimal& dec) {
  return std::isfinite(v) && d != 0 && RoundDecimal(v, true, d, kMaxField, dec);
}

}  // namespace

void FieldI(char* f, int w, int m, long long v) {
  char t[kMaxField + 24];
  unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  char digits[24];
  int nd = 0;
  do {
    digits[nd++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (m == 0 && v == 0)
    nd = 0;  // Iw.0 writes a zero as blanks
  int len = 0;
  if (v < 0)
    t[len++] = '-';
  for (int k = nd; k < m; ++k)
    t[len++] = '0';
  while (nd > 0)
    t[len++] = digits[--nd];
  Place(f, w, t, len);
}

void FieldF(char* f, int w, int d, double v) {
  if (!std::isfinite(v))
    return Stars(f, w);
  Decimal dec;
  if (!RoundDecimal(v, false, d, w, dec))
    return Stars(f, w);
  FixedText(f, w, std::signbit(v), dec, d);
}

void FieldE(char* f, int w, int d, double v) {
  Decimal dec;
  if (!SignificantDigits(v, d, dec))
    return Stars(f, w);
  ExpText(f, w, std::signbit(v), dec);
}

void FieldG(char* f, int w, int d, double v) {
  Decimal dec;
  if (!SignificantDigits(v, d, dec))
    return Stars(f, w);
  int fw = w - 4;
  if (dec.zero) {
    if (fw < 1)
      return Stars(f, w);
    Decimal z;
    FixedText(f, fw, false, z, d - 1);
  } else if (dec.exp >= 0 && dec.exp <= d) {
    if (fw < 1)
      return Stars(f, w);
    FixedText(f, fw, std::signbit(v), dec, d - dec.exp);
  } else {
    return ExpText(f, w, std::signbit(v), dec);
  }
  if (f[0] == '*')
    return Stars(f, w);
  std::fill_n(f + fw, 4, ' ');
}

}  // namespace zyt::fmt
