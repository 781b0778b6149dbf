#include "list/list_request.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "list/bas_list.h"
#include "serve/message.h"
#include "serve/screen.h"
#include "serve/strings.h"

namespace zyt {

namespace {

constexpr int kFileNameLen = 12;

struct ListedFile {
  std::string_view accepted;  // as the caller may name it, lower case
  std::string_view file;      // the file read
  int width;                  // name width in the file
  int filtering;              // 1: the filters apply
};

constexpr std::array<ListedFile, 8> kListedFiles{{
    {"coord.zyt", "coord.zyt", 20, 1},
    {"coord", "coord.zyt", 20, 1},
    {"atom.zyt", "atom.zyt", 4, 0},
    {"atom", "atom.zyt", 4, 0},
    {"wave.zyt", "wave.zyt", 6, 0},
    {"wave", "wave.zyt", 6, 0},
    {"group.zyt", "group.zyt", 10, 0},
    {"group", "group.zyt", 10, 0},
}};

void ShowLine1() { MESSAGE(Messages().data(), 1, kMsgWidth, Screen().colors[4], 1, 2, 0); }

}  // namespace

void ListRequest(const char* DbFile, int DbFileLen, const int* Xkey, const int* Fkey, const int* Ckey,
                 char* Names, int NamesLen, const int* MaxNames, int* NNames, int* IERR) {
  static bool saved = false;
  int local_count = 0, local_error = 0;
  int& count = NNames ? *NNames : local_count;
  int& error = IERR ? *IERR : local_error;

  MessageControl& mc = Control();
  mc.BatchMode = 1;
  mc.ErrorUnit = 1;
  EntryScope scope("Zyt_list", saved);
  if (mc.RoutineDepth <= 1) {
    mc.ErrorFile = "Zyt_list.err";
    DeleteErrorFile();
  }
  error = 0;

  const std::array<std::pair<std::string_view, int>, 3> keys{{
      {"Xkey=", Xkey ? *Xkey : 0},
      {"Fkey=", Fkey ? *Fkey : 0},
      {"Ckey=", Ckey ? *Ckey : 0},
  }};
  for (const auto& [label, value] : keys) {
    if (value < -1 || value > 1) {
      error = kListBadKey;
      WriteMessage("('Invalid ',A,I2)", {label, value});
      ShowLine1();
      return;
    }
  }

  // Only what the caller passed is read: at most 12 bytes of it.
  Text<kFileNameLen> work;
  if (DbFile && DbFileLen > 0)
    work.assign(std::string_view(DbFile, static_cast<std::size_t>(std::min(DbFileLen, kFileNameLen))));
  std::replace(work.c.begin(), work.c.end(), '\0', ' ');
  Case(work.span(), 1);

  count = 0;
  for (const ListedFile& row : kListedFiles) {
    if (!BlankEqual(work.view(), row.accepted))
      continue;
    // Without a name array there is nothing to store into.
    int len = Names ? std::max(NamesLen, 0) : 0;
    int max = Names && MaxNames ? *MaxNames : 0;
    BasList(row.file, Names, len, max, count, row.width, row.filtering, keys[0].second, keys[1].second,
            keys[2].second, error);
    return;
  }
  error = kListBadFile;
  WriteMessage("('Invalid Zyt file: ',A)", {work.view()});
  ShowLine1();
}

int ReportListStop(std::string_view text) noexcept {
  try {
    Messages()(1) = text;
    ShowLine1();
  } catch (...) {
    // A stop text MESSAGE cannot take (such as the single blank of a final
    // message) is not filed; the code still tells the caller.
  }
  return kStopCode;
}

}  // namespace zyt
