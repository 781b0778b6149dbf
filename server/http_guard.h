// What the server guards besides the HTTP layer: the database files it
// started with, and the server's own paths in what remote clients read.
#pragma once
#include <array>
#include <string>

#include <nlohmann/json.hpp>

namespace zytcli {

// Device, inode, size and modification time of one file; all zero when the
// file is missing.
struct FileIdentity {
  bool exists = false;
  unsigned long long dev = 0, ino = 0, size = 0;
  long long mtime_s = 0, mtime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The four database files as the server found them at start-up.
struct DatabaseIdentity {
  std::string dir;  // prefix the file names are appended to
  std::array<FileIdentity, 4> files;
};

DatabaseIdentity TakeDatabaseIdentity(const std::string& dir);
// The libraries keep indexes of the files they read at start-up; a file
// replaced or edited since then would be read at the old line numbers.
bool DatabasesUnchanged(const DatabaseIdentity& id);

// Cuts every occurrence of the database directory out of the texts of a
// reply, so that messages name the file alone.
void HideDirectory(nlohmann::json& j, const std::string& dir);

}  // namespace zytcli
