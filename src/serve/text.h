// Fixed-length, blank-padded texts as the database layouts and the C API use
// them, and the comparisons that treat a shorter text as padded with blanks.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace zyt {

// Trimmed length: position of the last non-blank character, 0 if all blank.
// Blank padding is passed over eight characters at a time: the texts are
// mostly short names in wide fields.
inline int Lengh32(std::string_view s) {
  std::size_t n = s.size();
  constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + n - 8, 8);
    if (w != kBlanks)
      break;
    n -= 8;
  }
  while (n > 0 && s[n - 1] == ' ')
    --n;
  return static_cast<int>(n);
}

inline std::string_view Trimmed(std::string_view s) {
  return s.substr(0, static_cast<std::size_t>(Lengh32(s)));
}

// Compares as blank-padded texts by unsigned character code.
inline int BlankCompare(std::string_view a, std::string_view b) {
  std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  return 0;
}
inline bool BlankEqual(std::string_view a, std::string_view b) { return BlankCompare(a, b) == 0; }

// Copies src into dst, cut to dst's length and padded with blanks.
inline void CopyText(std::span<char> dst, std::string_view src) {
  std::size_t n = std::min(dst.size(), src.size());
  std::copy_n(src.data(), n, dst.data());
  std::fill(dst.begin() + static_cast<std::ptrdiff_t>(n), dst.end(), ' ');
}
inline void Blank(std::span<char> dst) { std::fill(dst.begin(), dst.end(), ' '); }

// A text of N characters, always blank-padded (never NUL-terminated).
template <std::size_t N>
struct Text {
  std::array<char, N> c;

  Text() { c.fill(' '); }
  Text(std::string_view s) { assign(s); }  // NOLINT: implicit from literals is the point
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }

  static constexpr std::size_t size() { return N; }
  void assign(std::string_view s) { CopyText(c, s); }
  void clear() { c.fill(' '); }
  char* data() { return c.data(); }
  const char* data() const { return c.data(); }
  char& operator[](std::size_t i) { return c[i]; }
  char operator[](std::size_t i) const { return c[i]; }
  std::span<char> span() { return c; }
  std::string_view view() const { return {c.data(), N}; }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string_view trimmed() const { return Trimmed(view()); }
  int length() const { return Lengh32(view()); }
  bool blank() const { return length() == 0; }
  // A host may pass an empty NUL-terminated text to mean "nothing given".
  bool blank_or_nul() const { return c[0] == '\0' || blank(); }
  friend bool operator==(const Text& a, std::string_view b) { return BlankEqual(a.view(), b); }
};

}  // namespace zyt
