// The reader of database files in both libraries: a file read line by line
// into the library's line text, each record cut or blank-padded to a fixed
// width. Opening goes through here, so what is checked about a database
// file before it is read is checked in one place.
#pragma once
#include <string_view>

#include "serve/db_directory.h"
#include "serve/text.h"
#include "serve/text_file.h"

namespace zyt {

// Longest record a database reader takes from a line.
constexpr int kLineWidth = 80;

class LineReader {
 public:
  using Line = Text<kLineWidth>;
  explicit LineReader(Line& line) : line_(line) {}

  // Opens the file for reading. A file whose name does not fit behind its
  // directory is never opened.
  bool open(const DbFileInUse& file);
  bool open(std::string_view path);
  void close() { file_.close(); }
  // Identity of the open file: what was read is what this names.
  bool identity(FileIdentity& id) const { return file_.identity(id); }

  // Reads the next line, its first `width` characters (1..80), into the
  // line text, blank behind them. Every line counts, also one whose read
  // fails. At the end of the file, or on a read error, the line text keeps
  // the last line read.
  TextFile::Read next(int width = kLineWidth);
  // Same, passing over the comment lines (";" in column 1) and, when asked,
  // the blank lines.
  TextFile::Read next_data(bool skipBlank = false);
  // Passes over the next n lines; Ok, or how the first missing line ended.
  TextFile::Read skip(int n);
  // Number of the line last read, counted from 1.
  int line() const { return lineNo_; }
  const Line& text() const { return line_; }

 private:
  TextFile file_;
  Line& line_;
  int lineNo_ = 0;
};

}  // namespace zyt
