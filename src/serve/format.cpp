// Edit-descriptor formatter. A template is parsed once into a flat list of
// items (groups are a begin item that knows its end), kept in a small cache
// keyed by the template's address and verified against its content, and then
// interpreted against the value or variable list.
#include "serve/format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zyt {
namespace {

// Limits that keep hostile templates harmless: fields wider than this are
// rejected as malformed, groups nest at most this deep, and unbounded output
// (FormatLines) stops at this many characters.
constexpr int kMaxField = 1000;
constexpr int kMaxDepth = 32;
constexpr int kMaxRepeat = INT_MAX;
constexpr std::size_t kMaxOutputChars = std::size_t{1} << 20;
constexpr std::size_t kMaxOutputLines = std::size_t{1} << 16;
constexpr std::size_t kMaxCachedTemplate = 2048;

enum class Op : std::uint8_t { Lit, A, I, F, E, G, X, Slash, Colon, Group };

struct Item {
  Op op;
  int rep = 1;  // repeat count (for X: count times the X count)
  int w = 0;    // field width; -1 for a bare A
  int d = 0;    // decimals (F, E, G), minimum digits for I (-1 none)
  int a = 0;    // literal: offset in the pool; group: index after its end
  int b = 0;    // literal: length
};

struct Parsed {
  bool ok = false;
  std::vector<Item> items;
  std::string pool;             // literal texts with doubled quotes undone
  int revert = 0;               // index where output resumes when values remain
  bool revert_has_value = false;
};

bool IsValueOp(Op op) { return op == Op::A || op == Op::I || op == Op::F || op == Op::E || op == Op::G; }

// ---------------------------------------------------------------- parsing

class Parser {
 public:
  Parser(std::string_view t, Parsed& out) : t_(t), p_(out) {}

  bool Run() {
    p_.items.clear();
    p_.pool.clear();
    p_.ok = false;
    SkipBlanks();
    if (!Eat('('))
      return false;
    int last_group = -1;
    if (!List(0, &last_group))
      return false;
    // Anything after the closing parenthesis is not part of the template.
    p_.revert = last_group < 0 ? 0 : last_group;
    p_.revert_has_value = false;
    for (std::size_t i = static_cast<std::size_t>(p_.revert); i < p_.items.size(); ++i)
      if (IsValueOp(p_.items[i].op))
        p_.revert_has_value = true;
    p_.ok = true;
    return true;
  }

 private:
  std::string_view t_;
  Parsed& p_;
  std::size_t i_ = 0;

  bool AtEnd() const { return i_ >= t_.size(); }
  char Peek() const { return AtEnd() ? '\0' : t_[i_]; }
  void SkipBlanks() {
    while (!AtEnd() && (t_[i_] == ' ' || t_[i_] == '\t'))
      ++i_;
  }
  bool Eat(char c) {
    if (Peek() != c)
      return false;
    ++i_;
    return true;
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Unsigned number; false when absent or above limit.
  bool Number(int limit, int& v) {
    if (!IsDigit(Peek()))
      return false;
    long long n = 0;
    while (IsDigit(Peek())) {
      n = n * 10 + (t_[i_] - '0');
      if (n > limit)
        return false;
      ++i_;
    }
    v = static_cast<int>(n);
    return true;
  }

  bool Literal(char q) {
    ++i_;  // opening quote
    Item it{Op::Lit};
    it.a = static_cast<int>(p_.pool.size());
    for (;;) {
      if (AtEnd())
        return false;
      char c = t_[i_++];
      if (c == q) {
        if (Peek() == q) {
          p_.pool.push_back(q);
          ++i_;
          continue;
        }
        break;
      }
      p_.pool.push_back(c);
    }
    it.b = static_cast<int>(p_.pool.size()) - it.a;
    if (it.b > 0)  // an empty literal writes nothing
      p_.items.push_back(it);
    return true;
  }

  // w.d after F, E, G; w and optional .m after I; optional w after A.
  bool Descriptor(char letter, int rep) {
    Item it{Op::A};
    it.rep = rep;
    switch (letter) {
      case 'A':
        it.op = Op::A;
        it.w = -1;
        if (IsDigit(Peek()) && (!Number(kMaxField, it.w) || it.w == 0))
          return false;
        break;
      case 'I':
        it.op = Op::I;
        it.d = -1;
        if (!Number(kMaxField, it.w) || it.w == 0)
          return false;
        if (Eat('.') && !Number(kMaxField, it.d))
          return false;
        break;
      case 'F':
      case 'E':
      case 'G':
        it.op = letter == 'F' ? Op::F : letter == 'E' ? Op::E : Op::G;
        if (!Number(kMaxField, it.w) || it.w == 0 || !Eat('.') || !Number(kMaxField, it.d))
          return false;
        break;
      default:
        return false;
    }
    p_.items.push_back(it);
    return true;
  }

  // Items up to and including the closing parenthesis of the current group.
  bool List(int depth, int* last_group) {
    bool first = true;       // nothing yet in this group
    bool comma = false;      // the previous token was a comma
    bool need_sep = false;   // the previous item needs a comma before the next one
    for (;;) {
      SkipBlanks();
      char c = Peek();
      if (c == '\0')
        return false;
      if (c == ')') {
        if (comma)
          return false;
        ++i_;
        return true;
      }
      if (c == ',') {
        if (comma || first)
          return false;
        ++i_;
        comma = true;
        need_sep = false;
        continue;
      }
      // An item. Commas may be left out around /, : and quoted literals.
      bool free_sep = c == '/' || c == ':' || c == '\'' || c == '"';
      if (need_sep && !free_sep)
        return false;
      first = false;
      comma = false;
      if (c == '\'' || c == '"') {
        if (!Literal(c))
          return false;
        need_sep = false;
        continue;
      }
      if (c == ':') {
        ++i_;
        p_.items.push_back(Item{Op::Colon});
        need_sep = false;
        continue;
      }
      int rep = 1;
      if (IsDigit(c)) {
        if (!Number(kMaxRepeat, rep) || rep == 0)
          return false;
        SkipBlanks();
        c = Peek();
      }
      if (c == '/') {
        ++i_;
        Item it{Op::Slash};
        it.rep = rep;
        p_.items.push_back(it);
        need_sep = false;
        continue;
      }
      if (c == '\'' || c == '"') {
        // A counted literal repeats like a one-item group.
        std::size_t at = p_.items.size();
        if (!Literal(c))
          return false;
        if (at < p_.items.size())
          p_.items[at].rep = rep;
        need_sep = false;
        continue;
      }
      if (c == '(') {
        if (depth + 1 >= kMaxDepth)
          return false;
        ++i_;
        int at = static_cast<int>(p_.items.size());
        Item g{Op::Group};
        g.rep = rep;
        p_.items.push_back(g);
        if (!List(depth + 1, nullptr))
          return false;
        p_.items[static_cast<std::size_t>(at)].a = static_cast<int>(p_.items.size());
        if (last_group)
          *last_group = at;
        need_sep = true;
        continue;
      }
      char letter = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      ++i_;
      if (letter == 'X') {
        Item it{Op::X};
        it.rep = rep;
        p_.items.push_back(it);
      } else if (!Descriptor(letter, rep)) {
        return false;
      }
      need_sep = true;
    }
  }
};

// ------------------------------------------------------------------ cache

struct CacheSlot {
  const char* ptr = nullptr;
  std::string text;
  Parsed parsed;
};

constexpr std::size_t kCacheSlots = 256;  // a power of two

const Parsed& GetParsed(std::string_view tmpl) {
  static std::array<CacheSlot, kCacheSlots> cache;
  static Parsed scratch;
  if (tmpl.size() > kMaxCachedTemplate) {
    Parser(tmpl, scratch).Run();
    return scratch;
  }
  auto key = reinterpret_cast<std::uintptr_t>(tmpl.data());
  std::size_t h = static_cast<std::size_t>((key >> 3) ^ (key >> 11) ^ (tmpl.size() * 0x9E3779B1u));
  h &= kCacheSlots - 1;
  // Two-way: a slot and its neighbour; the more recent entry sits in h.
  auto matches = [&](const CacheSlot& s) {
    return s.ptr == tmpl.data() && s.text.size() == tmpl.size() &&
           std::memcmp(s.text.data(), tmpl.data(), tmpl.size()) == 0;
  };
  CacheSlot& s0 = cache[h];
  if (matches(s0))
    return s0.parsed;
  CacheSlot& s1 = cache[h ^ 1];
  if (matches(s1))
    return s1.parsed;
  if (s0.ptr)
    std::swap(s0, s1);
  s0.ptr = tmpl.data();
  s0.text.assign(tmpl);
  Parser(tmpl, s0.parsed).Run();
  return s0.parsed;
}

// ------------------------------------------------------- number to digits

// A rounded decimal: value = 0.D1D2...Dn * 10^exp (D1 nonzero unless zero).
struct Decimal {
  char dig[kMaxField + 8];
  int n = 0;
  int exp = 0;
  bool zero = true;
};

// Exact decimal digits of any double need at most 767 significant digits.
constexpr int kExactPrecision = 800;

// |a| (finite, nonzero) printed with prec+1 significant digits.
struct Printed {
  char buf[kExactPrecision + 16];
  const char* digits;  // prec+1 digits, no point
  int count;
  int exp;  // Fortran exponent: value = 0.digits * 10^exp
};

void Print(double a, int prec, Printed& p) {
  int len = std::snprintf(p.buf, sizeof p.buf, "%.*e", prec, a);
  // d.ddddde+XX: move the leading digit over the point.
  char* e = std::strchr(p.buf, 'e');
  p.exp = std::atoi(e + 1) + 1;
  *e = '\0';
  (void)len;
  if (prec > 0)
    p.buf[1] = p.buf[0];
  p.digits = prec > 0 ? p.buf + 1 : p.buf;
  p.count = prec + 1;
}

// Fast exact rounding for the common magnitudes: a = M * 2^e2 scaled by
// 10^p = 5^p * 2^p is an exact 128-bit integer times a power of two, so its
// integer part and the comparison of the rest with one half are exact.
#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 U128;
#define ZYT_HAVE_U128 1
#endif

constexpr int kFastPow = 27;     // 5^27 < 2^63
constexpr int kFastDigits = 19;  // 10^19 < 2^64

constexpr std::array<std::uint64_t, kFastDigits + 1> kPow10 = [] {
  std::array<std::uint64_t, kFastDigits + 1> t{};
  t[0] = 1;
  for (std::size_t i = 1; i < t.size(); ++i)
    t[i] = t[i - 1] * 10;
  return t;
}();

// floor(a * 10^p) for finite a > 0 and 0 <= p <= kFastPow, and whether the
// rest is at least one half; false when it does not fit 64 bits.
#ifdef ZYT_HAVE_U128
bool ScaledFloor(double a, int p, std::uint64_t& floor, bool& up) {
  int ex = 0;
  double f = std::frexp(a, &ex);
  auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
  U128 x = m;
  std::uint64_t five = 1;
  for (int i = 0; i < p; ++i)
    five *= 5;
  x *= five;
  int t = ex - 53 + p;  // a * 10^p = x * 2^t
  if (t >= 0) {
    if (t >= 64 || (x >> (127 - t)) != 0)
      return false;
    U128 v = x << t;
    if ((v >> 64) != 0)
      return false;
    floor = static_cast<std::uint64_t>(v);
    up = false;
    return true;
  }
  int sh = -t;
  if (sh >= 127)
    return false;
  U128 v = x >> sh;
  if ((v >> 64) != 0)
    return false;
  U128 rest = x - (v << sh);
  up = rest >= (U128{1} << (sh - 1));  // an exact half rounds away from zero
  floor = static_cast<std::uint64_t>(v);
  return true;
}
#else
// Without 128-bit integers (32-bit targets) every value takes the exact
// snprintf path.
bool ScaledFloor(double, int, std::uint64_t&, bool&) { return false; }
#endif

int DigitCount(std::uint64_t v) {
  int n = 1;
  while (n <= kFastDigits && v >= kPow10[static_cast<std::size_t>(n)])
    ++n;
  return n;
}

void PutDigits(std::uint64_t v, int n, char* out) {
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

bool FastRound(double a, bool by_sig, int keep, Decimal& out) {
  if (by_sig) {
    int n = keep;
    if (n < 1 || n >= kFastDigits)
      return false;
    int e = static_cast<int>(std::floor(std::log10(a))) + 1;
    for (int tries = 0; tries < 3; ++tries) {
      int p = n - e;
      if (p < 0 || p > kFastPow)
        return false;
      std::uint64_t v = 0;
      bool up = false;
      if (!ScaledFloor(a, p, v, up))
        return false;
      if (v >= kPow10[static_cast<std::size_t>(n)]) {
        ++e;
        continue;
      }
      if (v < kPow10[static_cast<std::size_t>(n - 1)]) {
        --e;
        continue;
      }
      if (up && ++v == kPow10[static_cast<std::size_t>(n)]) {
        v = kPow10[static_cast<std::size_t>(n - 1)];
        ++e;
      }
      PutDigits(v, n, out.dig);
      out.n = n;
      out.exp = e;
      out.zero = false;
      return true;
    }
    return false;
  }
  if (keep > kFastPow)
    return false;
  std::uint64_t v = 0;
  bool up = false;
  if (!ScaledFloor(a, keep, v, up) || v >= kPow10[kFastDigits - 1])
    return false;
  v += up ? 1 : 0;
  if (v == 0) {
    out.n = 0;
    out.zero = true;
    return true;
  }
  int n = DigitCount(v);
  PutDigits(v, n, out.dig);
  out.n = n;
  out.exp = n - keep;
  out.zero = false;
  return true;
}

// Rounds |a| half away from zero to `keep` significant digits (by_sig) or
// to `keep` places after the point. Returns false when the result would need
// more than max_digits digits (the caller writes asterisks).
bool RoundDecimal(double a, bool by_sig, int keep, int max_digits, Decimal& out) {
  out.n = 0;
  out.exp = 0;
  out.zero = true;
  a = std::fabs(a);
  if (a == 0) {
    out.n = by_sig ? keep : 0;
    std::fill_n(out.dig, std::max(out.n, 0), '0');
    return out.n <= max_digits;
  }
  if (FastRound(a, by_sig, keep, out))
    return true;
  // Correctly rounded digits, a few more than kept, settle the rounding
  // unless they read as an exact half; then the exact expansion decides.
  Printed p;
  Print(a, 24, p);
  int n = 0;
  int up = 0;  // -1 round down, 1 round up, 0 a half as far as printed
  for (;;) {
    n = by_sig ? keep : p.exp + keep;
    if (n > max_digits + 1)
      return false;
    bool exact = p.count > kExactPrecision;
    if (n + 1 > p.count && !exact) {
      Print(a, std::min(n + 24, kExactPrecision), p);
      continue;
    }
    if (n < 0 || n >= p.count) {
      up = -1;  // beyond the exact digits everything is zero
    } else if (p.digits[n] != '5') {
      up = p.digits[n] > '5' ? 1 : -1;
    } else {
      up = 0;
      for (int i = n + 1; i < p.count && up == 0; ++i)
        if (p.digits[i] != '0')
          up = 1;
    }
    if (up == 0 && !exact) {
      Print(a, kExactPrecision, p);
      continue;
    }
    break;
  }
  if (up == 0)
    up = 1;  // an exact half goes away from zero
  out.exp = p.exp;
  if (n <= 0) {
    if (up > 0 && n == 0) {
      out.dig[0] = '1';
      out.n = 1;
      out.exp += 1;
      out.zero = false;
    }
    return true;
  }
  for (int i = 0; i < n; ++i)
    out.dig[i] = i < p.count ? p.digits[i] : '0';
  out.n = n;
  if (up > 0) {
    int i = n - 1;
    while (i >= 0 && out.dig[i] == '9')
      out.dig[i--] = '0';
    if (i >= 0) {
      ++out.dig[i];
    } else {
      out.dig[0] = '1';
      out.exp += 1;
      if (!by_sig) {  // one more integer digit in fixed notation
        if (n + 1 > max_digits)
          return false;
        out.dig[n] = '0';
        out.n = n + 1;
      }
    }
  }
  out.zero = std::all_of(out.dig, out.dig + out.n, [](char c) { return c == '0'; });
  return true;
}

// ------------------------------------------------------------ field texts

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

void FieldF(char* f, int w, int d, double v) {
  if (!std::isfinite(v))
    return Stars(f, w);
  Decimal dec;
  if (!RoundDecimal(v, false, d, w, dec))
    return Stars(f, w);
  FixedText(f, w, std::signbit(v), dec, d);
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

void FieldE(char* f, int w, int d, double v) {
  if (!std::isfinite(v) || d == 0)
    return Stars(f, w);
  Decimal dec;
  if (!RoundDecimal(v, true, d, kMaxField, dec))
    return Stars(f, w);
  ExpText(f, w, std::signbit(v), dec);
}

void FieldG(char* f, int w, int d, double v) {
  if (!std::isfinite(v) || d == 0)
    return Stars(f, w);
  Decimal dec;
  if (!RoundDecimal(v, true, d, kMaxField, dec))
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

// ------------------------------------------------------------ interpreting

// A group repeated `rep` times: `pass` runs its items once, `mark` tells how
// far output or input and the value list have got. A pass that moves neither
// ends the repeats, since every further pass would do the same nothing.
template <typename Pass, typename Mark>
bool RepeatGroup(int rep, Pass pass, Mark mark) {
  for (int r = 0; r < rep; ++r) {
    const auto before = mark();
    if (!pass())
      return false;
    if (mark() == before)
      break;
  }
  return true;
}

// ----------------------------------------------------------------- output

// Output target: fixed-width lines in memory, or growing lines.
struct Sink {
  char* out = nullptr;
  int width = 0;
  int nlines = 0;
  std::vector<std::string>* lines = nullptr;
  int line = 0;
  int col = 0;
  std::size_t total = 0;
  int status = kFmtOk;
  bool stop = false;
  std::size_t progress = 0;  // characters and lines produced

  void Fail(int s) {
    status = s;
    stop = true;
  }
  char* LineStart() { return out + static_cast<std::ptrdiff_t>(line) * width; }
  void Open() {
    if (lines)
      lines->emplace_back();
    else
      std::memset(LineStart(), ' ', static_cast<std::size_t>(width));
  }
  void NewLine() {
    ++progress;
    if (lines) {
      if (lines->size() >= kMaxOutputLines)
        return Fail(kFmtOverflow);
    } else if (line + 1 >= nlines) {
      return Fail(kFmtOverflow);
    } else {
      ++line;
    }
    col = 0;
    Open();
  }
  // Appends n characters (blanks when src is null).
  void Put(const char* src, std::size_t n) {
    if (n == 0)
      return;
    progress += n;
    std::size_t room;
    if (lines) {
      room = kMaxOutputChars - std::min(total, kMaxOutputChars);
    } else {
      room = static_cast<std::size_t>(width - col);
    }
    bool cut = n > room;
    std::size_t k = cut ? room : n;
    if (lines) {
      std::string& l = lines->back();
      if (src)
        l.append(src, k);
      else
        l.append(k, ' ');
      total += k;
    } else {
      char* dst = LineStart() + col;
      if (src)
        std::memcpy(dst, src, k);
      // blanks are already there: every line is blank-filled when opened
      col += static_cast<int>(k);
    }
    if (cut)
      Fail(kFmtOverflow);
  }
};

struct Writer {
  const Parsed& p;
  std::span<const FmtArg> args;
  Sink& sink;
  std::size_t next = 0;

  bool Value(const Item& it) {
    if (next >= args.size()) {
      sink.stop = true;  // output ends where the values do
      return false;
    }
    const FmtArg& v = args[next++];
    char f[kMaxField + 8];
    int w = it.w;
    if (it.op == Op::A) {
      if (v.kind != FmtArg::Kind::Text) {
        sink.Fail(kFmtBadTemplate);
        return false;
      }
      if (w < 0) {
        sink.Put(v.s.data(), v.s.size());
      } else if (v.s.size() >= static_cast<std::size_t>(w)) {
        sink.Put(v.s.data(), static_cast<std::size_t>(w));
      } else {
        sink.Put(nullptr, static_cast<std::size_t>(w) - v.s.size());
        sink.Put(v.s.data(), v.s.size());
      }
      return !sink.stop;
    }
    if (v.kind == FmtArg::Kind::Text || (it.op == Op::I && v.kind != FmtArg::Kind::Int)) {
      sink.Fail(kFmtBadTemplate);
      return false;
    }
    double r = v.kind == FmtArg::Kind::Int ? static_cast<double>(v.i) : v.r;
    switch (it.op) {
      case Op::I: FieldI(f, w, it.d, v.i); break;
      case Op::F: FieldF(f, w, it.d, r); break;
      case Op::E: FieldE(f, w, it.d, r); break;
      default: FieldG(f, w, it.d, r); break;
    }
    sink.Put(f, static_cast<std::size_t>(w));
    return !sink.stop;
  }

  // Runs items [b, e); false when output has stopped.
  bool Run(std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      const Item& it = p.items[i];
      switch (it.op) {
        case Op::Lit:
          for (int r = 0; r < it.rep; ++r) {
            sink.Put(p.pool.data() + it.a, static_cast<std::size_t>(it.b));
            if (sink.stop)
              return false;
          }
          break;
        case Op::X:
          sink.Put(nullptr, static_cast<std::size_t>(it.rep));
          if (sink.stop)
            return false;
          break;
        case Op::Slash:
          for (int r = 0; r < it.rep; ++r) {
            sink.NewLine();
            if (sink.stop)
              return false;
          }
          break;
        case Op::Colon:
          if (next >= args.size()) {
            sink.stop = true;
            return false;
          }
          break;
        case Op::Group: {
          auto end = static_cast<std::size_t>(it.a);
          if (!RepeatGroup(it.rep, [&] { return Run(i + 1, end); }, [&] { return std::pair(sink.progress, next); }))
            return false;
          i = end - 1;
          break;
        }
        default:
          for (int r = 0; r < it.rep; ++r)
            if (!Value(it))
              return false;
          break;
      }
    }
    return true;
  }

  void Go() {
    if (!p.ok)
      return sink.Fail(kFmtBadTemplate);
    std::size_t n = p.items.size();
    if (!Run(0, n))
      return;
    // Values left at the end: a new line, then again from the last group.
    while (next < args.size() && p.revert_has_value) {
      sink.NewLine();
      if (sink.stop || !Run(static_cast<std::size_t>(p.revert), n))
        return;
    }
  }
};

// ------------------------------------------------------------------ input

// Digits, point and exponent of a real field; blanks already removed.
bool ParseReal(const char* s, int n, int d, double& out, bool single, float& outf) {
  int i = 0;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-'))
    neg = s[i++] == '-';
  char m[2 * kMaxField + 32];
  int mlen = 0;
  if (neg)
    m[mlen++] = '-';
  int ndig = 0, frac = 0;
  std::uint64_t mant = 0;  // the digits as an integer, exact while ndig <= 19
  bool point = false;
  for (; i < n; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      m[mlen++] = c;
      if (ndig < 19)
        mant = mant * 10 + static_cast<std::uint64_t>(c - '0');
      ++ndig;
      if (point)
        ++frac;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (ndig == 0)
    return false;
  long long ex = 0;
  if (i < n) {
    char c = s[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd')
      ++i;
    else if (c != '+' && c != '-')
      return false;
    bool eneg = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
      eneg = s[i++] == '-';
    if (i >= n)
      return false;
    for (; i < n; ++i) {
      if (s[i] < '0' || s[i] > '9')
        return false;
      if (ex < 100000)
        ex = ex * 10 + (s[i] - '0');
    }
    if (eneg)
      ex = -ex;
  }
  if (!point)
    frac = d;  // implied decimals
  ex -= frac;
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
  // An integer and a power of ten that the type holds exactly: one
  // multiplication or division rounds correctly, as the conversion would.
  if (ndig <= 19) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (single && mant <= (std::uint64_t{1} << 24) && ex >= -10 && ex <= 10) {
      const float f = static_cast<float>(mant), p = static_cast<float>(kPow10[ex < 0 ? -ex : ex]);
      const float v = ex < 0 ? f / p : f * p;
      outf = neg ? -v : v;
      return true;
    }
    if (!single && mant <= (std::uint64_t{1} << 53) && ex >= -22 && ex <= 22) {
      const double f = static_cast<double>(mant), p = kPow10[ex < 0 ? -ex : ex];
      const double v = ex < 0 ? f / p : f * p;
      out = neg ? -v : v;
      return true;
    }
  }
#endif
  m[mlen++] = 'e';
  mlen = static_cast<int>(std::to_chars(m + mlen, m + sizeof m, ex).ptr - m);
  // from_chars rounds as strtof and strtod do, without their cost; beyond
  // the range of the type the C functions decide, as they always did.
  if (single) {
    auto r = std::from_chars(m, m + mlen, outf);
    if (r.ec == std::errc() && r.ptr == m + mlen)
      return std::isfinite(outf);
  } else {
    auto r = std::from_chars(m, m + mlen, out);
    if (r.ec == std::errc() && r.ptr == m + mlen)
      return std::isfinite(out);
  }
  m[mlen] = '\0';
  errno = 0;
  char* end = nullptr;
  if (single) {
    outf = std::strtof(m, &end);
    if (!std::isfinite(outf))
      return false;
  } else {
    out = std::strtod(m, &end);
    if (!std::isfinite(out))
      return false;
  }
  return end == m + mlen;
}

bool ParseInt(const char* s, int n, long long& out) {
  int i = 0;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-'))
    neg = s[i++] == '-';
  if (i >= n)
    return false;
  long long v = 0;
  for (; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9')
      return false;
    v = v * 10 + (s[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1)
      return false;
  }
  v = neg ? -v : v;
  if (v > INT_MAX || v < INT_MIN)
    return false;
  out = v;
  return true;
}

struct Reader {
  const Parsed& p;
  std::string_view line;
  std::span<const FmtVar> vars;
  std::size_t pos = 0;
  std::size_t next = 0;
  int status = kFmtOk;
  bool stop = false;

  char At(std::size_t k) const { return k < line.size() ? line[k] : ' '; }
  // Beyond the line everything is blank, so positions there are all alike.
  void Skip(std::size_t n) { pos = std::min(pos + std::min(n, line.size()), line.size()); }

  void Fail(int s) {
    status = s;
    stop = true;
  }

  bool Value(const Item& it) {
    if (next >= vars.size()) {
      stop = true;
      return false;
    }
    const FmtVar& v = vars[next];
    if (it.op == Op::A) {
      if (v.kind != FmtVar::Kind::Text) {
        Fail(kFmtBadTemplate);
        return false;
      }
      char* dst = static_cast<char*>(v.p);
      std::size_t L = v.len;
      std::size_t w = it.w < 0 ? L : static_cast<std::size_t>(it.w);
      std::size_t from = w >= L ? pos + (w - L) : pos;
      std::size_t take = std::min(w, L);
      for (std::size_t k = 0; k < take; ++k)
        dst[k] = At(from + k);
      std::fill(dst + take, dst + L, ' ');
      Skip(w);
      ++next;
      return true;
    }
    if (v.kind == FmtVar::Kind::Text || (v.kind == FmtVar::Kind::Int && it.op != Op::I)) {
      Fail(kFmtBadTemplate);
      return false;
    }
    char s[kMaxField + 8];
    int n = 0;
    for (int k = 0; k < it.w; ++k) {
      char c = At(pos + static_cast<std::size_t>(k));
      if (c != ' ')  // a tab is not a blank: it makes the field invalid
        s[n++] = c;
    }
    Skip(static_cast<std::size_t>(it.w));
    bool ok = true;
    if (it.op == Op::I) {
      long long iv = 0;
      ok = n == 0 || ParseInt(s, n, iv);
      if (ok) {
        if (v.kind == FmtVar::Kind::Int)
          *static_cast<int*>(v.p) = static_cast<int>(iv);
        else if (v.kind == FmtVar::Kind::Float)
          *static_cast<float*>(v.p) = static_cast<float>(iv);
        else
          *static_cast<double*>(v.p) = static_cast<double>(iv);
      }
    } else {
      bool single = v.kind == FmtVar::Kind::Float;
      double dv = 0;
      float fv = 0;
      ok = n == 0 || ParseReal(s, n, it.d, dv, single, fv);
      if (ok) {
        if (single)
          *static_cast<float*>(v.p) = fv;
        else
          *static_cast<double*>(v.p) = dv;
      }
    }
    if (!ok) {
      Fail(kFmtBadField);
      return false;
    }
    ++next;
    return true;
  }

  bool Run(std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      const Item& it = p.items[i];
      switch (it.op) {
        case Op::Lit:  // not meant for input: passed over
          for (int r = 0; r < it.rep && pos < line.size(); ++r)
            Skip(static_cast<std::size_t>(it.b));
          break;
        case Op::X:
          Skip(static_cast<std::size_t>(it.rep));
          break;
        case Op::Slash:  // a single line has no next line
          stop = true;
          return false;
        case Op::Colon:
          if (next >= vars.size()) {
            stop = true;
            return false;
          }
          break;
        case Op::Group: {
          auto end = static_cast<std::size_t>(it.a);
          if (!RepeatGroup(it.rep, [&] { return Run(i + 1, end); }, [&] { return std::pair(pos, next); }))
            return false;
          i = end - 1;
          break;
        }
        default:
          for (int r = 0; r < it.rep; ++r)
            if (!Value(it))
              return false;
          break;
      }
    }
    return true;
  }
};

}  // namespace

int FormatWrite(char* out, int width, int nlines, std::string_view tmpl, std::span<const FmtArg> args) {
  if (!out || width <= 0 || nlines <= 0)
    return kFmtOverflow;
  Sink sink;
  sink.out = out;
  sink.width = width;
  sink.nlines = nlines;
  sink.Open();
  Writer w{GetParsed(tmpl), args, sink};
  w.Go();
  return sink.status;
}

int FormatLines(std::vector<std::string>& lines, std::string_view tmpl, std::span<const FmtArg> args) {
  lines.clear();
  Sink sink;
  sink.lines = &lines;
  sink.Open();
  Writer w{GetParsed(tmpl), args, sink};
  w.Go();
  return sink.status;
}

bool ReadRealField(std::string_view field, int d, float& value) {
  if (field.empty() || field.size() > static_cast<std::size_t>(kMaxField) || d < 0 || d > kMaxField)
    return false;
  double unused = 0;
  return ParseReal(field.data(), static_cast<int>(field.size()), d, unused, true, value);
}

int FormatRead(std::string_view line, std::string_view tmpl, std::span<const FmtVar> vars) {
  const Parsed& p = GetParsed(tmpl);
  if (!p.ok)
    return kFmtBadTemplate;
  Reader r{p, line, vars};
  r.Run(0, p.items.size());
  // Variables left at the end of the template would continue on the next
  // line; a single line has none, so the read ends here.
  return r.status;
}

}  // namespace zyt
