/*
 * Reads records through a TextFile into the caller's line text and keeps the line count in step:
 * opening resets it, and next and skip advance it by the lines passed.
 */
#include "serve/line_reader.h"

#include <algorithm>

namespace zyt {

bool LineReader::open(const DbFileInUse& file) {
  lineNo_ = 0;
  return file.fits() && open(file.path());
}

bool LineReader::open(std::string_view path) {
  lineNo_ = 0;
  return file_.open_read(Trimmed(path));
}

TextFile::Read LineReader::next(int width) {
  char buf[kLineWidth];
  // Widths outside the range are pulled in, so 0 reads one character and 200 reads 80, the size of
  // buf.
  auto len = static_cast<std::size_t>(std::clamp(width, 1, kLineWidth));
  TextFile::Read r = file_.read_fixed(buf, len);
  if (r == TextFile::Read::End)
    return r;
  ++lineNo_;
  if (r == TextFile::Read::Ok)
    CopyText(line_.span(), std::string_view(buf, len));
  return r;
}

TextFile::Read LineReader::next_data(bool skipBlank) {
  for (;;) {
    TextFile::Read r = next();
    if (r != TextFile::Read::Ok || (line_[0] != ';' && !(skipBlank && line_.blank())))
      return r;
  }
}

TextFile::Read LineReader::skip(int n) {
  int skipped = 0;
  TextFile::Read r = file_.skip_lines(n, skipped);
  lineNo_ += skipped;
  return r;
}

}  // namespace zyt
