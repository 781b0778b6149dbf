// Line-oriented reading and appending of text files, closed when the object
// goes away. Lines end at LF; a CR before the LF is not part of the line.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "serve/platform.h"

namespace zyt {

class TextFile {
 public:
  TextFile() = default;
  ~TextFile() { close(); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool open_read(std::string_view path);
  bool open_append(std::string_view path);
  bool is_open() const { return fd_ >= 0 || f_ != nullptr; }
  void close();
  // Identity of the file open for reading; false when none is.
  bool identity(FileIdentity& id) const { return DescriptorIdentity(fd_, id); }

  enum class Read { Ok, End, Error };
  // Reads the next line into `line` (without its end). A last line without a
  // final LF is still a line.
  Read read_line(std::string& line);
  // Reads the next line into a fixed buffer of `len` characters: the line is
  // cut or blank-padded to len; the rest of a longer line is skipped.
  Read read_fixed(char* buf, std::size_t len);
  // Passes over the next line.
  Read skip_line();
  // Passes over the next n lines, as n calls of skip_line would: Ok when all
  // n were there, else how the first missing one ended. `skipped` counts the
  // lines passed over.
  Read skip_lines(int n, int& skipped);
  // Writes one line and its LF; false when the write fails.
  bool write_line(std::string_view line);

 private:
  // Calls `take(data, n)` for each piece of the next line, its end left
  // out; returns the last character of the line (or -1 for an empty line)
  // through `last`.
  template <class Take>
  Read next_line(Take take, int& last);
  bool fill();

  // Reading goes through the descriptor and this buffer, not through stdio,
  // so that a request opens, reads and closes its files without touching
  // the heap.
  static constexpr std::size_t kBufSize = 16384;
  int fd_ = -1;
  bool read_error_ = false;
  std::size_t pos_ = 0, end_ = 0;
  char buf_[kBufSize];
  std::FILE* f_ = nullptr;  // appending
};

}  // namespace zyt
