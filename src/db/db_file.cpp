#include "db/db_file.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "calc/state.h"
#include "serve/message.h"
#include "serve/platform.h"
#include "serve/strings.h"

namespace zyt {

namespace {
constexpr int kPathLen = 80;
}

int DbDirLength() { return std::clamp(State().DbDirLen, 0, kPathLen); }

DbFileName::DbFileName(std::string_view name) : name_(name) { rewrite(); }

DbFileName::~DbFileName() {
  auto& path = State().DbPath;
  std::fill(path.c.begin() + DbDirLength(), path.c.end(), ' ');
}

void DbFileName::rewrite() {
  auto& path = State().DbPath;
  CopyText(path.span().subspan(static_cast<std::size_t>(DbDirLength())), name_);
}

std::string_view DbFileName::path() const {
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(DbDirLength()) + name_.size(), kPathLen);
  return State().DbPath.view().substr(0, n);
}

bool DbFileName::fits() const { return static_cast<std::size_t>(DbDirLength()) + name_.size() <= kPathLen; }

bool FindDbDirectory(DbFileName& file) {
  auto& s = State();
  Defpat(s.DbPath.span());
  s.DbDirLen = s.DbPath.length();
  file.rewrite();
  if (file.fits() && FileExst(file.path()))
    return true;

  Text<kPathLen> env;
  GetEnvText("ZYT", env.span());
  if (env.blank())
    return false;
  s.DbPath = env.view();
  int n = s.DbPath.length();
  if (!IsDirSeparator(s.DbPath[static_cast<std::size_t>(n - 1)]) && n < kPathLen)
    s.DbPath[static_cast<std::size_t>(n++)] = DirSeparator();
  s.DbDirLen = n;
  file.rewrite();
  return file.fits() && FileExst(file.path());
}

bool DbReader::open(const DbFileName& file) {
  line_ = 0;
  if (!file.fits())
    return false;
  return file_.open_read(Trimmed(file.path()));
}

TextFile::Read DbReader::next(int width) {
  char buf[kPathLen];
  auto len = static_cast<std::size_t>(std::clamp(width, 1, kPathLen));
  TextFile::Read r = file_.read_fixed(buf, len);
  if (r != TextFile::Read::Ok)
    return r;
  ++line_;
  CopyText(State().WorkLine.span(), std::string_view(buf, len));
  return r;
}

TextFile::Read DbReader::skip(int n) {
  int skipped = 0;
  TextFile::Read r = file_.skip_lines(n, skipped);
  line_ += skipped;
  return r;
}

TextFile::Read DbReader::next_data() {
  for (;;) {
    TextFile::Read r = next();
    if (r != TextFile::Read::Ok || State().WorkLine[0] != ';')
      return r;
  }
}

void WriteDbMessage(std::string_view tmpl, std::span<const FmtArg> args) {
  // Written twice as wide first; a line the template never reached keeps
  // its NUL mark and is left alone in the message lines.
  constexpr int kWide = 2 * kMsgWidth;
  char wide[kMsgLines][kWide];
  for (auto& l : wide)
    l[0] = '\0';
  FormatWrite(&wide[0][0], kWide, kMsgLines, tmpl, args);
  auto& m = Messages();
  for (int i = 0; i < kMsgLines; ++i)
    if (wide[i][0] != '\0')
      m(i + 1) = std::string_view(wide[i], kMsgWidth);
}

int TruncToInt(double v) {
  if (std::isnan(v))
    return INT_MIN;
  if (v >= 2147483647.0)
    return INT_MAX;
  if (v <= -2147483648.0)
    return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace zyt
