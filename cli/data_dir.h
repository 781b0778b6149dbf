// Where the installed program finds its database files.
#pragma once
#include <string>

namespace zytcli {

// The libraries look for the database files beside the running program,
// then in the directory named by "ZYT". An installed program keeps them in
// <prefix>/share/zyt: when "ZYT" is unset and nothing lies beside the
// program, point "ZYT" there. Must run before the first library call.
void PointAtInstalledData();

}  // namespace zytcli

namespace zytcli {

// The directory the libraries read the database files from, as a prefix the
// file name is appended to: beside the program, else "ZYT". Empty when
// neither holds coord.zyt.
std::string DatabaseDir();

}  // namespace zytcli
