// The in-memory index of one database file: sorted entry names with the line
// numbers of their headers. Built by the database readers, looked up by them
// and by the atom reader.
#pragma once
#include <algorithm>
#include <array>
#include <string_view>

#include "serve/text.h"

namespace zyt {

template <std::size_t W, std::size_t MaxCap>
struct DatabaseIndex {
  std::array<Text<W>, MaxCap> Names;
  std::array<int, MaxCap> Lines{};
  int Count = 0;
  int Max = static_cast<int>(MaxCap);
  int Loaded = 0;
  int Complete = 0;
  static constexpr std::size_t width = W;
};
using CoordIndex = DatabaseIndex<20, 200>;
using AtomIndex = DatabaseIndex<4, 100>;
using WaveIndex = DatabaseIndex<6, 50>;

// Position (0-based) of the first of an index's counted entries named
// `name`, compared as blank-padded texts; -1 when there is none. The count
// is kept within the arrays whatever a caller stored.
template <std::size_t W, std::size_t M>
int FindEntry(const DatabaseIndex<W, M>& index, std::string_view name) {
  int n = std::clamp(index.Count, 0, std::min(index.Max, static_cast<int>(M)));
  for (int i = 0; i < n; ++i)
    if (BlankEqual(index.Names[static_cast<std::size_t>(i)].view(), name))
      return i;
  return -1;
}

}  // namespace zyt
