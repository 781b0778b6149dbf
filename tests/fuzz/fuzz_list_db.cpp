// ZYT_LIST against arbitrary contents of the database files, written into a
// private database directory before each input.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "list/list_state.h"
#include "serve/message.h"
#include "zyt.h"

namespace {
zyt_fuzz::ScratchDir* g_db;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static zyt_fuzz::ScratchDir db;
  g_db = &db;
  setenv("ZYT", db.path().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zyt_fuzz::DbInput in = zyt_fuzz::SplitDbInput({reinterpret_cast<const char*>(data), size});
  zyt_fuzz::WriteDb(*g_db, in);
  zyt::Lister() = zyt::ListState{};
  zyt::Control() = zyt::MessageControl{};
  zyt::Messages().clear();
  auto requests = zyt_fuzz::ParseListRequests(in.req, 4);
  for (auto& r : requests) {
    zyt_fuzz::CallList(ZYT_LIST, r);
    if (zyt::Messages()(1).view().substr(0, 24) == "ZYT_LIST: internal error")
      zyt_fuzz::Fail("internal error");
    if (zyt::Control().RoutineDepth != 0)
      zyt_fuzz::Fail("routine-name stack not back at depth 0");
  }
  return 0;
}
