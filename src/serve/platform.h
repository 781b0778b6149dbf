// What the operating system provides: the program path, the directory
// separators, and the file-system services the readers need.
#pragma once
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

}  // namespace zyt
