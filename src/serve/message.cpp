#include "serve/message.h"

#include <algorithm>
#include <cstring>

#include "serve/platform.h"
#include "serve/screen.h"
#include "serve/stop.h"
#include "serve/text_file.h"

namespace zyt {

namespace {
struct Channel {
  MessageLines lines;
  bool written = true;
};
Channel& TheChannel() {
  static Channel channel;
  return channel;
}
}  // namespace

MessageLines& Messages() {
  Channel& ch = TheChannel();
  ch.written = true;
  return ch.lines;
}

void BlankMessages() {
  Channel& ch = TheChannel();
  if (ch.written)
    ch.lines.clear();
  ch.written = false;
}

const char* WrittenMessages() {
  Channel& ch = TheChannel();
  return ch.written ? ch.lines.data() : nullptr;
}

MessageControl& Control() {
  static MessageControl control;
  return control;
}

int WriteMessageAt(int first, std::string_view tmpl, std::initializer_list<FmtArg> args) {
  if (first < 1 || first > kMsgLines)
    return kFmtOverflow;
  return FormatWrite(Messages()(first).data(), kMsgWidth, kMsgLines - first + 1, tmpl, args);
}

namespace {
void SaveRoutineName(bool& saved) {
  auto& c = Control();
  ++c.RoutineDepth;
  c.RoutineStack[static_cast<std::size_t>(c.RoutineDepth - 1)] = c.RoutineName;
  saved = true;
}

void RestoreRoutineName(bool saved) {
  auto& c = Control();
  if (saved && c.RoutineDepth > 0) {
    c.RoutineName = c.RoutineStack[static_cast<std::size_t>(c.RoutineDepth - 1)];
    --c.RoutineDepth;
  }
}
}  // namespace

bool PushRoutineName(bool& saved) {
  if (Control().RoutineDepth < kStackDepth) {
    SaveRoutineName(saved);
    return true;
  }
  saved = false;
  return false;
}

void PopRoutineName(bool saved) { RestoreRoutineName(saved); }

EntryScope::EntryScope(std::string_view tag, bool& saved) : saved_(saved) {
  auto& c = Control();
  if (c.RoutineDepth < kStackDepth) {
    if (!c.RoutineName.blank_or_nul())
      SaveRoutineName(saved_);
    SetRoutineName(c.RoutineName, tag);
  } else {
    saved_ = false;
  }
}

EntryScope::~EntryScope() { RestoreRoutineName(saved_); }

int ErrorFileName() {
  auto& c = Control();
  // The name stands from the last request: measured once.
  if (const int len = c.ErrorFile.length(); len > 0 && c.ErrorFile[0] != '\0')
    return len;
  c.ErrorFile = ProgramPath();
  int n = c.ErrorFile.length();
  if (n < 4)
    n = 4;  // a path this short still gets its ".err"
  std::memcpy(c.ErrorFile.data() + n - 4, ".err", 4);
  for (int p = n; p >= 1; --p) {
    if (IsDirSeparator(c.ErrorFile[static_cast<std::size_t>(p - 1)])) {
      Text<80> name(c.ErrorFile.view().substr(static_cast<std::size_t>(p), static_cast<std::size_t>(n - p)));
      c.ErrorFile = name;
      return n - p;
    }
  }
  return n;
}

namespace {
// Opens the error file for appending and writes the header naming the
// program and the routine chain. The file stays closed when it cannot be
// opened: the error file is a convenience and never ends a request.
void OpenErrorFile(TextFile& file) {
  auto& c = Control();
  int n = ErrorFileName();
  if (c.ErrorUnit == 0)
    c.ErrorUnit = 252;
  if (!file.open_append(std::string_view(c.ErrorFile.data(), static_cast<std::size_t>(n))))
    return;
  Text<80>& work = Messages().work();
  work = ProgramPath();
  char line[4 + 80];
  std::memcpy(line, "==> ", 4);
  std::string_view path = work.trimmed();
  std::memcpy(line + 4, path.data(), path.size());
  file.write_line(std::string_view(line, 4 + path.size()));
  for (int i = 0; i < c.RoutineDepth; ++i) {
    std::memcpy(line + 4, c.RoutineStack[static_cast<std::size_t>(i)].data(), 16);
    file.write_line(std::string_view(line, 20));
  }
  std::memcpy(line + 4, c.RoutineName.data(), 16);
  file.write_line(std::string_view(line, 20));
}
}  // namespace

void DeleteErrorFile() {
  auto& c = Control();
  int n = ErrorFileName();
  std::string_view name(c.ErrorFile.data(), static_cast<std::size_t>(n));
  if (FileExists(name) != 1)
    return;
  if (c.ErrorUnit == 0)
    c.ErrorUnit = 252;
  if (RemoveFile(name))
    c.ErrorUnit = 0;
}

int Tabexpan(char* line, int len) {
  int status = 0;
  if (len < 1)
    return status;
  int n = Lengh32(std::string_view(line, static_cast<std::size_t>(len)));
  if (n < 1)
    return status;
  auto at = [&](int pos) -> char& { return line[pos - 1]; };
  int a = 1;
  while (n <= len) {
    int p = 0;
    for (int i = a; i <= n; ++i)
      if (at(i) == '\t') {
        p = i;
        break;
      }
    if (p == 0)
      break;
    int t = 8 * ((p - 1) / 8) + 8;
    if (t > len) {
      t = len;
      status = 1;
    }
    int s = t - p;
    for (int i = n; i >= p + 1; --i) {
      if (i + s <= len)
        at(i + s) = at(i);
      else
        status = 2;
    }
    for (int i = p; i <= t; ++i)
      at(i) = ' ';
    n += s;
    a = t;
  }
  for (int i = 1; i <= std::min(n, len); ++i)
    if (static_cast<unsigned char>(at(i)) < 32)
      at(i) = ' ';
  return status;
}

void MESSAGE(char* text, int n, int width, int color, int center, int shadow, int wait) {
  (void)color;
  (void)center;
  (void)shadow;
  if (n < 1 || n > kMsgLines || width < 1)
    Stop(" MESSAGE: parameters not in range");
  std::array<int, kMsgLines> lens{};
  int longest = 0;
  for (int i = 0; i < n; ++i) {
    char* line = text + static_cast<std::ptrdiff_t>(i) * width;
    Tabexpan(line, width);
    lens[static_cast<std::size_t>(i)] = std::max(1, Lengh32(std::string_view(line, static_cast<std::size_t>(width))));
    longest = std::max(longest, lens[static_cast<std::size_t>(i)]);
  }
  if (longest < 3 || longest > 78)
    Stop(" MESSAGE: parameters not in range");
  if (Control().BatchMode != 0) {
    // The header's program path lands in the work line, which is message
    // line 20; a message given in the message lines themselves comes back
    // whole to the caller afterwards.
    Text<kMsgWidth> kept = Messages().work();
    {
      TextFile file;
      OpenErrorFile(file);
      if (file.is_open())
        for (int i = 0; i < n; ++i)
          file.write_line(std::string_view(text + static_cast<std::ptrdiff_t>(i) * width,
                                           static_cast<std::size_t>(lens[static_cast<std::size_t>(i)])));
    }
    Messages().work() = kept;
    if (wait >= 1) {
      Clw32(0, 22, 80, 3, 7);
      Curhid(0);
      Loccur(0, 22);
      Stop(" ");
    }
    return;
  }
  // Screen mode is never reached by the libraries, which always run in batch
  // mode; the in-memory screen model shows nothing, so only a final message
  // has an effect.
  if (wait >= 1)
    Stop(" ");
}

}  // namespace zyt
