// What one request costs through the C API of libzyt and libzyt_list, on
// the shipped databases beside this program, and what xraylib takes for the
// same silicon quantities (F(0) and F(400) turned into chi0 and chih) at the
// same energies. A summary at the end puts our time over xraylib's. The
// "_Cached" cases answer the request's stat calls from memory: the
// computation alone, without system calls.
//
//   build/bench/bench_request [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xraylib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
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

// ---------------------------------------------------------------- stat memo

// With its entries kept, a request's only file system calls are `stat`
// calls: the error file, and each database file the request reads. The
// "cached" cases time the request without them: this program defines
// `stat`, which the dynamic linker binds libzyt's calls to ahead of the C
// library's. It forwards to the C library's, except inside a cached case:
// while the case prepares, the real answer for each path (ENOENT included)
// is recorded; while it is timed, the recorded answer is given back and the
// call counted. The benchmarks run on one thread, so no locking.
namespace {
namespace stat_memo {

using StatFunction = int (*)(const char*, struct stat*) noexcept;

StatFunction RealStat() {
  static const StatFunction real = [] {
    StatFunction f = nullptr;
    void* sym = dlsym(RTLD_NEXT, "stat");
    static_assert(sizeof sym == sizeof f);
    std::memcpy(&f, &sym, sizeof f);
    if (!f) {
      std::fprintf(stderr, "no stat after this program's own\n");
      std::abort();
    }
    return f;
  }();
  return real;
}

enum class Mode { kForward, kRecord, kAnswer };

struct Answer {
  char path[256];
  int rc, error;
  struct stat st;
};

// A request names at most four files; a path beyond the table, or too long
// for it, is not recorded, and a timed call for it is counted as unanswered.
std::array<Answer, 8> table;
std::size_t used = 0;
Mode mode = Mode::kForward;
long long answered = 0, unanswered = 0;

Answer* Find(const char* path) {
  for (std::size_t i = 0; i < used; ++i)
    if (std::strcmp(table[i].path, path) == 0)
      return &table[i];
  return nullptr;
}

int Record(const char* path, struct stat* buf) {
  const int rc = RealStat()(path, buf);
  const int error = errno;
  Answer* a = Find(path);
  if (!a && used < table.size() && std::strlen(path) < sizeof a->path) {
    a = &table[used++];
    std::strcpy(a->path, path);
  }
  if (a) {
    a->rc = rc;
    a->error = error;
    if (rc == 0)
      a->st = *buf;
  }
  errno = error;
  return rc;
}

int Reply(const char* path, struct stat* buf) {
  const Answer* a = Find(path);
  if (!a) {
    ++unanswered;
    return RealStat()(path, buf);
  }
  ++answered;
  if (a->rc == 0)
    *buf = a->st;
  else
    errno = a->error;
  return a->rc;
}

}  // namespace stat_memo
}  // namespace

// Visible, against the project's hidden default, so that libzyt binds to it.
extern "C" __attribute__((visibility("default"))) int stat(const char* path, struct stat* buf) noexcept {
  switch (stat_memo::mode) {
    case stat_memo::Mode::kForward:
      break;
    case stat_memo::Mode::kRecord:
      return stat_memo::Record(path, buf);
    case stat_memo::Mode::kAnswer:
      return stat_memo::Reply(path, buf);
  }
  return stat_memo::RealStat()(path, buf);
}

namespace {

// The scope of one cached case: records from construction, answers from
// Freeze() (just before the timed loop), forwards again when it ends.
class CachedStats {
 public:
  CachedStats() {
    stat_memo::used = 0;
    stat_memo::mode = stat_memo::Mode::kRecord;
  }
  ~CachedStats() { stat_memo::mode = stat_memo::Mode::kForward; }
  CachedStats(const CachedStats&) = delete;
  CachedStats& operator=(const CachedStats&) = delete;

  void Freeze() {
    stat_memo::answered = stat_memo::unanswered = 0;
    stat_memo::mode = stat_memo::Mode::kAnswer;
  }
  // The stat calls per request; a call the memo could not answer went to
  // the file system, so the time is not that of the computation alone.
  void Report(benchmark::State& state) const {
    stat_memo::mode = stat_memo::Mode::kForward;
    state.counters["stat_calls"] = benchmark::Counter(static_cast<double>(stat_memo::answered),
                                                      benchmark::Counter::kAvgIterations);
    if (stat_memo::unanswered > 0)
      state.SkipWithError("a stat call the memo could not answer");
    // No call at all means libzyt's stat was not bound to ours (a link
    // change): the case would then time the file system as well.
    else if (stat_memo::answered == 0)
      state.SkipWithError("no stat call of libzyt reached this program's stat");
  }
};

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

// Times `request`, one request of the case per iteration. A cached case
// makes it twice first, recording stat's answers: the first request of the
// process builds the indexes, which asks other calls than the requests after.
template <typename Call>
void TimeRequests(benchmark::State& state, CachedStats* cached, Call request) {
  if (cached) {
    request();
    request();
    cached->Freeze();
  }
  for (auto _ : state)
    request();
  if (cached)
    cached->Report(state);
}

// The same new-material request again and again, from the same arguments;
// `watch` is the reflection whose result is kept alive.
Request RepeatFresh(benchmark::State& state, const Request& fresh, int watch, CachedStats* cached = nullptr) {
  Request r = fresh;
  TimeRequests(state, cached, [&] {
    r = fresh;
    r.call();
    benchmark::DoNotOptimize(r.xrh[watch]);
  });
  Failed(state, r);
  return r;
}

// One new-material request, then mode 3 along the energy scan.
void ScanAfter(benchmark::State& state, Request r, CachedStats* cached = nullptr) {
  if (r.call() != 0)
    return void(Failed(state, r));
  std::memset(r.line, ' ', sizeof r.line);
  std::size_t i = 0;
  TimeRequests(state, cached, [&] {
    r.mode = 3;
    r.wave = static_cast<float>(kHcZyt / ScanEnergy(i++));
    r.call();
    benchmark::DoNotOptimize(r.xrh[0]);
  });
  Failed(state, r);
}

// One new-material request, then mode 5 (the same request once more).
void Mode5After(benchmark::State& state, Request r, int watch, CachedStats* cached = nullptr) {
  if (r.call() != 0)
    return void(Failed(state, r));
  TimeRequests(state, cached, [&] {
    r.mode = 5;
    r.call();
    benchmark::DoNotOptimize(r.xrh[watch]);
  });
  Failed(state, r);
}

void BM_Zyt_Mode0_Si400(benchmark::State& state) { RepeatFresh(state, SiliconRequest(), 0); }
BENCHMARK(BM_Zyt_Mode0_Si400);

void BM_Zyt_Mode3_Si400_Scan(benchmark::State& state) { ScanAfter(state, SiliconRequest()); }
BENCHMARK(BM_Zyt_Mode3_Si400_Scan);

void BM_Zyt_Mode5_Si400(benchmark::State& state) { Mode5After(state, SiliconRequest(), 0); }
BENCHMARK(BM_Zyt_Mode5_Si400);

// The same three with the files cached: the computation alone.
void BM_Zyt_Mode0_Si400_Cached(benchmark::State& state) {
  CachedStats cached;
  RepeatFresh(state, SiliconRequest(), 0, &cached);
}
BENCHMARK(BM_Zyt_Mode0_Si400_Cached);

void BM_Zyt_Mode3_Si400_Scan_Cached(benchmark::State& state) {
  CachedStats cached;
  ScanAfter(state, SiliconRequest(), &cached);
}
BENCHMARK(BM_Zyt_Mode3_Si400_Scan_Cached);

void BM_Zyt_Mode5_Si400_Cached(benchmark::State& state) {
  CachedStats cached;
  Mode5After(state, SiliconRequest(), 0, &cached);
}
BENCHMARK(BM_Zyt_Mode5_Si400_Cached);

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

std::string BesideProgram(const char* name);

// A mode-0 request while atom.zyt is dated an hour ahead (an archive
// unpacked from a machine whose clock runs ahead): its times never lie 2 s
// back, so the file settles only by the library's own observation of it.
// The first 2.2 s after the change (the index built again at every request)
// and the time after are timed apart; the file's times are put back after.
void BM_Zyt_Mode0_Si400_AtomDatedAhead(benchmark::State& state) {
  const std::string path = BesideProgram("atom.zyt");
  struct stat before;
  if (stat(path.c_str(), &before) != 0)
    return void(state.SkipWithError("atom.zyt not found beside the program"));
  const struct timespec ahead[2] = {{before.st_atim.tv_sec + 3600, 0}, {before.st_mtim.tv_sec + 3600, 0}};
  utimensat(AT_FDCWD, path.c_str(), ahead, 0);
  const Request fresh = SiliconRequest();
  Request r = fresh;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point changed = Clock::now();
  double provisional = 0, settled = 0;
  long long nProvisional = 0, nSettled = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    r = fresh;
    r.call();
    benchmark::DoNotOptimize(r.xrh[0]);
    const Clock::time_point t1 = Clock::now();
    const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
    state.SetIterationTime(us * 1e-6);
    if (t0 - changed < std::chrono::milliseconds(2200)) {
      provisional += us;
      ++nProvisional;
    } else {
      settled += us;
      ++nSettled;
    }
  }
  const struct timespec back[2] = {before.st_atim, before.st_mtim};
  utimensat(AT_FDCWD, path.c_str(), back, 0);
  state.counters["first_2s_us"] = nProvisional ? provisional / static_cast<double>(nProvisional) : 0;
  state.counters["after_us"] = nSettled ? settled / static_cast<double>(nSettled) : 0;
  Failed(state, r);
}
BENCHMARK(BM_Zyt_Mode0_Si400_AtomDatedAhead)->UseManualTime()->MinTime(3.0);

// ---------------------------------------------------------------- system floor

// What the file system asks of every request, whatever the library does:
// the existence check of the error file before each request, and one open,
// read and close of a database file, as reading an entry not kept asks.
// The stat cases call the C library's stat, not this program's.
void BM_System_StatMissingFile(benchmark::State& state) {
  const stat_memo::StatFunction real = stat_memo::RealStat();
  struct stat st;
  for (auto _ : state)
    benchmark::DoNotOptimize(real("Zyt_DLL.err.absent", &st));
}
BENCHMARK(BM_System_StatMissingFile);

// The identity check a request makes of each database file it reads: one
// stat of a file that is there.
void BM_System_StatDatabaseFile(benchmark::State& state) {
  const stat_memo::StatFunction real = stat_memo::RealStat();
  const std::string path = BesideProgram("atom.zyt");
  struct stat st;
  for (auto _ : state)
    benchmark::DoNotOptimize(real(path.c_str(), &st));
}
BENCHMARK(BM_System_StatDatabaseFile);

// What a cached case pays instead of a stat call: the memo's answer for
// the last of the four paths a mode-0 request names.
void BM_System_StatFromMemo(benchmark::State& state) {
  CachedStats cached;
  const std::string paths[] = {"Zyt_DLL.err.absent", BesideProgram("coord.zyt"), BesideProgram("atom.zyt"),
                               BesideProgram("wave.zyt")};
  struct stat st;
  for (const std::string& path : paths)
    stat(path.c_str(), &st);
  cached.Freeze();
  for (auto _ : state)
    benchmark::DoNotOptimize(stat(paths[3].c_str(), &st));
  cached.Report(state);
}
BENCHMARK(BM_System_StatFromMemo);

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

// Keeps the time per iteration of every case and prints, after the console
// output, our time over xraylib's for the cases that have a reference. With
// --benchmark_repetitions the median of the repetitions is taken.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if ((r.run_type != Run::RT_Iteration && !median) || r.error_occurred || r.iterations == 0)
        continue;
      Case& c = cases_[r.run_name.str()];
      c.ns = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
      auto calls = r.counters.find("stat_calls");
      if (calls != r.counters.end())
        c.statCalls = calls->second.value;
    }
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
        {"mode 0, computation alone", "BM_Zyt_Mode0_Si400_Cached", "BM_Xraylib_Si400", 3},
        {"mode 3, computation alone", "BM_Zyt_Mode3_Si400_Scan_Cached", "BM_Xraylib_Si400_Scan", 2},
        {"mode 5, computation alone", "BM_Zyt_Mode5_Si400_Cached", "BM_Xraylib_Si400", 0.7},
    };
    std::printf("\n%-48s %12s %12s %8s %8s\n", "case", "zyt ns", "xraylib ns", "ratio", "target");
    bool missed = false;
    for (const Pair& p : pairs) {
      const Case *a = Find(p.ours), *b = Find(p.ref);
      if (!a || !b)
        continue;
      const double ratio = a->ns / b->ns;
      char target[16] = "-";
      if (p.target > 0) {
        std::snprintf(target, sizeof target, "<= %g", p.target);
        missed = missed || ratio > p.target;
      }
      char label[64];
      if (a->statCalls > 0)
        std::snprintf(label, sizeof label, "%s (%g stat call%s cached)", p.label, a->statCalls,
                      a->statCalls == 1 ? "" : "s");
      else
        std::snprintf(label, sizeof label, "%s", p.label);
      std::printf("%-48s %12.0f %12.0f %8.2f %8s\n", label, a->ns, b->ns, ratio, target);
    }
    for (const char* name : {"BM_System_StatMissingFile", "BM_System_StatDatabaseFile", "BM_System_StatFromMemo",
                             "BM_System_OpenReadClose", "BM_Zyt_Mode0_KTP200", "BM_Zyt_Mode3_KTP200_Scan",
                             "BM_ZytList_Coord/0", "BM_ZytList_Coord/1", "BM_ZytList_Coord/2", "BM_ZytList_Coord/3"}) {
      if (const Case* a = Find(name))
        std::printf("%-48s %12.0f %12s %8s %8s\n", name + 3, a->ns, "-", "-", "-");
    }
    // The floor: each request's stat calls (the error file, which is
    // absent, then the database files), costed with the stat cases timed
    // alone, next to what they add to the request (whole less cached).
    const Case *missing = Find("BM_System_StatMissingFile"), *present = Find("BM_System_StatDatabaseFile");
    if (missing && present) {
      struct Mode {
        const char *label, *whole, *alone;
      };
      const Mode modes[] = {
          {"mode 0, Si 400, Cu-Ka1", "BM_Zyt_Mode0_Si400", "BM_Zyt_Mode0_Si400_Cached"},
          {"mode 3, Si 400, energy scan", "BM_Zyt_Mode3_Si400_Scan", "BM_Zyt_Mode3_Si400_Scan_Cached"},
          {"mode 5, Si 400", "BM_Zyt_Mode5_Si400", "BM_Zyt_Mode5_Si400_Cached"},
      };
      bool header = false;
      for (const auto& [label, whole, alone] : modes) {
        const Case *w = Find(whole), *a = Find(alone);
        if (!w || !a || a->statCalls < 1)
          continue;
        if (!header)
          std::printf("\n%-48s %6s %14s %14s\n", "stat calls per request", "calls", "timed alone ns", "in request ns");
        header = true;
        const double floor = missing->ns + (a->statCalls - 1) * present->ns;
        std::printf("%-48s %6g %14.0f %14.0f\n", label, a->statCalls, floor, w->ns - a->ns);
      }
    }
    if (missed)
      std::printf("(a ratio above its target)\n");
    std::fflush(stdout);
  }

 private:
  struct Case {
    double ns = 0, statCalls = 0;
  };
  const Case* Find(const std::string& name) const {
    auto it = cases_.find(name);
    return it == cases_.end() ? nullptr : &it->second;
  }
  std::map<std::string, Case> cases_;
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
