// ZYT against arbitrary contents of coord.zyt, atom.zyt and wave.zyt, written
// into a private database directory before each input. The state is reset to
// that of a freshly loaded library, so every input builds its indexes anew.
#include <cstdint>
#include <cstdlib>

#include "calc/state.h"
#include "fuzz_support.h"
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
  zyt::State() = zyt::CalcState{};
  zyt::Control() = zyt::MessageControl{};
  zyt::Messages().clear();
  auto requests = zyt_fuzz::ParseCalcRequests(in.req, 3);
  for (auto& r : requests) {
    zyt_fuzz::CallZyt(ZYT, r);
    if (zyt::Control().RoutineDepth != 0)
      zyt_fuzz::Fail("routine-name stack not back at depth 0");
  }
  return 0;
}
