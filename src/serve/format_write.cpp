// The writer: values into fixed-width lines in memory or into growing lines
// of text, under a parsed template.
#include "serve/format.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "serve/format_field.h"
#include "serve/format_template.h"

namespace zyt {

namespace {

using namespace fmt;

// Unbounded output (FormatLines) stops at this many characters or lines.
constexpr std::size_t kMaxOutputChars = std::size_t{1} << 20;
constexpr std::size_t kMaxOutputLines = std::size_t{1} << 16;

// Output target: fixed-width lines in memory, or growing lines.
struct Sink {
  // The two entry functions set either out or lines; a null lines selects fixed-width memory. col
  // moves in memory mode alone, while total adds up the characters of all growing lines together.
  char* out = nullptr;
  int width = 0;
  int nlines = 0;
  std::vector<std::string>* lines = nullptr;
  int line = 0;
  int col = 0;
  std::size_t total = 0;
  int status = kFmtOk;
  // Set without a failure status when the values run out, so that early end still returns kFmtOk.
  bool stop = false;
  std::size_t progress = 0;  // characters and lines produced

  void Fail(int s) {
    status = s;
    stop = true;
  }
  char* LineStart() { return out + static_cast<std::ptrdiff_t>(line) * width; }
  void Open() {
    if (lines)
      lines->emplace_back();
    else
      std::memset(LineStart(), ' ', static_cast<std::size_t>(width));
  }
  void NewLine() {
    ++progress;
    if (lines) {
      // The limit is tested before a line is added, so the vector never grows past
      // kMaxOutputLines.
      if (lines->size() >= kMaxOutputLines)
        return Fail(kFmtOverflow);
    } else if (line + 1 >= nlines) {
      return Fail(kFmtOverflow);
    } else {
      ++line;
    }
    col = 0;
    Open();
  }
  // Appends n characters (blanks when src is null).
  void Put(const char* src, std::size_t n) {
    if (n == 0)
      return;
    progress += n;
    std::size_t room;
    if (lines) {
      room = kMaxOutputChars - std::min(total, kMaxOutputChars);
    } else {
      room = static_cast<std::size_t>(width - col);
    }
    // What fits is stored before the overflow is reported. At width 80 and col 78, five characters
    // find room for 2: two are written, then Fail stops the output.
    bool cut = n > room;
    std::size_t k = cut ? room : n;
    if (lines) {
      std::string& l = lines->back();
      if (src)
        l.append(src, k);
      else
        l.append(k, ' ');
      total += k;
    } else {
      char* dst = LineStart() + col;
      if (src)
        std::memcpy(dst, src, k);
      // blanks are already there: every line is blank-filled when opened
      col += static_cast<int>(k);
    }
    if (cut)
      Fail(kFmtOverflow);
  }
};
struct Writer {
  const Parsed& p;
  std::span<const FmtArg> args;
  Sink& sink;
  std::size_t next = 0;

  bool Value(const Item& it) {
    if (next >= args.size()) {
      sink.stop = true;  // output ends where the values do
      return false;
    }
    const FmtArg& v = args[next++];
    char f[kMaxField + 8];
    int w = it.w;
    if (it.op == Op::A) {
      if (v.kind != FmtArg::Kind::Text) {
        sink.Fail(kFmtBadTemplate);
        return false;
      }
      // A negative width means the text takes its own length. Otherwise the field is exactly w
      // wide: "ABCDE" in width 3 keeps "ABC", and "AB" in width 5 gets three blanks in front.
      if (w < 0) {
        sink.Put(v.s.data(), v.s.size());
      } else if (v.s.size() >= static_cast<std::size_t>(w)) {
        sink.Put(v.s.data(), static_cast<std::size_t>(w));
      } else {
        sink.Put(nullptr, static_cast<std::size_t>(w) - v.s.size());
        sink.Put(v.s.data(), v.s.size());
      }
      return !sink.stop;
    }
    // Integer edits take only integers, while the real edits also accept an integer, which is
    // converted to double below.
    if (v.kind == FmtArg::Kind::Text || (it.op == Op::I && v.kind != FmtArg::Kind::Int)) {
      sink.Fail(kFmtBadTemplate);
      return false;
    }
    double r = v.kind == FmtArg::Kind::Int ? static_cast<double>(v.i) : v.r;
    switch (it.op) {
      case Op::I: FieldI(f, w, it.d, v.i); break;
      case Op::F: FieldF(f, w, it.d, r); break;
      case Op::E: FieldE(f, w, it.d, r); break;
      default: FieldG(f, w, it.d, r); break;
    }
    sink.Put(f, static_cast<std::size_t>(w));
    return !sink.stop;
  }

  bool Literal(const Item& it) {
    for (int r = 0; r < it.rep; ++r) {
      sink.Put(p.pool.data() + it.a, static_cast<std::size_t>(it.b));
      if (sink.stop)
        return false;
    }
    return true;
  }
  bool Space(const Item& it) {
    sink.Put(nullptr, static_cast<std::size_t>(it.rep));
    return !sink.stop;
  }
  bool Slash(const Item& it) {
    for (int r = 0; r < it.rep; ++r) {
      sink.NewLine();
      if (sink.stop)
        return false;
    }
    return true;
  }
  bool ValuesLeft() const { return next < args.size(); }
  void End() { sink.stop = true; }
  // Growth in either number shows that output was produced or a value was used; an empty Put
  // changes neither.
  std::pair<std::size_t, std::size_t> Progress() const { return {sink.progress, next}; }

  void Go() {
    if (!p.ok)
      return sink.Fail(kFmtBadTemplate);
    std::size_t n = p.items.size();
    if (!Walk(p, 0, n, *this))
      return;
    // Values left at the end: a new line, then again from the last group.
    while (next < args.size() && p.revert_has_value) {
      sink.NewLine();
      if (sink.stop || !Walk(p, static_cast<std::size_t>(p.revert), n, *this))
        return;
    }
  }
};

}  // namespace

// out must hold width times nlines characters; no terminator is added. Bad dimensions return
// kFmtOverflow before memory is touched. Lines are blanked as they are reached, so those behind
// the last one reached keep their old content.
int FormatWrite(char* out, int width, int nlines, std::string_view tmpl, std::span<const FmtArg> args) {
  if (!out || width <= 0 || nlines <= 0)
    return kFmtOverflow;
  Sink sink;
  sink.out = out;
  sink.width = width;
  sink.nlines = nlines;
  sink.Open();
  Writer w{GetParsed(tmpl), args, sink};
  w.Go();
  return sink.status;
}

int FormatLines(std::vector<std::string>& lines, std::string_view tmpl, std::span<const FmtArg> args) {
  lines.clear();
  Sink sink;
  sink.lines = &lines;
  // Opened before the template is checked, so even a bad template leaves one empty line in the
  // result.
  sink.Open();
  Writer w{GetParsed(tmpl), args, sink};
  w.Go();
  return sink.status;
}

}  // namespace zyt
