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

}  // namespace zytcli
