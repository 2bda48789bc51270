// A cylinder fitted to n noisy points end to end: the whole kelmo process (reading the job,
// the nested start on 100 random points, solving, writing the report) against SciPy's
// least_squares on the same points, with each process's peak memory. The job file is
// written once per point count into a temporary folder. Counters: peak_rss_MB of the child
// process; for SciPy also fit_s, the time of the least_squares call alone (without the
// interpreter's start and the reading of the points).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "bench_support.h"

namespace {

using bench_support::point_job;

// The noisy cylinder R = 2 about the axis through (1000, 2000, 300) along (0.3, 0.4, 0.866),
// 8 long, noise 2 mm, as a one-block job file.
point_job cylinder_job(int n) {
    std::mt19937_64 gen(42);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double point[3] = {1000.0, 2000.0, 300.0};
    double d[3] = {0.3, 0.4, 0.866};
    const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& e : d) e /= dl;
    // e1 = d x (1, 0, 0) normalised, e2 = d x e1.
    double e1[3] = {0.0, d[2], -d[1]};
    const double el = std::sqrt(e1[1] * e1[1] + e1[2] * e1[2]);
    for (double& e : e1) e /= el;
    const double e2[3] = {d[1] * e1[2] - d[2] * e1[1], d[2] * e1[0] - d[0] * e1[2], d[0] * e1[1] - d[1] * e1[0]};
    return point_job("cylinder", n, [&] {
        const double t = 2 * M_PI * uniform(gen), s = 8 * uniform(gen) - 4;
        std::array<double, 3> p;
        for (int k = 0; k < 3; ++k)
            p[k] = point[k] + s * d[k] + 2 * (std::cos(t) * e1[k] + std::sin(t) * e2[k]) + 0.002 * normal(gen);
        return p;
    });
}

// R is the first value after the report's note on small numbers.
double report_radius(std::istream& report) {
    std::string line;
    while (std::getline(report, line) && line.find("(Numbers smaller") == std::string::npos) {
    }
    while (std::getline(report, line) && line.empty()) {
    }
    return std::atof(line.c_str());
}

void BM_KelmoCylinder(benchmark::State& state) {
    bench_support::kelmo_end_to_end(state, cylinder_job, report_radius);
}

void BM_ScipyCylinder(benchmark::State& state) {
    // "R X0 Y0 Z0 dx dy dz fit_seconds rms"
    bench_support::scipy_end_to_end(state, cylinder_job, "scipy_surfaces.py", "cylinder", 7);
}

}  // namespace

BENCHMARK(BM_KelmoCylinder)->Arg(100000)->Arg(1000000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScipyCylinder)->Arg(100000)->Arg(1000000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
