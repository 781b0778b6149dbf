// ZYT with arbitrary arguments against the shipped databases: texts, numbers
// (NaN, infinities, zero, huge), Miller indices, every mode and symmetry, and
// up to four requests in a row so that modes 3 to 5 reuse what came before.
// Every input starts from the same state: the one after a warm-up request.
#include <cstdint>
#include <cstdlib>

#include "core/state.h"
#include "fuzz_support.h"
#include "serve/message.h"
#include "zyt.h"

namespace {
zyt::CalcState g_state;
zyt::MessageControl g_control;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zyt_fuzz::CopyShippedData(zyt_fuzz::PrivateDatabase());
  zyt_fuzz::CalcRequest warm;
  zyt_fuzz::SetText(warm.Code, "Si");
  warm.nReflex = 1;
  warm.hkl = {2, 2, 0};
  if (zyt_fuzz::CallZyt(ZYT, warm).ierr != 0)
    zyt_fuzz::Fail("warm-up request failed");
  g_state = zyt::State();
  g_control = zyt::Control();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zyt::State() = g_state;
  zyt::Control() = g_control;
  zyt::Messages().clear();
  zyt_fuzz::RunCalcRequests(ZYT, {reinterpret_cast<const char*>(data), size}, 4);
  return 0;
}
