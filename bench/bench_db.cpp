// Cost of building the three database indexes from files of full size
// (200 structures, 100 elements, 50 X-ray lines), paid once per process, and
// of reading one structure entry.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/state.h"
#include "db/db.h"

namespace {

// A temporary database directory, removed at exit.
struct Fixture {
  // Ends in a slash, since Put and the destructor append file names to it directly.
  std::string dir;
  Fixture() {
    char tmpl[] = "/tmp/zyt_bench_db_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so tmpl must be a writable array.
    if (!mkdtemp(tmpl))
      std::abort();
    dir = std::string(tmpl) + "/";
    std::string coord, atom, wave;
    for (int i = 0; i < 200; ++i) {
      // Names run against the file order: i = 0 writes Struct199, i = 199 writes Struct0. Each of
      // the two elements has four positions, matching the 4 ahead of its coordinates.
      coord += "; structure " + std::to_string(i) + "\n#Struct" + std::to_string(199 - i) + "\n";
      coord += "2 1 5.32\n5.6537\nGa\n  4 1.0\n0 0 0\n0 .5 .5\n.5 0 .5\n.5 .5 0\n";
      coord += "As\n  4 1.0\n.25 .25 .25\n.25 .75 .75\n.75 .25 .75\n.75 .75 .25\n";
    }
    for (int i = 0; i < 100; ++i) {
      atom += "#E" + std::to_string(99 - i) + "\n";
      for (int k = 0; k < 12; ++k)
        atom += "  1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0\n";
    }
    // The padding keeps the number in one column: #L49 with three blanks and, from i = 40, #L9
    // with four both take seven characters.
    for (int i = 0; i < 50; ++i)
      wave += "#L" + std::to_string(49 - i) + (i < 40 ? "   " : "    ") + "1.54059290      line\n";
    Put("coord.zyt", coord);
    Put("atom.zyt", atom);
    Put("wave.zyt", wave);
  }
  ~Fixture() {
    // rmdir removes only an empty directory, so the files go first.
    for (const char* f : {"coord.zyt", "atom.zyt", "wave.zyt"})
      std::remove((dir + f).c_str());
    rmdir(dir.c_str());
  }
  void Put(const char* name, const std::string& content) const {
    std::FILE* f = std::fopen((dir + name).c_str(), "wb");
    if (!f)
      std::abort();
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  void Use() const {
    zyt::State().DbPath = dir;
    // The length counts the closing slash and must change together with DbPath.
    zyt::State().DbDirLen = static_cast<int>(dir.size());
  }
};

// Built on the first call and shared by both cases, so the files are written once.
const Fixture& Files() {
  static Fixture f;
  return f;
}

void BM_BuildIndexes(benchmark::State& state) {
  Files().Use();
  auto& s = zyt::State();
  for (auto _ : state) {
    int err = 0;
    zyt::BasIni("coord.zyt", s.coord, 1, err);
    s.coord.Count = s.coord.Complete;
    zyt::BasIni("atom.zyt", s.atom, 0, err);
    zyt::BasIni("wave.zyt", s.wave, 0, err);
    // These counts must equal those of the constructor's loops.
    if (err != 0 || s.coord.Count != 200 || s.atom.Count != 100 || s.wave.Count != 50)
      state.SkipWithError("indexing failed");
    benchmark::DoNotOptimize(s.coord.Lines.data());
  }
}
BENCHMARK(BM_BuildIndexes)->Unit(benchmark::kMicrosecond);

void BM_ReadStructure(benchmark::State& state) {
  Files().Use();
  auto& s = zyt::State();
  int err = 0;
  // The index is built once ahead of the loop, so the time covers RedCor and the clearing of the
  // three state members.
  zyt::BasIni("coord.zyt", s.coord, 1, err);
  s.coord.Count = s.coord.Complete;
  zyt::Text<20> code("Struct0");  // the last entry of the file
  for (auto _ : state) {
    s.Elem = {};
    s.Occup = {};
    s.Lattice = {};
    float rho = 0;
    err = 0;
    zyt::RedCor(code.data(), 0, rho, err);
    if (err != 0)
      state.SkipWithError("reading failed");
    benchmark::DoNotOptimize(rho);
  }
}
BENCHMARK(BM_ReadStructure)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
