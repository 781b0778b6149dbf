// The in-memory index of one database file: sorted entry names with the line
// numbers of their headers. Built by the database readers, looked up by them
// and by the atom reader.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "serve/platform.h"
#include "serve/text.h"

namespace zyt {

// A file modified this recently may still be being written: what was read
// from it is not kept for later requests.
constexpr int kSettleSeconds = 2;

// The file an index was built from. An index of a file that had not
// settled is provisional: the next request builds it again.
struct IndexSource {
  FileIdentity file;
  bool settled = false;
  // When the library first saw the file with this identity (its steady
  // clock, milliseconds).
  std::int64_t seenSinceMs = 0;
};

// The source of an index built now from a file of identity `id`; `before`
// is that of the index it replaces. A file has settled when its times lie
// 2 s back, or when the library has seen it keep its identity for 2 s of
// its own clock: a file dated in the future, or rewritten again and again,
// must not be indexed at every request for good.
inline IndexSource ObserveSource(const FileIdentity& id, const IndexSource& before) {
  IndexSource s;
  s.file = id;
  if (!id.known)
    return s;
  const std::int64_t now = SteadyMilliseconds();
  s.seenSinceMs = before.file.known && before.file == id ? before.seenSinceMs : now;
  s.settled = ModifiedBefore(id, kSettleSeconds) || now - s.seenSinceMs >= kSettleSeconds * 1000;
  return s;
}

template <std::size_t W, std::size_t MaxCap>
struct DatabaseIndex {
  std::array<Text<W>, MaxCap> Names;
  std::array<int, MaxCap> Lines{};
  int Count = 0;
  int Max = static_cast<int>(MaxCap);
  int Loaded = 0;
  int Complete = 0;
  IndexSource Source;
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
  // A name of the index's own width (every reader's) compares as bytes.
  if (name.size() == W) {
    if constexpr (W <= 8) {
      // Element and line names fit one word: compared as such.
      std::uint64_t key = 0;
      std::memcpy(&key, name.data(), W);
      auto word = [&](int i) {
        std::uint64_t v = 0;
        std::memcpy(&v, index.Names[static_cast<std::size_t>(i)].data(), W);
        return v;
      };
      int i = 0;
      // Four names per test: the names sought lie anywhere in a list of up to
      // 100. The matches are added, not joined by ||, so no branch per name.
      for (; i + 4 <= n; i += 4)
        if ((word(i) == key) + (word(i + 1) == key) + (word(i + 2) == key) + (word(i + 3) == key) != 0)
          break;
      for (; i < n; ++i)
        if (word(i) == key)
          return i;
      return -1;
    }
    for (int i = 0; i < n; ++i)
      if (std::memcmp(index.Names[static_cast<std::size_t>(i)].data(), name.data(), W) == 0)
        return i;
    return -1;
  }
  for (int i = 0; i < n; ++i)
    if (BlankEqual(index.Names[static_cast<std::size_t>(i)].view(), name))
      return i;
  return -1;
}

}  // namespace zyt
