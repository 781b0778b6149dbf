// A 2000-point reflectivity curve of a 40-period W/B4C multilayer on Si at
// 8 keV: zyt's Parratt recursion beside python3-xrt's
// Multilayer.get_amplitude on the same stack, angles and refractive
// indices (xrt's own, handed over by bench/xrt_multilayer.py), in one run.
// Both compute s and p. The setup checks that the two curves agree.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "reflectivity.h"

extern char** environ;

namespace {

using namespace zytcli;

// The Python peer, kept running for the whole program: one curve per "run".
struct Peer {
  pid_t pid = -1;
  FILE* to = nullptr;
  FILE* from = nullptr;
  std::string error;
  nlohmann::json setup;

  Peer() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
      error = "pipe";
      return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string py = ZYT_PYTHON, script = ZYT_SOURCE_DIR "/bench/xrt_multilayer.py";
    char* argv[] = {py.data(), script.data(), nullptr};
    const int rc = posix_spawn(&pid, py.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
      close(in[1]);
      close(out[0]);
      pid = -1;
      error = "cannot start " + py;
      return;
    }
    to = fdopen(in[1], "w");
    from = fdopen(out[0], "r");
    std::string line = ReadLine();
    setup = nlohmann::json::parse(line, nullptr, false);
    if (setup.is_discarded() || !setup.contains("media"))
      error = "bench/xrt_multilayer.py gave no curve (is python3-xrt installed?)";
  }
  ~Peer() {
    if (to)
      fclose(to);
    if (from)
      fclose(from);
    if (pid > 0)
      waitpid(pid, nullptr, 0);
  }
  std::string ReadLine() {
    std::string s;
    int c;
    while (from && (c = fgetc(from)) != EOF && c != '\n')
      s += static_cast<char>(c);
    return s;
  }
  double Run() {
    fputs("run\n", to);
    fflush(to);
    return std::atof(ReadLine().c_str());
  }
};

Peer& ThePeer() {
  static Peer peer;
  return peer;
}

struct Stack {
  LayerStack stack;
  std::vector<OpticalConstants> media;
  std::vector<double> theta;
  double k = 0;
};

Stack FromPeer(const nlohmann::json& s) {
  Stack out;
  for (const auto& m : s["media"])
    out.media.push_back({m[0].get<double>(), m[1].get<double>()});
  const double sigma = s["sigma"].get<double>();
  for (int i = 0; i < 40; ++i) {
    out.stack.layers.push_back({0, 12, sigma});
    out.stack.layers.push_back({1, 18, sigma});
  }
  out.stack.substrate = 2;
  out.stack.substrate_roughness = sigma;
  out.theta = s["theta"].get<std::vector<double>>();
  out.k = s["k"].get<double>();  // E / (hbar c) with xrt's constant
  return out;
}

void BM_ZytMultilayer2000(benchmark::State& state) {
  Peer& peer = ThePeer();
  if (!peer.error.empty()) {
    state.SkipWithError(peer.error.c_str());
    return;
  }
  const Stack s = FromPeer(peer.setup);
  // Where both apply the curves agree: the largest difference, relative to
  // the curve's own peak reflectivity.
  const auto curve = AngleCurve(s.stack, s.media, s.k, s.theta);
  const auto rs = peer.setup["rs"].get<std::vector<double>>(), rp = peer.setup["rp"].get<std::vector<double>>();
  double worst = 0;
  for (std::size_t i = 0; i < curve.size(); ++i)
    worst = std::max({worst, std::abs(curve[i].s - rs[i]), std::abs(curve[i].p - rp[i])});
  state.counters["max_diff_to_xrt"] = worst;
  if (worst > 1e-6) {
    state.SkipWithError(("the curve differs from xrt's by " + std::to_string(worst)).c_str());
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(AngleCurve(s.stack, s.media, s.k, s.theta));
}
BENCHMARK(BM_ZytMultilayer2000)->Unit(benchmark::kMillisecond);

void BM_XrtMultilayer2000(benchmark::State& state) {
  Peer& peer = ThePeer();
  if (!peer.error.empty()) {
    state.SkipWithError(peer.error.c_str());
    return;
  }
  for (auto _ : state)
    state.SetIterationTime(peer.Run());
}
BENCHMARK(BM_XrtMultilayer2000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
