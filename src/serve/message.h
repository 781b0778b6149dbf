// The message channel of one library: 20 message lines, the routine-name
// stack, and the error file that batch-mode messages are appended to.
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "serve/format.h"
#include "serve/text.h"

namespace zyt {

constexpr int kMsgLines = 20;
constexpr int kMsgWidth = 80;
constexpr int kStackDepth = 10;

struct MessageLines {
  std::array<Text<kMsgWidth>, kMsgLines> line;  // line[0] is line 1
  char* data() { return line[0].data(); }        // contiguous 20 x 80
  Text<kMsgWidth>& operator()(int i) { return line[static_cast<std::size_t>(i - 1)]; }  // 1-based
  Text<kMsgWidth>& work() { return line[kMsgLines - 1]; }  // line 20 doubles as the work line
  void clear() {
    for (auto& l : line)
      l.clear();
  }
};
static_assert(sizeof(MessageLines) == kMsgLines * kMsgWidth, "message lines must be contiguous");

struct MessageControl {
  int BatchMode = 0;
  int ErrorUnit = 0;
  Text<16> RoutineName{std::string_view{}};
  std::array<Text<16>, kStackDepth> RoutineStack;  // entry 1 is RoutineStack[0]
  int RoutineDepth = 0;
  Text<80> ErrorFile;
};

// The one record of each kind per library (each shared library links its own
// copy of this service library). Every writer reaches the message lines
// through Messages(), which marks them as possibly written.
MessageLines& Messages();
MessageControl& Control();

// For the entries: blanks the message lines, unless nothing reached them
// since they were last blanked here. Most requests report nothing.
void BlankMessages();
// The 20 x 80 characters of the message lines for the caller, without
// marking them; nullptr while they are blank since BlankMessages().
const char* WrittenMessages();

// A tag of at most 16 characters into the routine name, inline so that a
// literal tag is copied at its known length.
inline void SetRoutineName(Text<16>& name, std::string_view tag) {
  std::array<char, 16> c;
  c.fill(' ');
  if (!tag.empty())
    std::memcpy(c.data(), tag.data(), std::min<std::size_t>(tag.size(), c.size()));
  std::memcpy(name.data(), c.data(), c.size());
}
// Pushes the current routine name when the stack has room (sets `saved`).
bool PushRoutineName(bool& saved);
void PopRoutineName(bool saved);

// Writes a template into the message lines from line 1. Returns the status.
inline int WriteMessage(std::string_view tmpl, std::initializer_list<FmtArg> args) {
  return FormatWrite(Messages().data(), kMsgWidth, kMsgLines, tmpl, args);
}
// Writes a template into the message lines from line `first` (1-based).
int WriteMessageAt(int first, std::string_view tmpl, std::initializer_list<FmtArg> args);

// Routine-name stack, pushed on construction and popped on destruction, so
// every return path (an unwinding stop included) restores the stack. The
// saved flag is the routine's own static flag.
class RoutineScope {
 public:
  RoutineScope(std::string_view tag, bool& saved) : saved_(saved) {
    if (PushRoutineName(saved_))
      SetRoutineName(Control().RoutineName, tag);
  }
  ~RoutineScope() { PopRoutineName(saved_); }
  RoutineScope(const RoutineScope&) = delete;
  RoutineScope& operator=(const RoutineScope&) = delete;

 private:
  bool& saved_;
};

// The entries' variant: saves the current name only when it is not blank and
// does not start with NUL; the flag keeps its value otherwise.
class EntryScope {
 public:
  EntryScope(std::string_view tag, bool& saved);
  ~EntryScope();
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;

 private:
  bool& saved_;
};

// Shows or files N lines of width `width` (normally the message lines).
// Lines are tab-expanded in place. Wait >= 1 makes the message final: it is
// filed and the request stops.
void MESSAGE(char* text, int n, int width, int color, int center, int shadow, int wait);
inline void MESSAGE(int n, int wait = 0) { MESSAGE(Messages().data(), n, kMsgWidth, 0, 0, 0, wait); }

// Completes ErrorFile from the program path when blank; returns its trimmed length.
int ErrorFileName();
// Deletes the error file if it exists. Failures are ignored: the error file
// is a convenience and never ends a request.
void DeleteErrorFile();

// Expands tabs of one line in place (stops every 8 columns) and blanks
// control characters. Returns 0, 1 (stop cut to the line end) or 2 (text
// pushed out of the line).
int Tabexpan(char* line, int len);

}  // namespace zyt
