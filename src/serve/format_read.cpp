// The reader: values out of one text line under a parsed template.
#include "serve/format.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "serve/format_template.h"

namespace zyt {

namespace {

using namespace fmt;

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

  bool Literal(const Item& it) {  // not meant for input: passed over
    for (int r = 0; r < it.rep && pos < line.size(); ++r)
      Skip(static_cast<std::size_t>(it.b));
    return true;
  }
  bool Space(const Item& it) {
    Skip(static_cast<std::size_t>(it.rep));
    return true;
  }
  bool Slash(const Item&) {  // a single line has no next line
    stop = true;
    return false;
  }
  bool ValuesLeft() const { return next < vars.size(); }
  void End() { stop = true; }
  std::pair<std::size_t, std::size_t> Progress() const { return {pos, next}; }
};

}  // namespace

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
  Walk(p, 0, p.items.size(), r);
  // Variables left at the end of the template would continue on the next
  // line; a single line has none, so the read ends here.
  return r.status;
}

}  // namespace zyt
