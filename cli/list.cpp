#include "list.h"

#include <cstdio>
#include <fstream>

#include "messages.h"
#include "zyt.h"
#include "zyt_call.h"

namespace zytcli {

namespace {

// The widest name any file has is 20; the library accepts up to 32.
constexpr int kNameLen = ZYT_NAME_LEN;
constexpr int kFirstCapacity = 256;
constexpr int kMaxCapacity = 1 << 20;
constexpr int kTooMany = 10;

// The lister has no message lines: it leaves its messages in the error file
// of the current directory, each group behind "==> " header lines.
std::vector<std::string> ErrorFileMessages() {
  std::ifstream in("Zyt_list.err");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("==> ", 0) == 0) continue;
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

ListResult ListNames(const std::string& file, int xkey, int fkey, int ckey) {
  ListResult r;
  std::string db = file;
  int capacity = kFirstCapacity;
  while (true) {
    std::vector<char> names(static_cast<std::size_t>(capacity) * kNameLen, ' ');
    int max = capacity, count = 0;
    r.ierr = 0;
    ZYT_LIST(db.data(), static_cast<int>(db.size()), &xkey, &fkey, &ckey, names.data(), kNameLen,
             &max, &count, &r.ierr);
    // Too many for the buffer: the count says only "more", so grow and retry.
    if (r.ierr == kTooMany && count > capacity && capacity < kMaxCapacity) {
      capacity *= 4;
      continue;
    }
    if (r.ierr != 0) {
      r.messages = ErrorFileMessages();
      return r;
    }
    for (int i = 0; i < count && i < capacity; ++i)
      r.names.push_back(GetText(names.data() + static_cast<std::ptrdiff_t>(i) * kNameLen, kNameLen));
    return r;
  }
}

int RunList(const std::string& file, int xkey, int fkey, int ckey) {
  ListResult r = ListNames(file, xkey, fkey, ckey);
  if (r.ierr != 0) {
    PrintFailure(r.ierr, r.messages, "listing " + file);
    return kExitFailure;
  }
  for (const auto& n : r.names) std::printf("%s\n", n.c_str());
  return 0;
}

}  // namespace zytcli
