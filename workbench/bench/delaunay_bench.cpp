// Triangulation of random terrain: every insertion tests the circle of every
// triangle of the mesh, so the time grows with the square of the points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "unitDelaunay.h"

namespace {

APoints Terrain(int n) {
  uint32_t s = 20261212;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return static_cast<long double>(s) / 4294967296.0L;
  };
  APoints pts;
  const long double side = 2 * std::sqrt(static_cast<long double>(n));  // about 4 m2 per point
  for (int i = 0; i < n; ++i) {
    const long double x = side * next(), y = side * next();
    pts.push_back({600000 + x, 5400000 + y, 300 + 4 * std::sin(x / 25) * std::cos(y / 30) + 0.1L * next()});
  }
  pts.resize(pts.size() + 3);
  return pts;
}

void BM_TriangulateTerrain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const APoints pts = Terrain(n);
  for (auto _ : state) {
    TDelaunay d;
    d.points = pts;
    d.count = static_cast<uint32_t>(n);
    d.Triangulate(nullptr, true, false, 3.0L, 10.0L);
    d.BuildLines();
    benchmark::DoNotOptimize(d.lines.segments.data());
    state.counters["triangles"] = d.triangles.count;
    state.counters["segments"] = static_cast<double>(d.lines.segments.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TriangulateTerrain)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
