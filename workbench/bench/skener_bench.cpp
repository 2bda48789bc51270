// Whole scans with the dialog's set-up: the default grid of 38,841 rays and a
// grid ten times finer on each axis (3.8 million rays). Each ray costs one
// intersection and two or five noise draws of 12 uniform values.
#include <benchmark/benchmark.h>

#include "skener.h"

namespace {

void Scan(benchmark::State& state, double step, int kind) {
  int64_t rays = 0;
  for (auto _ : state) {
    TSkener e(150);
    e.SetScan({10, 0, 0}, {-30, 30, step}, {20, 180, step}, 150, 10);
    e.SetAccuracy(0, 0, 0.003, 0.003, 0.004);
    e.SetAngles(10, 10, 10);
    e.Prepare();
    auto store = kind == 0 ? e.ScanSphere(10) : e.ScanEllipticCone(10, 10);
    benchmark::DoNotOptimize(store->points.data());
    rays += (int64_t{e.zenithCount} + 1) * (e.hzCount + 1);
  }
  state.counters["rays/s"] = benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate);
}

void BM_SphereDialogGrid(benchmark::State& state) { Scan(state, 0.5, 0); }
void BM_SphereFineGrid(benchmark::State& state) { Scan(state, 0.05, 0); }
void BM_EllipticConeDialogGrid(benchmark::State& state) { Scan(state, 0.5, 1); }

BENCHMARK(BM_SphereDialogGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphereFineGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EllipticConeDialogGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
