// What the server guards besides the HTTP layer: the database files it
// started with, and the server's own paths in what remote clients read.
#pragma once
#include <array>
#include <string>

#include <nlohmann/json.hpp>

namespace zytcli {

// Device, inode, size, modification and change time of one file; all zero
// when the file is missing.
struct FileIdentity {
  bool exists = false;
  unsigned long long dev = 0, ino = 0, size = 0;
  long long mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The four database files at one moment.
using DatabaseSnapshot = std::array<FileIdentity, 4>;

// The four database files as the server found them at start-up.
struct DatabaseIdentity {
  std::string dir;  // prefix the file names are appended to
  DatabaseSnapshot files;
};

DatabaseIdentity TakeDatabaseIdentity(const std::string& dir);
DatabaseSnapshot TakeDatabaseSnapshot(const DatabaseIdentity& id);
// Whether the files are those the server started with: the same files,
// sizes and modification times (a file moved away and back keeps them;
// its change time moves on). `now` receives what was seen, so that a
// request can tell whether they changed while it was computed.
bool DatabasesUnchanged(const DatabaseIdentity& id, DatabaseSnapshot& now);

// Cuts every occurrence of the database directory out of the texts of a
// reply, so that messages name the file alone.
void HideDirectory(nlohmann::json& j, const std::string& dir);

}  // namespace zytcli
