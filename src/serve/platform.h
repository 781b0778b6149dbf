// What the operating system provides: the program path, the directory
// separators, and the file-system services the readers need.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zyt {

// The texts here are blank-padded fixed-length fields; the C library wants
// NUL-terminated names, made in a buffer of this size.
constexpr std::size_t kPathMax = 1024;
using PathBuffer = char[kPathMax];
// False for an empty name, one too long, or one holding a NUL.
bool ToCPath(std::string_view path, PathBuffer& buf);

// Absolute path of the running executable (empty if it cannot be found).
const std::string& ProgramPath();

// True for a character that ends a directory name on this platform.
bool IsDirSeparator(char c);
// The separator appended to a directory.
char DirSeparator();

// Existence query: 1 exists, 0 does not, -1 the question failed.
int FileExists(std::string_view path);
// Removes a file; true on success.
bool RemoveFile(std::string_view path);

// What tells one state of a file from another: the file itself (device and
// inode; on Windows volume serial and file index), its size and its times
// with their sub-second parts: the last modification and the last change
// (on Windows the last-write and the change time). A rewrite in place
// changes the times, a rename or a swapped directory the file. The change
// time is what shows a same-size rewrite whose modification time a copy
// tool set back as it was.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t mtimeSec = 0, ctimeSec = 0;
  std::int64_t mtimeNsec = 0, ctimeNsec = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Identity of the file a path names, links followed; false (and an unknown
// identity) when there is none.
bool PathIdentity(std::string_view path, FileIdentity& id);
// Identity of an open file, by its descriptor.
bool DescriptorIdentity(int fd, FileIdentity& id);

// Whether the file was last modified at least `seconds` before now, read
// from a clock that costs no system call where the platform has one. A
// file dated in the future (a clock set back, an archive unpacked with
// such times) is not.
bool ModifiedBefore(const FileIdentity& id, int seconds);

// Milliseconds of a clock that only moves forward, whatever is done to the
// wall clock; from the vDSO on Linux.
std::int64_t SteadyMilliseconds();

}  // namespace zyt
