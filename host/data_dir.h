// Which database directory the program's libraries read.
#pragma once
#include <stdexcept>
#include <string>

namespace zytcli {

// The database files the program cannot use as asked.
struct DataDirError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The four files of a database directory.
inline constexpr const char* kDbFiles[] = {"coord.zyt", "atom.zyt", "wave.zyt", "group.zyt"};

// The libraries look for the database files beside the running program, then
// in the directory named by "ZYT", and keep the first directory found for
// the process. So the program chooses before its first library call: `db`
// (the --db option) when given, else a "ZYT" that is set, else the shipped
// data in share/zyt beside its bin/ (installed and in the build tree alike),
// and sets "ZYT" to it. Throws DataDirError when the choice cannot work: a
// directory that does not exist or whose path is too long for the libraries,
// or database files beside the program, which would be read instead.
void ChooseDataDir(const std::string& db);

// Points "ZYT" at `dir` for the libraries. Throws DataDirError as above.
void UseDataDir(const std::string& dir);

// The shipped database directory, empty when it is not found.
std::string ShippedDataDir();

// The directory the libraries read the database files from, as a prefix the
// file name is appended to: beside the program, else "ZYT". Empty when
// neither holds coord.zyt.
std::string DatabaseDir();

}  // namespace zytcli

