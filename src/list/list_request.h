// One listing request: the steps of ZYT_LIST behind its C linkage. A stop
// raised inside comes out as a StopRequest for the entry to report.
#pragma once
#include <string_view>

#include "serve/stop.h"

namespace zyt {

// Error codes of the request itself (the reader's are in bas_list.h).
constexpr int kListBadKey = 1;
constexpr int kListBadFile = 3;

// Arguments as ZYT_LIST receives them. DbFileLen bytes of DbFile are
// readable (at most 12 are looked at); Names holds MaxNames elements of
// NamesLen characters. Null pointers are taken as absent values.
void ListRequest(const char* DbFile, int DbFileLen, const int* Xkey, const int* Fkey, const int* Ckey,
                 char* Names, int NamesLen, const int* MaxNames, int* NNames, int* IERR);

// Writes the stop text on message line 1 and files it when MESSAGE can take
// it. Returns the code the entry hands back.
int ReportListStop(std::string_view text) noexcept;
inline int ReportListStop(const StopRequest& stop) noexcept { return ReportListStop(stop.text.view()); }

}  // namespace zyt
