// Rocking curves of 10,001 points, Si 111 at 8.048 keV, beside python3-xrt's
// get_amplitude on the same curve (which gives sigma and pi in one call;
// ours compute one polarisation, as a curve is drawn). xrt's time is measured
// by its own Python once and reported as the manual time of its cases.
//
// The heap: a curve's three fresh arrays (240 KB) are freed at the top of
// glibc's heap, which returns them to the kernel while its trim threshold is
// the initial 128 KB, so that every curve pays some 90 us of page faults
// afresh. glibc raises the threshold once a block above 128 KB has been
// freed, as in xrt's Python (numpy's arrays of complex numbers) and in our
// server (the JSON of a long curve); the program frees one before it
// starts, unless ZYT_BENCH_COLD_HEAP is set, to measure the first state.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rocking_curve.h"

namespace {

constexpr int kPoints = 10001;

zytcli::Curve Run(std::optional<double> t, zytcli::Dispersion disp) {
  using namespace zytcli;
  ReflexChi r{-1.5169e-5, 3.513e-7, 8.25e-6, 0.7331, 2.6e-7, 0.7331, 0, 0};
  CrystalCut cut;
  cut.wave = 1.5405591;
  cut.energy_kev = 8.048;
  cut.d = 3.1354576;
  cut.thickness_um = t;
  const auto chi = ChiFromLibrary(r, *BraggAngle(cut.wave, cut.d));
  ScanSpec s;
  s.from = -60;
  s.to = 120;
  s.points = kPoints;
  s.dispersion = disp;
  return ComputeCurve(chi, cut, s);
}

void BM_Zyt(benchmark::State& state, std::optional<double> t, zytcli::Dispersion disp) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Run(t, disp).figures.peak_reflectivity);
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// xrt's seconds per curve, thick and plate, from one run of its Python.
const std::map<std::string, double>& XrtTimes() {
  static const std::map<std::string, double> times = [] {
    std::map<std::string, double> m;
    const std::string cmd = std::string(ZYT_PYTHON_EXE) + " " + ZYT_SOURCE_DIR "/tests/support/xrt_curves.py time " +
                            std::to_string(kPoints);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    char label[32];
    double sec;
    while (pipe && std::fscanf(pipe.get(), "%31s %lf", label, &sec) == 2)
      m[label] = sec;
    return m;
  }();
  return times;
}

void BM_Xrt(benchmark::State& state, const char* which) {
  const auto& times = XrtTimes();
  const auto it = times.find(which);
  if (it == times.end()) {
    state.SkipWithError("python3-xrt did not run");
    return;
  }
  for (auto _ : state)
    state.SetIterationTime(it->second);
  state.SetItemsProcessed(state.iterations() * kPoints);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Zyt, thick_bragg, std::nullopt, zytcli::Dispersion::first_order);
BENCHMARK_CAPTURE(BM_Xrt, thick_bragg, "thick")->UseManualTime();
BENCHMARK_CAPTURE(BM_Zyt, plate_10um, 10.0, zytcli::Dispersion::first_order);
BENCHMARK_CAPTURE(BM_Xrt, plate_10um, "plate")->UseManualTime();
// The quartic, which grazing cuts take: no xrt counterpart.
BENCHMARK_CAPTURE(BM_Zyt, thick_bragg_exact, std::nullopt, zytcli::Dispersion::exact);
BENCHMARK_CAPTURE(BM_Zyt, plate_10um_exact, 10.0, zytcli::Dispersion::exact);

int main(int argc, char** argv) {
  if (!std::getenv("ZYT_BENCH_COLD_HEAP")) {
    std::vector<double> block(1 << 18);
    benchmark::DoNotOptimize(block.data());
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
