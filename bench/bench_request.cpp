// What one request costs through the C API of libzyt and libzyt_list, on
// the shipped databases beside this program, and what xraylib takes for the
// same silicon quantities (F(0) and F(400) turned into chi0 and chih) at the
// same energies. A summary at the end puts our time over xraylib's.
//
//   build/bin/bench_request [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xraylib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "zyt.h"
#include "zyt_request.h"

extern char** environ;

namespace {

using Request = zyt_test::ZytRequest;

bool Failed(benchmark::State& state, const Request& r) {
  if (r.ierr == 0)
    return false;
  std::string text = "IERR " + std::to_string(r.ierr) + ": " + r.message();
  state.SkipWithError(text.c_str());
  return true;
}

// A new-material request for silicon with reflection 400 at Cu-Ka1.
Request SiliconRequest() {
  Request r("Si", "Cu-Ka1");
  r.reflections({{4, 0, 0}});
  return r;
}

const std::array<std::array<int, 3>, 10> kTenReflections = {{
    {1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}, {3, 3, 1},
    {4, 2, 2}, {3, 3, 3}, {4, 4, 0}, {5, 3, 1}, {6, 2, 0},
}};

// Energies of a scan: 1000 points over 8 to 10 keV.
double ScanEnergy(std::size_t i) { return 8.0 + 2.0 * static_cast<double>(i % 1000) / 1000.0; }
constexpr double kHcZyt = 12.3981;
const double kCuKa1Energy = kHcZyt / 1.5405974;

// ---------------------------------------------------------------- ours

// Silicon with the ten reflections of kTenReflections at Cu-Ka1.
Request SiliconTenReflections() {
  Request r = SiliconRequest();
  r.reflections(kTenReflections);
  return r;
}

// The same new-material request again and again, from the same arguments;
// `watch` is the reflection whose result is kept alive.
Request RepeatFresh(benchmark::State& state, const Request& fresh, int watch) {
  Request r = fresh;
  for (auto _ : state) {
    r = fresh;
    r.call();
    benchmark::DoNotOptimize(r.xrh[watch]);
  }
  Failed(state, r);
  return r;
}

// One new-material request, then mode 3 along the energy scan.
void ScanAfter(benchmark::State& state, Request r) {
  if (r.call() != 0)
    return void(Failed(state, r));
  std::memset(r.line, ' ', sizeof r.line);
  std::size_t i = 0;
  for (auto _ : state) {
    r.mode = 3;
    r.wave = static_cast<float>(kHcZyt / ScanEnergy(i++));
    r.call();
    benchmark::DoNotOptimize(r.xrh[0]);
  }
  Failed(state, r);
}

// One new-material request, then mode 5 (the same request once more).
void Mode5After(benchmark::State& state, Request r, int watch) {
  if (r.call() != 0)
    return void(Failed(state, r));
  for (auto _ : state) {
    r.mode = 5;
    r.call();
    benchmark::DoNotOptimize(r.xrh[watch]);
  }
  Failed(state, r);
}

void BM_Zyt_Mode0_Si400(benchmark::State& state) { RepeatFresh(state, SiliconRequest(), 0); }
BENCHMARK(BM_Zyt_Mode0_Si400);

void BM_Zyt_Mode3_Si400_Scan(benchmark::State& state) { ScanAfter(state, SiliconRequest()); }
BENCHMARK(BM_Zyt_Mode3_Si400_Scan);

void BM_Zyt_Mode5_Si400(benchmark::State& state) { Mode5After(state, SiliconRequest(), 0); }
BENCHMARK(BM_Zyt_Mode5_Si400);

void BM_Zyt_Mode5_Si_10Reflections(benchmark::State& state) { Mode5After(state, SiliconTenReflections(), 9); }
BENCHMARK(BM_Zyt_Mode5_Si_10Reflections);

void BM_Zyt_Mode0_Si_10Reflections(benchmark::State& state) { RepeatFresh(state, SiliconTenReflections(), 9); }
BENCHMARK(BM_Zyt_Mode0_Si_10Reflections);

// KTP: the structure of coord.zyt with the most components (5) and atom
// positions (64).
Request KtpRequest() {
  Request r("KTP", "Cu-Ka1");
  r.reflections({{2, 0, 0}});
  return r;
}

void BM_Zyt_Mode0_KTP200(benchmark::State& state) {
  const Request r = RepeatFresh(state, KtpRequest(), 0);
  state.counters["components"] = r.nComp;
}
BENCHMARK(BM_Zyt_Mode0_KTP200);

void BM_Zyt_Mode3_KTP200_Scan(benchmark::State& state) { ScanAfter(state, KtpRequest()); }
BENCHMARK(BM_Zyt_Mode3_KTP200_Scan);

// Listings of coord.zyt: no filter, then each filter alone.
void BM_ZytList_Coord(benchmark::State& state) {
  static char names[200][20];
  char file[9];
  std::memcpy(file, "coord.zyt", 9);
  int keys[3] = {0, 0, 0};
  if (state.range(0) > 0)
    keys[state.range(0) - 1] = 1;
  int maxNames = 200, nNames = 0, ierr = 0;
  for (auto _ : state) {
    ZYT_LIST(file, 9, &keys[0], &keys[1], &keys[2], &names[0][0], 20, &maxNames, &nNames, &ierr);
    benchmark::DoNotOptimize(nNames);
  }
  if (ierr != 0)
    state.SkipWithError(("ZYT_LIST IERR " + std::to_string(ierr)).c_str());
  state.counters["names"] = nNames;
  static const char* labels[] = {"no filter", "Xkey=1", "Fkey=1", "Ckey=1"};
  state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_ZytList_Coord)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- system floor

// What the file system asks of every request, whatever the library does:
// the existence check of the error file before each request, and one open,
// read and close of a database file, as RedPar makes per component.
void BM_System_StatMissingFile(benchmark::State& state) {
  struct stat st;
  for (auto _ : state)
    benchmark::DoNotOptimize(stat("Zyt_DLL.err.absent", &st));
}
BENCHMARK(BM_System_StatMissingFile);

std::string BesideProgram(const char* name);

// The identity check a request makes of each database file it reads: one
// stat of a file that is there.
void BM_System_StatDatabaseFile(benchmark::State& state) {
  const std::string path = BesideProgram("atom.zyt");
  struct stat st;
  for (auto _ : state)
    benchmark::DoNotOptimize(stat(path.c_str(), &st));
}
BENCHMARK(BM_System_StatDatabaseFile);

void BM_System_OpenReadClose(benchmark::State& state) {
  const std::string path = BesideProgram("atom.zyt");
  char buf[16384];
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("atom.zyt not found beside the program");
      break;
    }
    benchmark::DoNotOptimize(read(fd, buf, sizeof buf));
    close(fd);
  }
}
BENCHMARK(BM_System_OpenReadClose);

// ---------------------------------------------------------------- xraylib

struct Chi {
  double chi0r, chi0i, chihr, chihi, theta;
};

// F(0) and F(hkl) of the xraylib crystal at energy E (keV), with the Bragg
// angle and chi = -r0 lambda^2 F / (pi V).
Chi XraylibChi(Crystal_Struct* si, double energy, int h, int k, int l) {
  const double lambda = KEV2ANGST / energy;                     // Angstrom
  const double r0 = R_E * 1.0e10;                               // Angstrom
  const double factor = -r0 * lambda * lambda / (M_PI * si->volume);
  xrlComplex f0 = Crystal_F_H_StructureFactor(si, energy, 0, 0, 0, 1.0, 1.0, nullptr);
  xrlComplex fh = Crystal_F_H_StructureFactor(si, energy, h, k, l, 1.0, 1.0, nullptr);
  Chi c;
  c.theta = Bragg_angle(si, energy, h, k, l, nullptr);
  c.chi0r = factor * f0.re;
  c.chi0i = factor * f0.im;
  c.chihr = factor * fh.re;
  c.chihi = factor * fh.im;
  return c;
}

Crystal_Struct* XraylibSilicon() {
  static Crystal_Struct* si = [] {
    Crystal_Struct* c = Crystal_GetCrystal("Si", nullptr, nullptr);
    if (!c) {
      std::fprintf(stderr, "xraylib has no crystal Si\n");
      std::exit(1);
    }
    c->volume = Crystal_UnitCellVolume(c, nullptr);
    return c;
  }();
  return si;
}

void BM_Xraylib_Si400(benchmark::State& state) {
  Crystal_Struct* si = XraylibSilicon();
  for (auto _ : state) {
    Chi c = XraylibChi(si, kCuKa1Energy, 4, 0, 0);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Xraylib_Si400);

void BM_Xraylib_Si400_Scan(benchmark::State& state) {
  Crystal_Struct* si = XraylibSilicon();
  std::size_t i = 0;
  for (auto _ : state) {
    Chi c = XraylibChi(si, ScanEnergy(i++), 4, 0, 0);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Xraylib_Si400_Scan);

void BM_Xraylib_Si_10Reflections(benchmark::State& state) {
  Crystal_Struct* si = XraylibSilicon();
  const double lambda = KEV2ANGST / kCuKa1Energy;
  const double factor = -R_E * 1.0e10 * lambda * lambda / (M_PI * si->volume);
  for (auto _ : state) {
    xrlComplex f0 = Crystal_F_H_StructureFactor(si, kCuKa1Energy, 0, 0, 0, 1.0, 1.0, nullptr);
    double sum = factor * f0.re;
    for (const auto& hkl : kTenReflections) {
      xrlComplex fh = Crystal_F_H_StructureFactor(si, kCuKa1Energy, hkl[0], hkl[1], hkl[2], 1.0, 1.0, nullptr);
      sum += factor * fh.re + Bragg_angle(si, kCuKa1Energy, hkl[0], hkl[1], hkl[2], nullptr);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Xraylib_Si_10Reflections);

// ---------------------------------------------------------------- fresh process

// The first request of a process builds the database indexes. Each
// iteration starts this program anew with a child flag; the child times its
// first request and writes the nanoseconds to a pipe.
constexpr const char* kChildZyt = "--first-request-child=zyt";
constexpr const char* kChildXraylib = "--first-request-child=xraylib";

long long Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int RunChild(const char* which) {
  long long t0 = Now();
  if (std::strcmp(which, kChildZyt) == 0) {
    Request r = SiliconRequest();
    if (r.call() != 0) {
      std::fprintf(stderr, "IERR %d: %.80s\n", r.ierr, r.msg);
      return 1;
    }
  } else {
    Crystal_Struct* si = Crystal_GetCrystal("Si", nullptr, nullptr);
    if (!si)
      return 1;
    si->volume = Crystal_UnitCellVolume(si, nullptr);
    Chi c = XraylibChi(si, kCuKa1Energy, 4, 0, 0);
    benchmark::DoNotOptimize(c);
  }
  long long t1 = Now();
  std::printf("%lld\n", t1 - t0);
  return 0;
}

std::string SelfPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string BesideProgram(const char* name) {
  std::string dir = SelfPath();
  dir.erase(dir.find_last_of('/') + 1);
  return dir + name;
}

// Starts the child; returns its first-request time in ns, or -1.
long long SpawnChild(const char* which, long long& processNs) {
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  const std::string self = SelfPath();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(which), nullptr};
  long long t0 = Now();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char out[64] = {};
  ssize_t got = 0, n = 0;
  while ((n = read(fds[0], out + got, sizeof out - 1 - static_cast<std::size_t>(got))) > 0)
    got += n;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  processNs = Now() - t0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got <= 0)
    return -1;
  return std::atoll(out);
}

void FirstRequest(benchmark::State& state, const char* which) {
  long long processTotal = 0, n = 0;
  for (auto _ : state) {
    long long processNs = 0;
    long long ns = SpawnChild(which, processNs);
    if (ns < 0) {
      state.SkipWithError("child process failed");
      break;
    }
    state.SetIterationTime(static_cast<double>(ns) * 1e-9);
    processTotal += processNs;
    ++n;
  }
  if (n > 0)
    state.counters["process_us"] = static_cast<double>(processTotal) / static_cast<double>(n) * 1e-3;
}

void BM_Zyt_FirstRequest(benchmark::State& state) { FirstRequest(state, kChildZyt); }
BENCHMARK(BM_Zyt_FirstRequest)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

void BM_Xraylib_FirstRequest(benchmark::State& state) { FirstRequest(state, kChildXraylib); }
BENCHMARK(BM_Xraylib_FirstRequest)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- summary

// Keeps the time per iteration of every run and prints, after the console
// output, our time over xraylib's for the cases that have a reference.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
        ns_[r.benchmark_name()] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
  }

  void Summary() const {
    struct Pair {
      const char *label, *ours, *ref;
      double target;
    };
    const Pair pairs[] = {
        {"first request of a process", "BM_Zyt_FirstRequest/iterations:20/manual_time",
         "BM_Xraylib_FirstRequest/iterations:20/manual_time", 0},
        {"mode 0, Si 400, Cu-Ka1 (repeated)", "BM_Zyt_Mode0_Si400", "BM_Xraylib_Si400", 14},
        {"mode 3, Si 400, energy scan", "BM_Zyt_Mode3_Si400_Scan", "BM_Xraylib_Si400_Scan", 7},
        {"mode 5, Si 400", "BM_Zyt_Mode5_Si400", "BM_Xraylib_Si400", 2.4},
        {"mode 5, Si, 10 reflections", "BM_Zyt_Mode5_Si_10Reflections", "BM_Xraylib_Si_10Reflections", 0},
        {"mode 0, Si, 10 reflections", "BM_Zyt_Mode0_Si_10Reflections", "BM_Xraylib_Si_10Reflections", 0},
    };
    std::printf("\n%-36s %12s %12s %8s %8s\n", "case", "zyt ns", "xraylib ns", "ratio", "target");
    bool missed = false;
    for (const Pair& p : pairs) {
      auto a = ns_.find(p.ours), b = ns_.find(p.ref);
      if (a == ns_.end() || b == ns_.end())
        continue;
      const double ratio = a->second / b->second;
      char target[16] = "-";
      if (p.target > 0) {
        std::snprintf(target, sizeof target, "<= %g", p.target);
        missed = missed || ratio > p.target;
      }
      std::printf("%-36s %12.0f %12.0f %8.2f %8s\n", p.label, a->second, b->second, ratio, target);
    }
    // The computation alone: the request with its entries kept, less its
    // system calls, each timed on its own above. Every request checks for
    // the error file (a stat of a missing file); mode 0 then looks at
    // coord.zyt, atom.zyt and wave.zyt, mode 3 at atom.zyt, mode 5 at none.
    auto missing = ns_.find("BM_System_StatMissingFile"), present = ns_.find("BM_System_StatDatabaseFile");
    if (missing != ns_.end() && present != ns_.end()) {
      struct Alone {
        const char *label, *ours, *ref;
        int stats;
        double target;
      };
      const Alone alone[] = {
          {"mode 0 less 1 + 3 stat calls", "BM_Zyt_Mode0_Si400", "BM_Xraylib_Si400", 3, 3},
          {"mode 3 less 1 + 1 stat calls", "BM_Zyt_Mode3_Si400_Scan", "BM_Xraylib_Si400_Scan", 1, 2},
          {"mode 5 less 1 stat call", "BM_Zyt_Mode5_Si400", "BM_Xraylib_Si400", 0, 0.7},
      };
      for (const Alone& p : alone) {
        auto a = ns_.find(p.ours), b = ns_.find(p.ref);
        if (a == ns_.end() || b == ns_.end())
          continue;
        const double ns = a->second - missing->second - p.stats * present->second;
        const double ratio = ns / b->second;
        char target[16];
        std::snprintf(target, sizeof target, "<= %g", p.target);
        missed = missed || ratio > p.target;
        std::printf("%-36s %12.0f %12.0f %8.2f %8s\n", p.label, ns, b->second, ratio, target);
      }
    }
    for (const char* name : {"BM_System_StatMissingFile", "BM_System_StatDatabaseFile", "BM_System_OpenReadClose", "BM_Zyt_Mode0_KTP200", "BM_Zyt_Mode3_KTP200_Scan", "BM_ZytList_Coord/0",
                             "BM_ZytList_Coord/1", "BM_ZytList_Coord/2", "BM_ZytList_Coord/3"}) {
      auto a = ns_.find(name);
      if (a != ns_.end())
        std::printf("%-36s %12.0f %12s %8s %8s\n", name + 3, a->second, "-", "-", "-");
    }
    if (missed)
      std::printf("(a ratio above its target)\n");
    std::fflush(stdout);
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], "--first-request-child=", 22) == 0)
    return RunChild(argv[1]);
  // Colour as the library's own console output has it: on a terminal,
  // unless --benchmark_color says otherwise.
  bool color = isatty(STDOUT_FILENO) != 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark_color=", 0) == 0) {
      const std::string v = arg.substr(18);
      color = v == "true" || v == "yes" || v == "1" || v == "always" || (v == "auto" && color);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  SummaryReporter reporter(color ? benchmark::ConsoleReporter::OO_Defaults
                                 : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
