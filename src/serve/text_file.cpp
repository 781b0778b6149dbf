#include "serve/text_file.h"

#include <cstring>

#ifdef _WIN32
#include <share.h>
#else
#include <sys/stat.h>
#endif

#include "serve/platform.h"

namespace zyt {

namespace {
// Longest line kept by read_line; the rest of a longer line is skipped, so a
// damaged file cannot make a reader hold unbounded memory.
constexpr std::size_t kLineMax = 4096;

std::FILE* OpenPath(std::string_view path, const char* mode) {
  PathBuffer buf;
  if (!ToCPath(path, buf))
    return nullptr;
#ifdef _WIN32
  // Shared access: other readers and writers are not locked out.
  return _fsopen(buf, mode, _SH_DENYNO);
#else
  return std::fopen(buf, mode);
#endif
}

int GetChar(std::FILE* f) {
#if defined(_WIN32)
  return std::getc(f);
#else
  return getc_unlocked(f);
#endif
}
}  // namespace

bool TextFile::open_read(std::string_view path) {
  close();
  f_ = OpenPath(path, "rb");
#ifndef _WIN32
  // A directory opens for reading on POSIX but cannot be read as a file.
  struct stat st;
  if (f_ && (fstat(fileno(f_), &st) != 0 || S_ISDIR(st.st_mode)))
    close();
#endif
  return f_ != nullptr;
}

bool TextFile::open_append(std::string_view path) {
  close();
  f_ = OpenPath(path, "ab");
  return f_ != nullptr;
}

void TextFile::close() {
  if (f_) {
    std::fclose(f_);
    f_ = nullptr;
  }
}

TextFile::Read TextFile::read_line(std::string& line) {
  line.clear();
  if (!f_)
    return Read::Error;
  int ch = GetChar(f_);
  if (ch == EOF)
    return std::ferror(f_) ? Read::Error : Read::End;
  while (ch != EOF && ch != '\n') {
    if (line.size() < kLineMax)
      line.push_back(static_cast<char>(ch));
    ch = GetChar(f_);
  }
  if (ch == EOF && std::ferror(f_))
    return Read::Error;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return Read::Ok;
}

TextFile::Read TextFile::read_fixed(char* buf, std::size_t len) {
  std::memset(buf, ' ', len);
  if (!f_)
    return Read::Error;
  int ch = GetChar(f_);
  if (ch == EOF)
    return std::ferror(f_) ? Read::Error : Read::End;
  std::size_t n = 0;
  bool cr_pending = false;  // a CR is kept only if more of the line follows it
  while (ch != EOF && ch != '\n') {
    if (cr_pending && n < len)
      buf[n++] = '\r';
    cr_pending = false;
    if (ch == '\r')
      cr_pending = true;
    else if (n < len)
      buf[n++] = static_cast<char>(ch);
    ch = GetChar(f_);
  }
  if (ch == EOF && std::ferror(f_))
    return Read::Error;
  return Read::Ok;
}

bool TextFile::write_line(std::string_view line) {
  if (!f_)
    return false;
  if (!line.empty() && std::fwrite(line.data(), 1, line.size(), f_) != line.size())
    return false;
  return std::fputc('\n', f_) != EOF;
}

}  // namespace zyt
