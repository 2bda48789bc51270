// Triangulation and edge export, as the triangulation command runs them, on
// the scanner's default plane and sphere scans, random planar points and
// terrain. Goal: each scan and 38,841 planar points under 0.5 s, 200,000
// terrain points in a few seconds.
//
// With DELAUNAY_BENCH_POINTS set to a folder, the point sets are also written
// there ("x y z" lines, one file each) for delaunay_qhull.py, which times
// Qhull's 2-D Delaunay triangulation (scipy) on the same points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/DelaunayScenes.h"
#include "unitDelaunay.h"

namespace {

using DelaunayScenes::Points;

void Dump(const char* name, const Points& pts) {
  const char* folder = std::getenv("DELAUNAY_BENCH_POINTS");
  if (folder == nullptr) return;
  const std::string path = std::string(folder) + "/" + name + ".xyz";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return;
  for (const TVec3& p : pts)
    std::fprintf(f, "%.17Lg %.17Lg %.17Lg\n", p[0], p[1], p[2]);
  std::fclose(f);
}

void Run(benchmark::State& state, const char* name, const Points& pts) {
  Dump(name, pts);
  for (auto _ : state) {
    TDelaunay d;
    d.points = pts;
    d.points.resize(pts.size() + 3);
    d.count = static_cast<uint32_t>(pts.size());
    d.Triangulate(nullptr, true, false, 3.0L, 10.0L);
    d.BuildLines();
    benchmark::DoNotOptimize(d.lines.segments.data());
    state.counters["points"] = static_cast<double>(pts.size());
    state.counters["triangles"] = d.triangles.count;
    state.counters["wt"] = d.wt;
    state.counters["wb"] = d.wb;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}

void BM_PlaneScan(benchmark::State& state) {
  static const Points pts = DelaunayScenes::Scan(skPlane);
  Run(state, "plane_scan", pts);
}
BENCHMARK(BM_PlaneScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SphereScan(benchmark::State& state) {
  static const Points pts = DelaunayScenes::Scan(skSphere);
  Run(state, "sphere_scan", pts);
}
BENCHMARK(BM_SphereScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RandomPlanar(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Points pts = DelaunayScenes::RandomInPlane(n, 7, 400, {600000, 5400000, 300});
  Run(state, ("planar_" + std::to_string(n)).c_str(), pts);
}
BENCHMARK(BM_RandomPlanar)->Arg(38841)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Terrain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Points pts = DelaunayScenes::Terrain(n, 20261212, {600000, 5400000, 300});
  Run(state, ("terrain_" + std::to_string(n)).c_str(), pts);
}
BENCHMARK(BM_Terrain)->Arg(1000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
