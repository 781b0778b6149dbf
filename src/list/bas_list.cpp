#include "list/bas_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "core/material.h"
#include "list/list_state.h"
#include "serve/format.h"
#include "serve/line_reader.h"
#include "serve/message.h"
#include "serve/screen.h"
#include "serve/stop.h"
#include "serve/strings.h"
#include "serve/text_file.h"

namespace zyt {

namespace {

constexpr int kMaxNameWidth = 20;

// A message line holds at most 78 characters (MESSAGE refuses longer ones and
// would turn the error into a stop), so a long path is cut to what fits
// beside its quotes; `room` is what the template leaves for it.
constexpr std::size_t kRoomQuoted = 76;         // '"',path,'"'
constexpr std::size_t kRoomBlankQuoted = 75;    // ' "',path,'"'
std::string_view MessagePath(std::string_view path, std::size_t room) {
  return path.substr(0, std::min(path.size(), room));
}

void ShowThreeLines() {
  MESSAGE(Messages().data(), 3, kMsgWidth, Screen().colors[4], 1, 2, 0);
}

// Finds the directory that holds the file in use: the one found before,
// else the program's directory, else the one named by "ZYT". False is the
// open error, with DbPath naming the path last tried. A directory is kept
// only once a file was found in it, so a failed search runs again next time.
bool LocateFile(const DbFileInUse& file, bool search) {
  if (!search)
    return file.fits();  // a name that does not fit behind the directory kept is not found
  ListState& st = Lister();
  DbSearch found = SearchDbDirectory(st.DbPath, file.name(), Messages().work());
  if (found.found)
    st.DbDirLen = found.dirLen;
  return found.found;
}

enum class Verdict { Pass, List, Error };

// One pass over a database file.
struct Reader {
  LineReader::Line ln;
  LineReader file{ln};
  std::string_view path;  // the file's path, as it appears in messages
  Text<kMaxNameWidth> name;
  int x = 0, fkey = 0, ckey = 0;
  int error = 0;

  std::string_view path_quoted() const { return MessagePath(path, kRoomQuoted); }
  std::string_view trimmed_name() const { return name.trimmed(); }

  Verdict fail(int code) {
    error = code;
    return Verdict::Error;
  }
  Verdict structure_read_error() {
    WriteMessage(R"T(('"',A,'"',/,/,' - read error',' of structure <',A,'>, line=',I4))T",
                 {path_quoted(), trimmed_name(), file.line()});
    return fail(kListStructRead);
  }
  Verdict uncomplete() {
    WriteMessage(R"T(('"',A,'"',/,/,' - uncomplete data',' for structure <',A,'>'))T",
                 {path_quoted(), trimmed_name()});
    return fail(kListUncomplete);
  }
  // What incomplete data means under the completeness filter; with the
  // filter off the scan goes on.
  bool incomplete(Verdict& v) const {
    if (fkey == 0)
      return false;
    v = fkey == 1 ? Verdict::Pass : Verdict::List;
    return true;
  }

  // Next line of a structure entry, comment lines passed over (and blank
  // lines too where the item allows them). False ends the scan with an error.
  bool next_entry_line(bool skip_blank, Verdict& v) {
    TextFile::Read r = file.next_data(skip_blank);
    if (r == TextFile::Read::End)
      v = uncomplete();
    else if (r == TextFile::Read::Error)
      v = structure_read_error();
    return r == TextFile::Read::Ok;
  }

  Verdict scan_structure();
};

Verdict Reader::scan_structure() {
  Verdict v = Verdict::Error;
  int err = 0;

  if (!next_entry_line(true, v))
    return v;
  std::array<int, 2> head{};
  Rdint(head.data(), 2, ln.span(), err);
  if (err != 0)
    return structure_read_error();
  int n = head[0];
  int sym = head[1];
  if (sym < 0 || sym > kAmorphous) {
    WriteMessage(R"T(('"',A,'"',/,/,A,' - invalid symmetry code, (',I3,')'))T", {path_quoted(), trimmed_name(), sym});
    return fail(kListSymmetry);
  }
  if (sym == 0)
    sym = 1;
  if (n > kMaxComp) {
    WriteMessage(R"T(('"',A,'"',/,/,A,' - number of components >',I3))T",
                 {path_quoted(), trimmed_name(), kMaxComp});
    return fail(kListComponents);
  }
  if (n == 0 && sym != kAmorphous)
    return x == 1 ? Verdict::Pass : Verdict::List;
  if (x == -1)
    return Verdict::Pass;
  if (sym == kAmorphous) {
    if (ckey == 1)
      return Verdict::Pass;
    if (ckey == -1)
      return Verdict::List;
  } else if (ckey == -1) {
    return Verdict::Pass;
  }

  if (sym != kAmorphous) {
    if (!next_entry_line(false, v))
      return v;
    int fields = N_column(ln.span());
    int need = kLatticeCount[static_cast<std::size_t>(sym)];
    bool ok = sym == 1 ? (fields == 1 || fields == 2) : fields == need;
    if (!ok) {
      WriteMessage(R"T(('"',A,'"',/,/,A,' - wrong number of lattice',' constants (',I1,')'))T",
                   {path_quoted(), trimmed_name(), fields});
      return fail(kListLattice);
    }
    std::array<float, 6> lattice{};
    Rdreal(lattice.data(), need, ln.span(), err);
    if (err != 0)
      return structure_read_error();
    auto read = std::span<const float>(lattice.data(), static_cast<std::size_t>(need));
    if (std::any_of(read.begin(), read.end(), [](float a) { return a < 0; }))
      return structure_read_error();
    if (std::any_of(read.begin(), read.end(), [](float a) { return a == 0; }) && incomplete(v))
      return v;
  }

  for (int k = 1; k <= n; ++k) {
    if (!next_entry_line(false, v))
      return v;
    if (Lengh32(std::string_view(ln.data(), 4)) == 0 && incomplete(v))
      return v;
    if (!next_entry_line(false, v))
      return v;
    int atoms = 0;
    float occupation = 0;
    if (FormatRead(ln.view(), "(I3,G12.5)", {atoms, occupation}) != 0)
      return structure_read_error();
    if (atoms < 1 || (atoms > kMaxPos && sym != kAmorphous)) {
      WriteMessage(R"T(('"',A,'"',/,/,A,' - number of coords for',' component ',I2,' not in the range [1-',I2,']'))T",
                   {path_quoted(), trimmed_name(), k, kMaxPos});
      return fail(kListCoords);
    }
    if ((occupation < 0 || occupation > 100) && incomplete(v))
      return v;
    if (sym == kAmorphous)
      continue;
    for (int j = 0; j < atoms; ++j) {
      if (!next_entry_line(false, v))
        return v;
      std::array<float, 3> xyz{};
      Rdreal(xyz.data(), 3, ln.span(), err);
      if (err != 0)
        return structure_read_error();
    }
  }
  return fkey == -1 ? Verdict::Pass : Verdict::List;
}

void ConflictMessage(int xkey, int fkey, int ckey) {
  WriteMessage("('Conflicting material selection filters specified,',/,"
               "'or the filters applied to other file than coord.zyt.',/,"
               "'Zyt_filter=',I2,' Full_filter=',I2,' Crystal_filter=',I2)",
               {xkey, fkey, ckey});
}

}  // namespace

void BasList(std::string_view file, char* names, int len, int max, int& count, int w, int filtering,
             int xkey, int fkey, int ckey, int& error) {
  static bool saved = false;
  RoutineScope scope("Zyt/BasList", saved);
  // The directory is searched for only while none has been found.
  bool search = Lister().DbPath.blank();
  DbFileInUse in_use(ListDirectory(), file);
  error = 0;
  Colorset();
  w = std::clamp(w, 1, kMaxNameWidth);
  len = std::max(len, 0);

  auto report = [&](int code) {
    error = code;
    ShowThreeLines();
  };

  if (!LocateFile(in_use, search)) {
    WriteMessage(R"T((' "',A,'"',/,/,' - open error'))T",
                 {MessagePath(Lister().DbPath.trimmed(), kRoomBlankQuoted)});
    return report(kListOpen);
  }

  Reader rd;
  rd.path = Lister().DbPath.trimmed();
  if (filtering != 1 && (xkey != 0 || fkey != 0 || ckey != 0)) {
    ConflictMessage(xkey, fkey, ckey);
    return report(kListConflict);
  }
  rd.x = xkey;
  if (fkey != 0 || ckey != 0) {
    if (xkey == -1) {
      ConflictMessage(xkey, fkey, ckey);
      return report(kListConflict);
    }
    if (xkey == 0)
      rd.x = 1;
  }
  rd.fkey = fkey;
  rd.ckey = ckey;
  bool full = rd.x != 0 || fkey != 0 || ckey != 0;

  if (!rd.file.open(rd.path)) {
    WriteMessage(R"T((' "',A,'"',/,/,' - open error'))T", {MessagePath(rd.path, kRoomBlankQuoted)});
    return report(kListOpen);
  }

  count = 0;
  for (;;) {
    TextFile::Read r = rd.file.next(w + 1);
    if (r == TextFile::Read::End) {
      rd.file.close();
      Sort_Codes(names, len, count);
      return;
    }
    if (r == TextFile::Read::Error) {
      rd.file.close();
      WriteMessage(R"T((' "',A,'"',/,/,' - read error',' at line=',I4))T",
                   {MessagePath(rd.path, kRoomBlankQuoted), rd.file.line()});
      return report(kListLineRead);
    }
    if (rd.ln[0] != '#')
      continue;
    rd.name.assign(rd.ln.view().substr(1, static_cast<std::size_t>(w)));
    if (filtering == 1 && full) {
      Verdict v = rd.scan_structure();
      if (v == Verdict::Error) {
        rd.file.close();
        return report(rd.error);
      }
      if (v == Verdict::Pass)
        continue;
    }
    ++count;
    if (count > max) {
      rd.file.close();
      WriteMessage(R"T((' "',A,'"',/,/,' - too many elements.',' Buffer size exceeded'))T",
                   {MessagePath(rd.path, kRoomBlankQuoted)});
      return report(kListTooMany);
    }
    char* slot = names + static_cast<std::ptrdiff_t>(count - 1) * len;
    CopyText(std::span<char>(slot, static_cast<std::size_t>(len)), rd.name.trimmed());
  }
}

void Sort_Codes(char* names, int len, int n) {
  if (len > kMaxSortName)
    Stop("Sort_Codes: long name");
  if (len <= 0 || n < 2)
    return;
  const auto E = static_cast<std::size_t>(len);
  auto name = [&](int i) { return names + static_cast<std::ptrdiff_t>(i) * len; };  // 0-based
  auto key_of = [&](const char* src, std::array<char, kMaxSortName>& key) {
    std::memcpy(key.data(), src, E);
    Case(std::span<char>(key.data(), E), 0);
    return std::string_view(key.data(), E);
  };
  std::array<char, kMaxSortName> held{}, held_key{}, other_key{};
  for (int i = 1; i < n; ++i) {
    std::memcpy(held.data(), name(i), E);
    std::string_view key = key_of(held.data(), held_key);
    int j = i - 1;
    while (j >= 0 && BlankCompare(key_of(name(j), other_key), key) > 0) {
      std::memcpy(name(j + 1), name(j), E);
      --j;
    }
    std::memcpy(name(j + 1), held.data(), E);
  }
}

}  // namespace zyt
