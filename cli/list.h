// `zyt list`: the names a database file holds, one a line, through ZYT_LIST.
#pragma once
#include <string>

namespace zytcli {

int RunList(const std::string& file, int xkey, int fkey, int ckey);
// `zyt list coord --long`: a table, or with `json` a JSON array.
int RunListLong(int xkey, int fkey, int ckey, bool json);

}  // namespace zytcli
