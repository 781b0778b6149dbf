// The chemical formula parser on arbitrary formulas of any length up to 40,
// with any capacity and element width; the outputs are sized exactly.
//   byte 0: capacity (0..15), byte 1: element width (1..8), the rest: formula
#include <cstdint>
#include <vector>

#include "db/db.h"
#include "serve/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 42)
    return 0;
  const int max = data[0] % 16, width = 1 + data[1] % 8;
  std::vector<char> formula(data + 2, data + size);
  std::vector<char> names(static_cast<std::size_t>(max * width), '\x01');
  std::vector<int> counts(static_cast<std::size_t>(max), -1);
  zyt::Messages().clear();
  int n = 0, error = 0;
  zyt::ChiParse(formula, max, n, names.data(), width, counts.data(), error);
  if (error == 0 && (n < 0 || n > max))
    __builtin_trap();
  return 0;
}
