// `zyt list`: the names a database file holds, one a line, through ZYT_LIST.
#pragma once
#include <string>
#include <vector>

namespace zytcli {

struct ListResult {
  int ierr = 0;
  std::vector<std::string> names;
  std::vector<std::string> messages;  // from Zyt_list.err on failure
};

ListResult ListNames(const std::string& file, int xkey, int fkey, int ckey);
int RunList(const std::string& file, int xkey, int fkey, int ckey);

// One entry of coord.zyt as the calculation library reads it.
struct CoordEntry {
  std::string code;
  int ierr = 0;         // the library's code when the entry cannot be computed
  std::string formula;  // reduced, e.g. "GaAs", "Al2O3"
  int symmetry = 0;
  float a = 0, c = 0, density = 0;
};
std::vector<CoordEntry> DescribeCoord(const std::vector<std::string>& codes);
// `zyt list coord --long`: a table, or with `json` a JSON array.
int RunListLong(int xkey, int fkey, int ckey, bool json);

}  // namespace zytcli
