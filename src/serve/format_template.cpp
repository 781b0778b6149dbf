// Parsing of edit-descriptor templates and the cache of parsed ones.
#include "serve/format_template.h"

#include <array>
#include <climits>
#include <cstring>
#include <utility>

namespace zyt::fmt {

namespace {

// Groups nest at most this deep; longer templates are parsed every time.
constexpr int kMaxDepth = 32;
constexpr int kMaxRepeat = INT_MAX;
constexpr std::size_t kMaxCachedTemplate = 2048;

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

struct CacheSlot {
  const char* ptr = nullptr;
  std::string text;
  Parsed parsed;
};

constexpr std::size_t kCacheSlots = 256;  // a power of two

}  // namespace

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

}  // namespace zyt::fmt
