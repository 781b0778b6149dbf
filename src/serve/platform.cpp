#include "serve/platform.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zyt {

bool ToCPath(std::string_view path, PathBuffer& buf) {
  if (path.empty() || path.size() >= kPathMax || path.find('\0') != std::string_view::npos)
    return false;
  std::memcpy(buf, path.data(), path.size());
  buf[path.size()] = '\0';
  return true;
}

const std::string& ProgramPath() {
  static const std::string path = [] {
#ifdef _WIN32
    char buf[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    return std::string(buf, n);
#else
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
#endif
  }();
  return path;
}

bool IsDirSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == ':' || c == '/';
#else
  return c == '/';
#endif
}

char DirSeparator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

int FileExists(std::string_view path) {
  PathBuffer buf;
  if (!ToCPath(path, buf))
    return 0;
#ifdef _WIN32
  DWORD attr = GetFileAttributesA(buf);
  if (attr == INVALID_FILE_ATTRIBUTES) {
    DWORD err = GetLastError();
    return (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME) ? 0 : -1;
  }
  return 1;
#else
  struct stat st;
  if (stat(buf, &st) == 0)
    return 1;
  return (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) ? 0 : -1;
#endif
}

bool RemoveFile(std::string_view path) {
  PathBuffer buf;
  if (!ToCPath(path, buf))
    return false;
  return std::remove(buf) == 0;
}

}  // namespace zyt
