/*
 * Records the state of the four database files, tells later whether they are still the same, and
 * strips a directory from JSON replies. The identity taken at the start holds the first snapshot,
 * against which each later check compares a fresh one.
 */
#include "http_guard.h"

#include <sys/stat.h>

namespace zytcli {

namespace {

constexpr const char* kFiles[] = {"coord.zyt", "atom.zyt", "wave.zyt", "group.zyt"};

FileIdentity Identify(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return {};
  return {true,
          static_cast<unsigned long long>(st.st_dev),
          static_cast<unsigned long long>(st.st_ino),
          static_cast<unsigned long long>(st.st_size),
          static_cast<long long>(st.st_mtim.tv_sec),
          static_cast<long long>(st.st_mtim.tv_nsec),
          static_cast<long long>(st.st_ctim.tv_sec),
          static_cast<long long>(st.st_ctim.tv_nsec)};
}

bool SameStartFile(const FileIdentity& start, const FileIdentity& now) {
  FileIdentity a = start, b = now;
  a.ctime_s = a.ctime_ns = b.ctime_s = b.ctime_ns = 0;
  return a == b;
}

}  // namespace

DatabaseIdentity TakeDatabaseIdentity(const std::string& dir) {
  DatabaseIdentity id;
  id.dir = dir;
  // id.dir must be set first: the snapshot builds its paths from it.
  id.files = TakeDatabaseSnapshot(id);
  return id;
}

DatabaseSnapshot TakeDatabaseSnapshot(const DatabaseIdentity& id) {
  DatabaseSnapshot now;
  for (std::size_t i = 0; i < now.size(); ++i)
    now[i] = Identify(id.dir + kFiles[i]);
  return now;
}

bool DatabasesUnchanged(const DatabaseIdentity& id, DatabaseSnapshot& now) {
  // Filled in completely before the comparison, so now is usable even when the answer is false.
  now = TakeDatabaseSnapshot(id);
  for (std::size_t i = 0; i < now.size(); ++i)
    if (!SameStartFile(id.files[i], now[i]))
      return false;
  return true;
}

void HideDirectory(nlohmann::json& j, const std::string& dir) {
  // An empty text is found at any position and erasing it changes nothing, so the loop would never
  // end.
  if (dir.empty())
    return;
  if (j.is_string()) {
    std::string& s = j.get_ref<std::string&>();
    for (std::size_t at = s.find(dir); at != std::string::npos; at = s.find(dir, at))
      s.erase(at, dir.size());
  } else if (j.is_structured()) {
    for (auto& v : j)
      HideDirectory(v, dir);
  }
}

}  // namespace zytcli
