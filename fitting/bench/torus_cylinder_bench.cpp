// The torus against the cylinder of the same extent and point count: the fit in process
// (figure construction and solve, from no approximate values) of 1e3 to 1e6 noisy points.
// A torus that costs far more than a cylinder of the same size shows in the rows side by
// side. Both figures span 8 units: the cylinder R = 4 and 8 long, the torus ring R2 = 3 with
// tube r1 = 1 (whole ring, and a 90-degree piece); noise 0.5 % of that extent. The points are
// made once per benchmark, outside the timed loop; every iteration fits the same set.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "../tests/random_surfaces.h"
#include "figure_factory.h"

namespace {

using namespace random_surfaces;

constexpr double extent = 8.0;
constexpr double noise = 0.005 * extent;
// The machine is shared: the same few threads for every row (and every build compared).
constexpr int threads = 3;

void add_noise(Mat& points, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> normal(0.0, noise);
    for (linalg::Index k = 1; k <= points.rows(); ++k)
        for (linalg::Index j = 1; j <= 3; ++j) points(k, j) += normal(gen);
}

Mat cylinder_points(int n) {
    Mat points = random_cylinder(21, extent / 2, extent, n).points;
    add_noise(points, 121);
    return points;
}

Mat torus_points(int n, double ring_deg) {
    Mat points = random_ring_torus(22, 1.0, 3.0, ring_deg, n).points;
    add_noise(points, 122);
    return points;
}

void time_fits(benchmark::State& state, const std::string& keyword, const Mat& points) {
    set_kelmo_threads(threads);
    const Vec no_constants, no_approx;
    double sig0 = 0;
    for (auto _ : state) {
        std::unique_ptr<kelmo_base> f = create_figure(keyword, points, nullptr, no_constants, no_approx);
        try {
            f->solve();
            sig0 = f->get_apo();
        } catch (const ke_exception& e) {
            state.SkipWithError((keyword + " failed: " + e.description).c_str());
            break;
        }
        benchmark::DoNotOptimize(f);
    }
    // sig0 near the noise says the fit found the figure, not merely finished.
    state.counters["sig0_per_noise"] = sig0 / noise;
}

void BM_Cylinder(benchmark::State& state) {
    const Mat points = cylinder_points(static_cast<int>(state.range(0)));
    time_fits(state, "cylinder", points);
}

void BM_Torus(benchmark::State& state) {
    const Mat points = torus_points(static_cast<int>(state.range(0)), 360);
    time_fits(state, "torus", points);
}

void BM_TorusQuarterRing(benchmark::State& state) {
    const Mat points = torus_points(static_cast<int>(state.range(0)), 90);
    time_fits(state, "torus", points);
}

}  // namespace

// Registered size by size, so each size's cylinder and tori are neighbouring rows. Few
// iterations of the large sets keep the whole run at a minute or two. Wall time: the design
// rows of large sets run on several threads.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const int n : {1000, 10000, 100000, 1000000}) {
        for (auto* b : {benchmark::RegisterBenchmark("BM_Cylinder", BM_Cylinder),
                        benchmark::RegisterBenchmark("BM_Torus", BM_Torus),
                        benchmark::RegisterBenchmark("BM_TorusQuarterRing", BM_TorusQuarterRing)}) {
            b->ArgName("points")->Arg(n)->UseRealTime()->Unit(benchmark::kMillisecond);
            if (n >= 1000000)
                b->Iterations(1);
            else if (n >= 100000)
                b->Iterations(3);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
