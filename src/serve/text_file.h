// Line-oriented reading and appending of text files, closed when the object
// goes away. Lines end at LF; a CR before the LF is not part of the line.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace zyt {

class TextFile {
 public:
  TextFile() = default;
  ~TextFile() { close(); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool open_read(std::string_view path);
  bool open_append(std::string_view path);
  bool is_open() const { return f_ != nullptr; }
  void close();

  enum class Read { Ok, End, Error };
  // Reads the next line into `line` (without its end). A last line without a
  // final LF is still a line.
  Read read_line(std::string& line);
  // Reads the next line into a fixed buffer of `len` characters: the line is
  // cut or blank-padded to len; the rest of a longer line is skipped.
  Read read_fixed(char* buf, std::size_t len);
  // Writes one line and its LF; false when the write fails.
  bool write_line(std::string_view line);

 private:
  std::FILE* f_ = nullptr;
};

}  // namespace zyt
