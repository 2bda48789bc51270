// Picking and rectangle selection over a million points: each is one pass
// that projects every point and tests it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Platform.h"
#include "PointHolder.h"

namespace {

constexpr int32_t CloudSize = 1000000;

// A cloud of random points in a 100 m cube in front of a perspective camera
// like the view window's (45 degrees, 800 x 600 viewport), every point
// visible.
void MakeCloud(TPHolder& cloud) {
  RandomSeed(RandomStartSeed);
  cloud.SetPointCount(CloudSize);
  for (TPointRec& p : cloud.Points) {
    SetVec(p.Input, 100 * RandomUniform(), 100 * RandomUniform(), 100 * RandomUniform());
    SetVec(p.Display, p.Input[0], -p.Input[1], p.Input[2]);
    SetVec(p.Color, 1, 1, 1);
    p.Visible = true;
  }
  TViewRecord& v = cloud.ViewRecord;
  v = TViewRecord{};
  v.Viewport = {0, 0, 800, 600};
  // Looking from (50, -200, 50) along +y with z up.
  const double mv[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, -50, -50, -200, 1};
  const double f = 1 / std::tan(22.5 * M_PI / 180);
  const double pr[16] = {f * 600 / 800, 0, 0, 0, 0, f, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0};
  for (int k = 0; k < 16; ++k) {
    v.ModelView[static_cast<std::size_t>(k)] = mv[k];
    v.Projection[static_cast<std::size_t>(k)] = pr[k];
  }
}

TPHolder& Cloud() {
  static TPHolder* cloud = [] {
    auto* c = new TPHolder("bench");
    MakeCloud(*c);
    return c;
  }();
  return *cloud;
}

void BM_NearestPoint(benchmark::State& state) {
  TPHolder& cloud = Cloud();
  int32_t found = 0;
  for (auto _ : state) {
    int32_t i = 0;
    if (cloud.NearestPoint(400, 300, i)) ++found;
    benchmark::DoNotOptimize(i);
  }
  state.counters["found"] = found > 0;
}
BENCHMARK(BM_NearestPoint)->Unit(benchmark::kMillisecond);

void BM_SelectInRect(benchmark::State& state) {
  TPHolder& cloud = Cloud();
  for (auto _ : state) {
    cloud.SelectInRect(400, 200, 200, 600, false, true);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SelectInRect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
