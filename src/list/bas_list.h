// The listing reader: collects the entry names of one database file,
// optionally keeping only the structures of coord.zyt that pass the filters.
#pragma once
#include <string_view>

namespace zyt {

// Error codes of the reader.
constexpr int kListTooMany = 10;
constexpr int kListLineRead = 20;
constexpr int kListStructRead = 40;
constexpr int kListUncomplete = 50;
constexpr int kListCoords = 51;
constexpr int kListComponents = 61;
constexpr int kListOpen = 99;
constexpr int kListSymmetry = 141;
constexpr int kListLattice = 143;
constexpr int kListConflict = 200;

// Longest element the name sort takes.
constexpr int kMaxSortName = 32;

// Reads `file` (a bare name, looked for in the lister's database directory)
// and stores the names of its entries, `w` characters wide in the file, into
// `names`: `max` elements of `len` characters each. `count` is the number of
// names found (max + 1 when they did not fit). Filters apply only when
// `filtering` is 1. `error` is 0 on success, otherwise one of the codes above,
// with its message filed in the error file.
void BasList(std::string_view file, char* names, int len, int max, int& count, int w, int filtering,
             int xkey, int fkey, int ckey, int& error);

// Stable insertion sort of n names of len characters, ignoring case; the
// names keep their own case. Stops the request for len above 32.
void Sort_Codes(char* names, int len, int n);

}  // namespace zyt
