/*
 * Settles which database directory is read and passes the choice on through the environment
 * variable ZYT. ChooseDataDir picks the source, UseDataDir checks a directory and sets the
 * variable, and DatabaseDir looks up the outcome without changing anything.
 */
#include "data_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zytcli {

namespace fs = std::filesystem;

namespace {

// The libraries hold the directory and the file name behind it in 80
// characters; the longest file name is "coord.zyt" or "group.zyt".
constexpr std::size_t kPathRoom = 80 - 9;

// On Linux this link names the running executable, whatever the working directory; a failed read
// gives an empty path.
fs::path ProgramDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

// One of the files is enough to count. `dir` is filled in even when the answer is false.
bool FilesBesideProgram(fs::path& dir) {
  dir = ProgramDir();
  if (dir.empty())
    return false;
  std::error_code ec;
  for (const char* f : kDbFiles)
    if (fs::exists(dir / f, ec))
      return true;
  return false;
}

// File names are appended directly, so "/data" has to become "/data/".
std::string WithSeparator(std::string s) {
  if (s.empty() || s.back() != '/')
    s += '/';
  return s;
}

bool Blank(const char* s) { return s == nullptr || std::string(s).find_first_not_of(' ') == std::string::npos; }

}  // namespace

std::string ShippedDataDir() {
  const fs::path dir = ProgramDir();
  if (dir.empty())
    return {};
  std::error_code ec;
  // For a program in /opt/x/bin this gives /opt/x/share/zyt, with the ".." resolved.
  const fs::path data = fs::weakly_canonical(dir / ".." / "share" / "zyt", ec);
  if (ec || !fs::exists(data / "coord.zyt", ec))
    return {};
  return data.string();
}

void UseDataDir(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    throw DataDirError("database directory " + dir + ": no such directory");
  fs::path beside;
  if (FilesBesideProgram(beside))
    throw DataDirError("database files lie beside the program in " + beside.string() +
                       " and are read before any other directory; remove them to use " + dir);
  // An absolute path survives a change of directory; a relative one may be
  // the only form short enough.
  std::string value = WithSeparator(fs::absolute(dir, ec).lexically_normal().string());
  // Falls back to the directory as typed, for example "db/", when its absolute form exceeds 71
  // characters.
  if (ec || value.size() > kPathRoom)
    value = WithSeparator(dir);
  // The limit counts the closing slash, hence 70 in the message.
  if (value.size() > kPathRoom)
    throw DataDirError("database directory " + dir + ": the path is too long (at most " +
                       std::to_string(kPathRoom - 1) + " characters)");
  // The 1 overwrites an existing value, so a directory given as `db` wins over a ZYT already set.
  setenv("ZYT", value.c_str(), 1);
}

void ChooseDataDir(const std::string& db) {
  if (!db.empty())
    return UseDataDir(db);
  const char* env = std::getenv("ZYT");
  if (!Blank(env)) {
    fs::path beside;
    if (FilesBesideProgram(beside))
      throw DataDirError("database files lie beside the program in " + beside.string() +
                         " and are read before any other directory; ZYT=" + env + " cannot take effect");
    return;
  }
  fs::path beside;
  if (FilesBesideProgram(beside))
    return;  // a host layout of its own: those are the data
  // With no shipped data either, ZYT is left as it was and nothing is thrown.
  const std::string shipped = ShippedDataDir();
  if (!shipped.empty())
    UseDataDir(shipped);
}

std::string DatabaseDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && fs::exists(exe.parent_path() / "coord.zyt", ec))
    return exe.parent_path().string() + "/";
  const char* env = std::getenv("ZYT");
  // ZYT serves as a plain prefix: the value must end in a slash, as UseDataDir makes it.
  if (env && fs::exists(std::string(env) + "coord.zyt", ec))
    return env;
  return {};
}

}  // namespace zytcli
