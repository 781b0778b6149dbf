// ZYT against arbitrary contents of coord.zyt, atom.zyt and wave.zyt, written
// into a private database directory before each input. The state is reset to
// that of a freshly loaded library, so every input builds its indexes anew.
#include <cstdint>
#include <cstdlib>

#include "core/state.h"
#include "fuzz_support.h"
#include "serve/message.h"
#include "zyt.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zyt_fuzz::PrivateDatabase();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zyt_fuzz::DbInput in = zyt_fuzz::SplitDbInput({reinterpret_cast<const char*>(data), size});
  zyt_fuzz::WriteDb(zyt_fuzz::PrivateDatabase(), in);
  zyt::State() = zyt::CalcState{};
  zyt_fuzz::ResetMessages();
  zyt_fuzz::RunCalcRequests(ZYT, in.req, 3);
  return 0;
}
