// Edit-descriptor formatter: writes values into fixed-width lines under
// templates such as "('Invalid ',A,I2)" and reads values out of a text line
// under templates such as "(I3,G12.5)". Parsed templates are cached, so a
// template given as a literal is parsed once per process. The parts:
// format_template (parser, cache, the walk over a template's items),
// format_decimal (rounding), format_field (field texts), format_write and
// format_read.
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyt {

// One value for output: an integer, a real (single or double) or a text.
struct FmtArg {
  enum class Kind { Int, Real, Text } kind;
  long long i = 0;
  double r = 0;
  bool single = false;  // value came from a float: digits beyond its precision are noise
  std::string_view s;
  FmtArg(int v) : kind(Kind::Int), i(v) {}             // NOLINT
  FmtArg(long long v) : kind(Kind::Int), i(v) {}       // NOLINT
  FmtArg(float v) : kind(Kind::Real), r(v), single(true) {}  // NOLINT
  FmtArg(double v) : kind(Kind::Real), r(v) {}         // NOLINT
  FmtArg(std::string_view v) : kind(Kind::Text), s(v) {}  // NOLINT
  FmtArg(const char* v) : kind(Kind::Text), s(v) {}    // NOLINT
  FmtArg(const std::string& v) : kind(Kind::Text), s(v) {}  // NOLINT
};

// One variable for input.
struct FmtVar {
  enum class Kind { Int, Float, Double, Text } kind;
  void* p;
  std::size_t len = 0;  // text length
  FmtVar(int& v) : kind(Kind::Int), p(&v) {}         // NOLINT
  FmtVar(float& v) : kind(Kind::Float), p(&v) {}     // NOLINT
  FmtVar(double& v) : kind(Kind::Double), p(&v) {}   // NOLINT
  FmtVar(std::span<char> v) : kind(Kind::Text), p(v.data()), len(v.size()) {}  // NOLINT
};

// Status of a write: 0 success; nonzero when the template is malformed, a
// value does not suit its descriptor (a text under I, a number under A, a
// real under I), or the output needs more lines than nlines or a line wider
// than width. A number too wide for its field is written as asterisks and is
// not an error; so are NaN and infinities.
constexpr int kFmtOk = 0;
constexpr int kFmtOverflow = 1;
constexpr int kFmtBadTemplate = 2;
// Status of a read: a field that does not hold a valid number (a template
// that does not fit the variables gives kFmtBadTemplate).
constexpr int kFmtBadField = 1;

// Writes into nlines lines of width characters each, laid out one after the
// other at out (a text array such as the 20 message lines). Every line that is
// started is blank-filled to width; lines not reached stay as they were. On
// overflow the lines already written stay.
int FormatWrite(char* out, int width, int nlines, std::string_view tmpl,
                std::span<const FmtArg> args);
inline int FormatWrite(char* out, int width, int nlines, std::string_view tmpl,
                       std::initializer_list<FmtArg> args) {
  return FormatWrite(out, width, nlines, tmpl, std::span<const FmtArg>(args.begin(), args.size()));
}
// A single text variable is one line.
inline int FormatWrite(std::span<char> line, std::string_view tmpl, std::initializer_list<FmtArg> args) {
  return FormatWrite(line.data(), static_cast<int>(line.size()), 1, tmpl,
                     std::span<const FmtArg>(args.begin(), args.size()));
}

// Writes into text lines of unbounded width (for files); one string per line.
// The vector is cleared first. Output beyond 1 MiB or 65536 lines ends with
// kFmtOverflow, which keeps hostile repeat counts harmless.
int FormatLines(std::vector<std::string>& lines, std::string_view tmpl, std::span<const FmtArg> args);
inline int FormatLines(std::vector<std::string>& lines, std::string_view tmpl,
                       std::initializer_list<FmtArg> args) {
  return FormatLines(lines, tmpl, std::span<const FmtArg>(args.begin(), args.size()));
}

// Reads under a template from a single text line; "/" ends the read there, and
// so does the template's end: variables left over keep their values and the
// status stays 0 (a single line has no end of input to report).
// Status: 0 success, > 0 a field that is not a valid number (variables before
// it keep what was read, the others their previous values), < 0 end of input.
int FormatRead(std::string_view line, std::string_view tmpl, std::span<const FmtVar> vars);
inline int FormatRead(std::string_view line, std::string_view tmpl, std::initializer_list<FmtVar> vars) {
  return FormatRead(line, tmpl, std::span<const FmtVar>(vars.begin(), vars.size()));
}

// One real field as a G (F, E) descriptor with d implied decimals reads it,
// for a field that holds no blanks: what FormatRead would store for it, or
// false where FormatRead reports kFmtBadField.
bool ReadRealField(std::string_view field, int d, float& value);

}  // namespace zyt
