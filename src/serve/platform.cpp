/*
 * Wraps the operating system's file, path and clock calls, with one branch for Windows and one for
 * POSIX systems. Path arguments pass through ToCPath first, and a name it refuses never reaches
 * the system. The two identity functions clear the result and then fill it through one helper per
 * platform, so a path and an open descriptor of the same file yield comparable values.
 * ModifiedBefore takes such an identity and compares its modification time with the wall clock.
 */
#include "serve/platform.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace zyt {

bool ToCPath(std::string_view path, PathBuffer& buf) {
  // The size test is >= because the terminator needs a place: the longest accepted name has 1023
  // characters.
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
    // readlink adds no terminator, so the string is built from the returned length.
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
  // A name that cannot be converted counts as absent, not as a failed question.
  if (!ToCPath(path, buf))
    return 0;
#ifdef _WIN32
  DWORD attr = GetFileAttributesA(buf);
  if (attr == INVALID_FILE_ATTRIBUTES) {
    DWORD err = GetLastError();
    // Only errors that mean absence give 0; a denied access, for one, gives -1.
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

namespace {

#ifdef _WIN32
// 100-ns ticks since 1601 as seconds and nanoseconds since 1970.
void FromFileTime(const FILETIME& ft, std::int64_t& sec, std::int64_t& nsec) {
  constexpr std::int64_t kEpochTicks = 116444736000000000LL;
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) -
      kEpochTicks;
  // Each tick is 100 ns: 10000005 ticks after the 1970 epoch give 1 second and 500 nanoseconds.
  sec = ticks / 10000000;
  nsec = (ticks % 10000000) * 100;
}

FILETIME FromTicks(const LARGE_INTEGER& t) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(t.QuadPart) & 0xffffffffu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(t.QuadPart) >> 32);
  return ft;
}

bool HandleIdentity(HANDLE h, FileIdentity& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
    return false;
  // The change time: copy tools (copy, xcopy, robocopy, unzip) keep the
  // last-write time of the file they rewrite, never this one.
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return false;
  // Marked known only after both queries succeeded, so a failure leaves the identity as the caller
  // cleared it.
  id.known = true;
  id.device = info.dwVolumeSerialNumber;
  id.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  FromFileTime(info.ftLastWriteTime, id.mtimeSec, id.mtimeNsec);
  FromFileTime(FromTicks(basic.ChangeTime), id.ctimeSec, id.ctimeNsec);
  return true;
}
#else
// The identity from a stat call's result; only a regular file has one.
bool FromStat(int rc, const struct stat& st, FileIdentity& id) {
  if (rc != 0 || !S_ISREG(st.st_mode))
    return false;
  id.known = true;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.mtimeSec = st.st_mtim.tv_sec;
  id.mtimeNsec = st.st_mtim.tv_nsec;
  id.ctimeSec = st.st_ctim.tv_sec;
  id.ctimeNsec = st.st_ctim.tv_nsec;
  return true;
}
#endif

#ifndef _WIN32
// The real-time or the steady clock, read from the vDSO (no system call)
// where the coarse clocks exist.
struct timespec ReadClock(bool steady) {
  struct timespec now;
#if defined(CLOCK_REALTIME_COARSE) && defined(CLOCK_MONOTONIC_COARSE)
  // Coarse clocks advance with the kernel's timer tick, so a reading can lag by some milliseconds.
  clock_gettime(steady ? CLOCK_MONOTONIC_COARSE : CLOCK_REALTIME_COARSE, &now);
#else
  clock_gettime(steady ? CLOCK_MONOTONIC : CLOCK_REALTIME, &now);
#endif
  return now;
}
#endif

}  // namespace

bool PathIdentity(std::string_view path, FileIdentity& id) {
  id = FileIdentity{};
  PathBuffer buf;
  if (!ToCPath(path, buf))
    return false;
#ifdef _WIN32
  // Access 0 asks for attributes only, and full sharing lets others go on reading, writing or
  // deleting the file.
  HANDLE h = CreateFileA(buf, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  bool ok = HandleIdentity(h, id);
  CloseHandle(h);
  return ok;
#else
  struct stat st {};
  // st goes by reference, so FromStat sees what stat stored, whichever argument is evaluated
  // first.
  return FromStat(stat(buf, &st), st, id);
#endif
}

bool DescriptorIdentity(int fd, FileIdentity& id) {
  id = FileIdentity{};
  if (fd < 0)
    return false;
#ifdef _WIN32
  return HandleIdentity(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), id);
#else
  struct stat st {};
  return FromStat(fstat(fd, &st), st, id);
#endif
}

bool ModifiedBefore(const FileIdentity& id, int seconds) {
  if (!id.known)
    return false;
  std::int64_t sec = 0, nsec = 0;
#ifdef _WIN32
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FromFileTime(ft, sec, nsec);
#else
  const struct timespec now = ReadClock(false);
  sec = now.tv_sec;
  nsec = now.tv_nsec;
#endif
  // Whole nanoseconds of both, compared without overflow for any real time.
  const std::int64_t ageSec = sec - id.mtimeSec;
  const std::int64_t ageNsec = nsec - id.mtimeNsec;
  // With seconds = 2, now at 10.1 s and the modification at 8.3 s, ageSec is 2 but ageNsec is
  // -200000000: the real age is 1.8 s, and the answer is false.
  return ageSec > seconds || (ageSec == seconds && ageNsec >= 0);
}

// Only the difference between two readings has a meaning, since the starting point is not tied to
// a calendar date.
std::int64_t SteadyMilliseconds() {
#ifdef _WIN32
  return static_cast<std::int64_t>(GetTickCount64());
#else
  const struct timespec now = ReadClock(true);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#endif
}

}  // namespace zyt
