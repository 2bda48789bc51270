// A sphere fitted to n noisy points end to end: the whole kelmo process (reading the job,
// solving, writing the report) against SciPy's least_squares on the same points, with each
// process's peak memory. The job file is written once per point count into a temporary
// folder. Counters: peak_rss_MB of the child process; for SciPy also fit_s, the time of the
// least_squares call alone (without the interpreter's start and the reading of the points).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "bench_support.h"

namespace {

using bench_support::point_job;

// The noisy sphere R = 2.5 about (1000, 2000, 300), noise 1 mm, as a one-block job file.
point_job sphere_job(int n) {
    std::mt19937_64 gen(42);
    std::normal_distribution<double> normal(0.0, 1.0);
    const double centre[3] = {1000.0, 2000.0, 300.0};
    return point_job("sphere", n, [&] {
        const double d[3] = {normal(gen), normal(gen), normal(gen)};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        std::array<double, 3> p;
        for (int k = 0; k < 3; ++k) p[k] = centre[k] + 2.5 * d[k] / len + 0.001 * normal(gen);
        return p;
    });
}

// R is the sixth line of the report that is not empty.
double report_radius(std::istream& report) {
    std::string line;
    for (int k = 0; k < 6 && std::getline(report, line);) k += line.empty() ? 0 : 1;
    return std::atof(line.c_str());
}

void BM_KelmoSphere(benchmark::State& state) {
    bench_support::kelmo_end_to_end(state, sphere_job, report_radius);
}

void BM_ScipySphere(benchmark::State& state) {
    // "R X0 Y0 Z0 fit_seconds sig0apo"
    bench_support::scipy_end_to_end(state, sphere_job, "scipy_fit.py", "sphere", 4);
}

}  // namespace

BENCHMARK(BM_KelmoSphere)->Arg(100000)->Arg(1000000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScipySphere)->Arg(100000)->Arg(1000000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
