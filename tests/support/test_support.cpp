/*
 * Gives the tests temporary directories, scoped changes of environment and working directory, and
 * helpers for files and blank-padded text. The scoped objects save the old state when constructed
 * and put it back when destroyed, so nested ones undo in reverse order. Files are read and written
 * in binary, which keeps CR and LF exactly as a test wrote them.
 */
#include "test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zyt_test {

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "zyt_test_XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data()))
    throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away write permission, which would block the removal. Errors go to ec
  // because a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void TempDir::write(std::string_view name, std::string_view content) const { WriteFile(file(name), content); }

void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A file that cannot be opened reads as an empty string; Exists tells the two apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// A null value unsets the variable for the scope. The old value is copied first, as setenv may
// invalidate the pointer from getenv.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedCwd::ScopedCwd(const std::string& dir) {
  old_ = fs::current_path().string();
  fs::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

std::string Pad(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, std::min(n, s.size())));
  r.resize(n, ' ');
  return r;
}

std::string Trim(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ')
    --n;
  return std::string(s.substr(0, n));
}

// The block has no terminators: line i starts at i * w, so with w 80 the third line starts at 160.
std::vector<std::string> Lines(const char* block, int n, int w) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i)
    out.push_back(Trim(std::string_view(block + static_cast<std::ptrdiff_t>(i) * w, static_cast<std::size_t>(w))));
  return out;
}

// A final newline adds no empty entry, but empty lines inside count: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      break;
    }
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string SourceDataDir() {
#ifdef ZYT_SOURCE_DIR
  return std::string(ZYT_SOURCE_DIR) + "/data/";
#else
  return "data/";
#endif
}

}  // namespace zyt_test
