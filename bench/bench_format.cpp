// Cost of writing messages under edit-descriptor templates into the 20 x 80
// message lines, and of reading a record field.
#include <benchmark/benchmark.h>

#include <string>

#include "serve/format.h"

namespace {

char g_lines[20 * 80];

void BM_MessageLine(benchmark::State& state) {
  const std::string path = "/usr/share/zyt/atom.zyt";
  for (auto _ : state) {
    // Each slash ends a line: the quoted path goes on the first, the second gets no text and the
    // read error stands on the third.
    int st = zyt::FormatWrite(g_lines, 80, 20, "(' \"',A,'\"',/,/,' - read error',' at element <',A,'>')",
                              {path, "Si  "});
    benchmark::DoNotOptimize(st);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MessageLine);

void BM_InvalidKey(benchmark::State& state) {
  for (auto _ : state) {
    // 100 has three digits and I2 allows two, so this times a number that overflows its field,
    // which Fortran's rules fill with asterisks.
    int st = zyt::FormatWrite(g_lines, 80, 20, "('Invalid ',A,I2)", {"Xkey=", 100});
    benchmark::DoNotOptimize(st);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InvalidKey);

void BM_NumbersLine(benchmark::State& state) {
  double a[4] = {2.7686, 13.5234, 1.5936, 0.1234};
  for (auto _ : state) {
    // The repeat count 4 takes the four values at 12 columns each: 13 of label plus 48 make 61 of
    // the 80.
    int st = zyt::FormatWrite(g_lines, 80, 20, "('a1,b1,a2,b2: ',4G12.4)", {a[0], a[1], a[2], a[3]});
    benchmark::DoNotOptimize(st);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NumbersLine);

void BM_PackReal(benchmark::State& state) {
  char work[12];
  float v = 5.4309f;
  for (auto _ : state) {
    // The single field of width 12 fills work exactly.
    int st = zyt::FormatWrite(std::span<char>(work), "(g12.6)", {v});
    benchmark::DoNotOptimize(st);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PackReal);

void BM_ReadRecord(benchmark::State& state) {
  const std::string line = "  4     0.75000";
  for (auto _ : state) {
    int n = 0;
    float o = 0;
    // I3 takes the first three characters, giving 4, and G12.5 the other twelve, giving 0.75.
    int st = zyt::FormatRead(line, "(I3,G12.5)", {n, o});
    benchmark::DoNotOptimize(st);
    benchmark::DoNotOptimize(o);
  }
}
BENCHMARK(BM_ReadRecord);

}  // namespace

BENCHMARK_MAIN();
