/*
 * Finds the directory of the database files from the location of the running program, read from
 * /proc/self/exe, and from the environment variable ZYT. PointAtInstalledData may set ZYT, and
 * DatabaseDir later reads it, so the first has to run before the second.
 */
#include "data_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zytcli {

void PointAtInstalledData() {
  namespace fs = std::filesystem;
  const char* env = std::getenv("ZYT");
  // A value of blanks alone counts as unset.
  if (env && std::string(env).find_first_not_of(' ') != std::string::npos) return;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  const fs::path dir = exe.parent_path();
  if (fs::exists(dir / "coord.zyt", ec)) return;
  // A program in /opt/bin gives /opt/share/zyt.
  const fs::path data = fs::weakly_canonical(dir / ".." / "share" / "zyt", ec);
  if (ec || !fs::exists(data / "coord.zyt", ec)) return;
  // The library appends the file name directly to the directory it is given.
  std::string value = data.string();
  if (value.empty() || value.back() != '/') value += '/';
  // Overwriting is on because ZYT may exist and hold only blanks.
  setenv("ZYT", value.c_str(), 1);
}

}  // namespace zytcli

namespace zytcli {

std::string DatabaseDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && fs::exists(exe.parent_path() / "coord.zyt", ec)) return exe.parent_path().string() + "/";
  const char* env = std::getenv("ZYT");
  // The file name is appended without a separator, so ZYT must end in a slash.
  if (env && fs::exists(std::string(env) + "coord.zyt", ec)) return env;
  return {};
}

}  // namespace zytcli
