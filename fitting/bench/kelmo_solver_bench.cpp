// Speed and memory of the solver without covariance (O(n u^2) per iteration, O(n u) memory),
// of the weights from a band covariance (band route against the full reference route) and
// of the job-file reader.
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>

#include "../tests/test_figures.h"
#include "bench_support.h"
#include "job_file.h"
#include "kelmo_weights.h"

namespace {

using bench_support::peak_rss_mb;

Mat random_points(int n) {
    std::mt19937 gen(1);
    std::normal_distribution<double> noise(0.0, 0.01);
    Mat P(static_cast<linalg::Index>(n), 3);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= 3; ++j) P(i, j) = j + noise(gen);
    return P;
}

// A full solve of the shift-only test figure from given approximate values: 7 iterations, each with foot points, design
// matrix, normal equations and statistics over all n points. Without covariance P has band
// width 0, so nothing of size n x n exists.
void BM_SolveWithoutCovariance(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Mat points = random_points(n);
    Vec constants;
    Vec approx(3);  // a start about 10 away: 7 iterations to converge
    approx(1) = 10, approx(2) = 10, approx(3) = 10;
    for (auto _ : state) {
        shift_figure f(points, constants, approx);
        f.solve();
        benchmark::DoNotOptimize(f.x(1));
        state.counters["iterations"] = f.iterations;
    }
    state.counters["points"] = n;
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_SolveWithoutCovariance)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BandMat random_band(int N, int bw) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> off(-1.0, 1.0);
    BandMat S;
    S.reset(static_cast<linalg::Index>(N), static_cast<linalg::Index>(bw));
    S.set_zero();
    for (int i = 1; i <= N; ++i)
        for (int k = i + 1; k <= std::min(N, i + bw); ++k) S(i, k) = off(gen);
    for (int i = 1; i <= N; ++i) S(i, i) = 2.0 * bw + 1.0;
    return S;
}

// The covariance of the arguments (N, band width) and the weights it gives, one band wider.
struct weights_case {
    BandMat S, P;
    explicit weights_case(const benchmark::State& state) {
        const int N = static_cast<int>(state.range(0)), bw = static_cast<int>(state.range(1));
        S = random_band(N, bw);
        P.reset(static_cast<linalg::Index>(N), static_cast<linalg::Index>(bw + 1));
    }
};

void BM_WeightsBandRoute(benchmark::State& state) {
    weights_case c(state);
    for (auto _ : state) {
        c.P.set_zero();
        benchmark::DoNotOptimize(band_inverse_weights(c.S, c.P));
    }
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_WeightsBandRoute)->Args({3000, 2})->Args({30000, 0})->Args({30000, 2})->Args({30000, 8})->Unit(benchmark::kMillisecond);

// The reference route: full N x N pseudo-inverse, O(N^3).
void BM_WeightsFullRoute(benchmark::State& state) {
    weights_case c(state);
    for (auto _ : state) {
        c.P.set_zero();
        full_inverse_weights(c.S, c.P);
    }
}
BENCHMARK(BM_WeightsFullRoute)->Args({300, 2})->Args({600, 2})->Unit(benchmark::kMillisecond);

void BM_ReadJob(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::ostringstream text;
    text << "sphere\n";
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
    for (int i = 0; i < n; ++i)
        text << coordinate(gen) << ' ' << coordinate(gen) << ' ' << coordinate(gen) << "\r\n";
    const std::string job = text.str();
    for (auto _ : state) {
        job_reader in(job);
        std::string keyword;
        in.read_token(keyword);
        Mat points;
        BandMat covariance;
        Vec constants, approx;
        read_figure_block(points, covariance, constants, approx, in, 3);
        benchmark::DoNotOptimize(points(1, 1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(job.size()));
}
BENCHMARK(BM_ReadJob)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
