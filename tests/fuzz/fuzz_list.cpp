// ZYT_LIST with arbitrary arguments against the shipped databases: any file
// name bytes and length, any keys, element lengths and capacities.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "list/list_state.h"
#include "serve/message.h"
#include "zyt.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static zyt_fuzz::ScratchDir data;
  zyt_fuzz::CopyShippedData(data);
  setenv("ZYT", data.path().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zyt::Lister() = zyt::ListState{};
  zyt::Control() = zyt::MessageControl{};
  zyt::Messages().clear();
  auto requests = zyt_fuzz::ParseListRequests({reinterpret_cast<const char*>(data), size}, 4);
  for (auto& r : requests) {
    zyt_fuzz::CallList(ZYT_LIST, r);
    if (zyt::Messages()(1).view().substr(0, 24) == "ZYT_LIST: internal error")
      zyt_fuzz::Fail("internal error");
    if (zyt::Control().RoutineDepth != 0)
      zyt_fuzz::Fail("routine-name stack not back at depth 0");
  }
  return 0;
}
