// ZYT_LIST against arbitrary contents of the database files, written into a
// private database directory before each input.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "list/list_state.h"
#include "serve/message.h"
#include "zyt.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zyt_fuzz::PrivateDatabase();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zyt_fuzz::DbInput in = zyt_fuzz::SplitDbInput({reinterpret_cast<const char*>(data), size});
  zyt_fuzz::WriteDb(zyt_fuzz::PrivateDatabase(), in);
  zyt::Lister() = zyt::ListState{};
  zyt_fuzz::ResetMessages();
  zyt_fuzz::RunListRequests(ZYT_LIST, in.req);
  return 0;
}
