// The free-format readers and their neighbours: N_column, Rdreal and Rdint
// on arbitrary text lines of exactly their own size, with any value count;
// Txtshift, Case, Pakint and Pakreal on the same bytes.
//   byte 0: value count (0..40), the rest: the text line
#include <cstdint>
#include <cstring>
#include <vector>

#include "serve/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1)
    return 0;
  const int count = data[0] % 41;
  const std::vector<char> line(data + 1, data + size);

  std::vector<char> work = line;
  zyt::N_column(work);

  work = line;
  std::vector<float> reals(static_cast<std::size_t>(count));
  int err = 0;
  zyt::Rdreal(reals.data(), count, work, err);

  work = line;
  std::vector<int> ints(static_cast<std::size_t>(count));
  zyt::Rdint(ints.data(), count, work, err);

  work = line;
  int shift = 0, n = 0;
  zyt::Txtshift(work, shift, n);
  work = line;
  zyt::Case(work, data[0] & 1);

  // The same bytes as numbers, every bit pattern (NaN, infinities) included.
  const std::size_t m = line.size() / 4;
  std::vector<float> fv(m);
  std::vector<int> iv(m);
  if (m > 0) {
    std::memcpy(fv.data(), line.data(), m * 4);
    std::memcpy(iv.data(), line.data(), m * 4);
  }
  std::vector<char> packed(static_cast<std::size_t>(count) + 1, '\x01');
  int last = 0;
  zyt::Pakint(iv.data(), static_cast<int>(m), packed, last);
  zyt::Pakreal(fv.data(), static_cast<int>(m), packed, last);
  return 0;
}
