// The names a database file holds, through ZYT_LIST, and the entries of
// coord.zyt as the calculation library reads them.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zytcli {

struct ListResult {
  int ierr = 0;
  std::vector<std::string> names;
  std::vector<std::string> messages;  // from Zyt_list.err on failure
};

// The names of `file` (coord, atom, wave, group); the keys filter coord.zyt.
ListResult ListNames(const std::string& file, int xkey, int fkey, int ckey);
// The answer of a listing: file, ierr, names, messages (and the symmetry
// names with coord).
nlohmann::json ListJson(const std::string& file, const ListResult& r);

// One entry of coord.zyt as the calculation library reads it.
struct CoordEntry {
  std::string code;
  int ierr = 0;         // the library's code when the entry cannot be computed
  std::string formula;  // reduced, e.g. "GaAs", "Al2O3"
  int symmetry = 0;
  float a = 0, c = 0, density = 0;
  std::vector<std::string> names;  // common names of the alias table
};
std::vector<CoordEntry> DescribeCoord(const std::vector<std::string>& codes);
// The entries as a JSON array: code, ierr, formula, symmetry, symmetry_name,
// crystal_system, a, c, density, names.
nlohmann::json CoordListJson(const std::vector<CoordEntry>& entries);

}  // namespace zytcli
