// Helpers shared by the test programs: temporary directories, fixture files,
// environment variables, and the current directory.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zyt_test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Path with a trailing separator, as the database directory is held.
  std::string dir() const { return path_ + "/"; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes a file in the directory (exact bytes, no newline added).
  void write(std::string_view name, std::string_view content) const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, std::string_view content);
std::string ReadFile(const std::string& path);  // empty if missing
bool Exists(const std::string& path);

// Sets (or with a null value unsets) an environment variable for the
// object's lifetime, restoring the old value afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

// Changes the current directory for the object's lifetime.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string old_;
};

// Blank-padded text of exactly n characters.
std::string Pad(std::string_view s, std::size_t n);
// Trailing blanks removed.
std::string Trim(std::string_view s);
// Splits a block of n lines of width w into trimmed lines.
std::vector<std::string> Lines(const char* block, int n, int w);
// Splits text at LF.
std::vector<std::string> SplitLines(std::string_view text);

// Directory of the shipped data files in the source tree.
std::string SourceDataDir();

}  // namespace zyt_test
