// ZYT_LIST with arbitrary arguments against the shipped databases: any file
// name bytes and length, any keys, element lengths and capacities.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "list/list_state.h"
#include "serve/message.h"
#include "zyt.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zyt_fuzz::CopyShippedData(zyt_fuzz::PrivateDatabase());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zyt::Lister() = zyt::ListState{};
  zyt_fuzz::ResetMessages();
  zyt_fuzz::RunListRequests(ZYT_LIST, {reinterpret_cast<const char*>(data), size});
  return 0;
}
