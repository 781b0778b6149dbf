#include "serve/db_directory.h"

#include <algorithm>
#include <cstring>

#include "serve/platform.h"
#include "serve/strings.h"

namespace zyt {

int DbDirectory::dir_length() const { return std::clamp(DbDirLen, 0, kDbPathLen); }

void DbDirectory::write_name(std::string_view name) const {
  CopyText(DbPath.span().subspan(static_cast<std::size_t>(dir_length())), name);
}

void DbDirectory::blank_name() const { std::fill(DbPath.c.begin() + dir_length(), DbPath.c.end(), ' '); }

bool DbDirectory::fits(std::string_view name) const {
  return static_cast<std::size_t>(dir_length()) + name.size() <= kDbPathLen;
}

std::string_view DbDirectory::path(std::string_view name) const {
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(dir_length()) + name.size(), kDbPathLen);
  return DbPath.view().substr(0, n);
}

DbFileInUse::DbFileInUse(DbDirectory dir, std::string_view name) : dir_(dir), name_(name) { rewrite(); }

DbFileInUse::~DbFileInUse() { dir_.blank_name(); }

namespace {

// Puts dir into path with name behind it, cut to its 80 characters; false
// when the two do not fit.
bool ComposePath(DbPathText& path, std::string_view dir, std::string_view name) {
  path.assign(dir);
  std::size_t at = std::min(dir.size(), path.size());
  CopyText(path.span().subspan(at), name);
  return dir.size() + name.size() <= path.size();
}

}  // namespace

DbSearch SearchDbDirectory(DbPathText& path, std::string_view name, DbPathText& env) {
  DbPathText program;
  Defpat(program.span());
  int programLen = program.length();
  if (ComposePath(path, program.view().substr(0, static_cast<std::size_t>(programLen)), name) &&
      FileExst(path.view()))
    return {true, programLen};

  GetEnvText("ZYT", env.span());
  if (env.blank())
    return {false, programLen};
  // Built one longer than DbPath, so that a value filling all 80 characters
  // still gets its separator and is then found too long, never used without.
  Text<kDbPathLen + 1> dir(env.trimmed());
  auto n = static_cast<std::size_t>(env.length());
  if (!IsDirSeparator(dir[n - 1]))
    dir[n++] = DirSeparator();
  bool fits = ComposePath(path, dir.view().substr(0, n), name);
  return {fits && FileExst(path.view()), std::min(static_cast<int>(n), kDbPathLen)};
}

JoinedPath::JoinedPath(std::string_view dir, std::string_view name) {
  dir = dir.substr(0, std::min(dir.size(), sizeof buf_));
  name = name.substr(0, std::min(name.size(), sizeof buf_ - dir.size()));
  std::memcpy(buf_, dir.data(), dir.size());
  std::memcpy(buf_ + dir.size(), name.data(), name.size());
  len_ = dir.size() + name.size();
}

}  // namespace zyt
