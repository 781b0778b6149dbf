#include "serve/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <unistd.h>
#endif

#include "serve/platform.h"

namespace zyt {

namespace {
// Longest line kept by read_line; the rest of a longer line is skipped, so a
// damaged file cannot make a reader hold unbounded memory.
constexpr std::size_t kLineMax = 4096;

int OpenForReading(const char* path) {
#ifdef _WIN32
  // Shared access: other readers and writers are not locked out.
  return _sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
#else
  return ::open(path, O_RDONLY | O_CLOEXEC);
#endif
}

long ReadSome(int fd, char* buf, std::size_t n) {
  for (;;) {
#ifdef _WIN32
    long got = _read(fd, buf, static_cast<unsigned>(n));
#else
    long got = static_cast<long>(::read(fd, buf, n));
#endif
    if (got >= 0 || errno != EINTR)
      return got;
  }
}

// Number of LF characters among the 64 at p.
int CountLineEnds64(const char* p) {
#ifdef __SSE2__
  // Each byte of `ones` counts the LFs at its place in the four rows; the
  // sum of absolute differences against zero adds them up.
  const __m128i lf = _mm_set1_epi8('\n'), one = _mm_set1_epi8(1);
  __m128i ones = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    ones = _mm_add_epi8(ones, _mm_and_si128(_mm_cmpeq_epi8(v, lf), one));
  }
  const __m128i sums = _mm_sad_epu8(ones, _mm_setzero_si128());
  return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
#else
  int c = 0;
  for (int i = 0; i < 64; ++i)
    c += p[i] == '\n';
  return c;
#endif
}

void CloseFd(int fd) {
#ifdef _WIN32
  _close(fd);
#else
  ::close(fd);
#endif
}
}  // namespace

bool TextFile::open_read(std::string_view path) {
  close();
  PathBuffer buf;
  if (!ToCPath(path, buf))
    return false;
  fd_ = OpenForReading(buf);
  read_error_ = false;
  pos_ = end_ = 0;
  if (fd_ < 0)
    return false;
#ifndef _WIN32
  // A directory opens for reading on POSIX but cannot be read as a file; the
  // first read tells, and its data are kept for the first line.
  if (!fill() && read_error_ && errno == EISDIR) {
    close();
    return false;
  }
#endif
  return true;
}

bool TextFile::open_append(std::string_view path) {
  close();
  PathBuffer buf;
  if (!ToCPath(path, buf))
    return false;
#ifdef _WIN32
  f_ = _fsopen(buf, "ab", _SH_DENYNO);
#else
  f_ = std::fopen(buf, "ab");
#endif
  return f_ != nullptr;
}

void TextFile::close() {
  if (fd_ >= 0) {
    CloseFd(fd_);
    fd_ = -1;
  }
  if (f_) {
    std::fclose(f_);
    f_ = nullptr;
  }
}

bool TextFile::fill() {
  if (fd_ < 0 || read_error_)
    return false;
  long got = ReadSome(fd_, buf_, kBufSize);
  if (got < 0)
    read_error_ = true;
  if (got <= 0)
    return false;
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  return true;
}

template <class Take>
TextFile::Read TextFile::next_line(Take take, int& last) {
  last = -1;
  if (fd_ < 0)
    return Read::Error;
  if (pos_ == end_ && !fill())
    return read_error_ ? Read::Error : Read::End;
  for (;;) {
    const char* from = buf_ + pos_;
    const std::size_t avail = end_ - pos_;
    const void* nl = std::memchr(from, '\n', avail);
    const std::size_t n = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - from) : avail;
    if (n > 0) {
      take(from, n);
      last = static_cast<unsigned char>(from[n - 1]);
    }
    if (nl) {
      pos_ += n + 1;
      return Read::Ok;
    }
    pos_ = end_;
    if (!fill())
      return read_error_ ? Read::Error : Read::Ok;
  }
}

TextFile::Read TextFile::read_line(std::string& line) {
  line.clear();
  int last = -1;
  Read r = next_line(
      [&line](const char* p, std::size_t n) {
        if (line.size() < kLineMax)
          line.append(p, std::min(n, kLineMax - line.size()));
      },
      last);
  if (r == Read::Ok && !line.empty() && line.back() == '\r')
    line.pop_back();
  return r;
}

TextFile::Read TextFile::read_fixed(char* buf, std::size_t len) {
  std::memset(buf, ' ', len);
  std::size_t total = 0;  // length of the whole line
  int last = -1;
  Read r = next_line(
      [&](const char* p, std::size_t n) {
        if (total < len)
          std::memcpy(buf + total, p, std::min(n, len - total));
        total += n;
      },
      last);
  // A CR that ends the line is not part of it.
  if (r == Read::Ok && last == '\r' && total - 1 < len)
    buf[total - 1] = ' ';
  return r;
}

TextFile::Read TextFile::skip_line() {
  int last = -1;
  return next_line([](const char*, std::size_t) {}, last);
}

TextFile::Read TextFile::skip_lines(int n, int& skipped) {
  skipped = 0;
  if (fd_ < 0)
    return n > 0 ? Read::Error : Read::Ok;
  bool partial = false;  // the characters last passed over end in an unfinished line
  int need = n;
  while (need > 0) {
    if (pos_ == end_ && !fill()) {
      if (read_error_)
        break;
      if (!partial)
        break;
      // A last line without its LF is still a line.
      partial = false;
      --need;
      continue;
    }
    const char* p = buf_ + pos_;
    const char* const e = buf_ + end_;
    // Whole blocks that end before the wanted line are only counted.
    constexpr std::ptrdiff_t kBlock = 64;
    while (e - p >= kBlock) {
      const int c = CountLineEnds64(p);
      if (c >= need)
        break;
      need -= c;
      p += kBlock;
    }
    while (need > 0) {
      const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
      if (!nl) {
        p = e;
        break;
      }
      p = static_cast<const char*>(nl) + 1;
      --need;
    }
    if (p == e)
      partial = buf_[end_ - 1] != '\n';
    pos_ = static_cast<std::size_t>(p - buf_);
  }
  skipped = n - need;
  if (need <= 0)
    return Read::Ok;
  return read_error_ ? Read::Error : Read::End;
}

bool TextFile::write_line(std::string_view line) {
  if (!f_)
    return false;
  if (!line.empty() && std::fwrite(line.data(), 1, line.size(), f_) != line.size())
    return false;
  return std::fputc('\n', f_) != EOF;
}

}  // namespace zyt
