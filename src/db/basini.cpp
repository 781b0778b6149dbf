// Index of one database file: the names of its entries, sorted, with the line
// numbers of their header lines.
#include <algorithm>
#include <cstring>

#include "core/error_codes.h"
#include "core/state.h"
#include "db/db.h"
#include "db/db_file.h"
#include "serve/message.h"
#include "serve/screen.h"
#include "serve/strings.h"

namespace zyt {

namespace {

// Stable insertion sort of the first n entries. The order is sorted as a
// permutation first and applied once, so each step moves one integer rather
// than a name; `before(i, j)` tells whether entry i must stand in front of
// entry j that precedes it.
constexpr int kMaxSort = 256;
constexpr int kMaxWidth = 32;

template <class Before>
void InsertionSort(char* names, int width, int n, int* lines, Before before) {
  if (n < 2 || width < 1 || width > kMaxWidth || n > kMaxSort)
    return;
  static int order[kMaxSort];
  static int heldLines[kMaxSort];
  static char heldNames[kMaxSort * kMaxWidth];
  for (int i = 0; i < n; ++i) {
    int k = i, j = i - 1;
    while (j >= 0 && before(k, order[j])) {
      order[j + 1] = order[j];
      --j;
    }
    order[j + 1] = k;
  }
  auto w = static_cast<std::size_t>(width);
  std::memcpy(heldNames, names, static_cast<std::size_t>(n) * w);
  std::memcpy(heldLines, lines, static_cast<std::size_t>(n) * sizeof(int));
  for (int i = 0; i < n; ++i) {
    std::memcpy(names + static_cast<std::size_t>(i) * w, heldNames + static_cast<std::size_t>(order[i]) * w, w);
    lines[i] = heldLines[order[i]];
  }
}

// How many entries the buffers can hold.
int Capacity(std::span<char> names, int width, std::span<int> lines) {
  if (width < 1)
    return 0;
  auto n = std::min(names.size() / static_cast<std::size_t>(width), lines.size());
  return static_cast<int>(n);
}

void Report(std::string_view tmpl, std::string_view path, int& error) {
  WriteDbMessage(tmpl, {Trimmed(path)});
  error = kErrDatabase;
}

}  // namespace

void Sort_ABC(std::span<char> names, int width, int n, std::span<int> lines) {
  n = std::min(n, Capacity(names, width, lines));
  if (n < 2 || width < 1 || width > kMaxWidth || n > kMaxSort)
    return;
  // The keys are upper-cased once (Latin and code page 866 Cyrillic).
  static char keys[kMaxSort * kMaxWidth];
  auto w = static_cast<std::size_t>(width);
  std::memcpy(keys, names.data(), static_cast<std::size_t>(n) * w);
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
    Case(std::span<char>(keys + i * w, w), 0);
  InsertionSort(names.data(), width, n, lines.data(), [w](int a, int b) {
    return std::memcmp(keys + static_cast<std::size_t>(b) * w, keys + static_cast<std::size_t>(a) * w, w) > 0;
  });
}

void Sort_Index(std::span<char> names, int width, int n, std::span<int> lines) {
  n = std::min(n, Capacity(names, width, lines));
  const int* l = lines.data();
  InsertionSort(names.data(), width, n, lines.data(), [l](int a, int b) { return l[b] < l[a]; });
}

void BasIni(std::string_view fileName, std::span<char> names, int width, int max, int& count,
            std::span<int> lines, int& loaded, int check, int& complete, int& error, IndexSource* source) {
  static bool saved = false;
  RoutineScope scope("Zyt/BasIni", saved);
  Colorset();
  constexpr std::string_view kOpenError = "(' \"',A,'\"',/,/,' - open error')";
  constexpr std::string_view kTooMany = "(' \"',A,'\"',/,/,' - too many elements.',' Buffer size exceeded')";
  constexpr std::string_view kReadError = "(' \"',A,'\"',/,/,' - read error',' at element <',A,'>')";

  auto& s = State();
  loaded = 0;
  const IndexSource before = source ? *source : IndexSource{};
  if (source)
    *source = IndexSource{};
  max = std::min(max, Capacity(names, width, lines));
  auto w = static_cast<std::size_t>(std::clamp(width, 0, 79));

  // The directory is searched for only while none has been taken.
  bool search = s.DbPath.blank();
  DbFileName file(fileName);
  DbReader reader;
  if ((search && !FindDbDirectory(file)) || !reader.open(file)) {
    Report(kOpenError, s.DbPath.view(), error);
    return;
  }
  // The file as opened, before a line of it is read: a change from here on
  // shows in its identity at the next request.
  FileIdentity opened;
  reader.identity(opened);
  const IndexSource read = ObserveSource(opened, before);

  auto readError = [&] {
    WriteDbMessage(kReadError, {Trimmed(s.DbPath.view()), s.WorkLine.view().substr(0, w + 1)});
    error = kErrDatabase;
  };

  count = 0;
  for (;;) {
    TextFile::Read r = reader.next(static_cast<int>(w) + 1);
    if (r == TextFile::Read::End)
      break;
    if (r == TextFile::Read::Error)
      return readError();
    if (s.WorkLine[0] != '#')
      continue;
    if (count + 1 > max) {
      count = max;
      return Report(kTooMany, s.DbPath.view(), error);
    }
    char* name = names.data() + static_cast<std::size_t>(count) * static_cast<std::size_t>(width);
    CopyText(std::span<char>(name, static_cast<std::size_t>(width)), s.WorkLine.view().substr(1, w));
    lines[static_cast<std::size_t>(count)] = reader.line();
    ++count;
    if (check != 1)
      continue;

    // The first data line tells a complete structure from an incomplete one.
    TextFile::Read d;
    do
      d = reader.next();
    while (d == TextFile::Read::Ok && (s.WorkLine.blank() || s.WorkLine[0] == ';'));
    if (d != TextFile::Read::Ok)
      return readError();
    Text<80> data = s.WorkLine;
    int values[2] = {0, 0};
    int err = 0;
    Rdint(values, 2, data.span(), err);
    if (err != 0)
      return readError();
    if (values[0] == 0 && values[1] != 8)
      lines[static_cast<std::size_t>(count - 1)] = -lines[static_cast<std::size_t>(count - 1)];
  }

  loaded = 1;
  if (source)
    *source = read;
  if (check != 1) {
    Sort_ABC(names, width, count, lines);
    return;
  }
  Sort_Index(names, width, count, lines);
  int incomplete = 0;
  for (int i = count - 1; i >= 0 && lines[static_cast<std::size_t>(i)] < 0; --i) {
    lines[static_cast<std::size_t>(i)] = -lines[static_cast<std::size_t>(i)];
    ++incomplete;
  }
  complete = count - incomplete;
  Sort_ABC(names, width, complete, lines);
  auto off = static_cast<std::size_t>(complete);
  Sort_ABC(names.subspan(off * static_cast<std::size_t>(width)), width, incomplete, lines.subspan(off));
}

}  // namespace zyt
