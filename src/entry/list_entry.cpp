// The one function libzyt_list exports. Nothing thrown inside may reach the
// host: a stop becomes error code 100 with its text in the error file.
#include "zyt.h"

#include "list/bas_list.h"
#include "list/list_request.h"
#include "serve/stop.h"

// The widest name the header lets a caller ask for is the widest the reader sorts.
static_assert(zyt::kMaxSortName == ZYT_NAME_LEN);

extern "C" ZYT_EXPORT void ZYT_CALL ZYT_LIST(char* DbFile, int DbFileLen, int* Xkey, int* Fkey, int* Ckey,
                                             char* Names, int NamesLen, int* MaxNames, int* NNames, int* IERR) {
  int code = 0;
  try {
    zyt::ListRequest(DbFile, DbFileLen, Xkey, Fkey, Ckey, Names, NamesLen, MaxNames, NNames, IERR);
    return;
  } catch (const zyt::StopRequest& stop) {
    code = zyt::ReportListStop(stop);
  } catch (...) {
    code = zyt::ReportListStop("ZYT_LIST: internal error");
  }
  if (IERR)
    *IERR = code;
}
