// How often the start values lead a noise-free fit astray, and what the starts cost.
//
// The rate benchmarks fit seeded random noise-free sets once and count, as counters, the
// fits that end in a wrong figure (`wrong`: some parameter off by more than 1e-6) and those
// that end in an error (`failed`). The time benchmarks fit one small set of each figure per
// iteration, and one cylinder of 1e5 points (its start comes from a nested fit of 100 points).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/random_surfaces.h"
#include "figure_factory.h"

namespace {

using namespace random_surfaces;

// The solution of `keyword` on the points, or an empty vector when the fit fails.
Vec fit(const std::string& keyword, const Mat& points, std::vector<double> constants = {}) {
    Vec consts(static_cast<linalg::Index>(constants.size())), no_approx;
    for (std::size_t k = 0; k < constants.size(); ++k) consts(static_cast<linalg::Index>(k + 1)) = constants[k];
    std::unique_ptr<kelmo_base> f = create_figure(keyword, points, nullptr, consts, no_approx);
    try {
        f->solve();
        return f->get_solution();
    } catch (const ke_exception&) {
    } catch (const ke_exception_gmv&) {
    }
    return Vec();
}

struct tally {
    int wrong = 0, failed = 0, fits = 0;
    void add(bool ok_fit, double error) {
        ++fits;
        if (!ok_fit)
            ++failed;
        else if (!(error <= 1e-6))
            ++wrong;
    }
    void report(benchmark::State& state) const {
        state.counters["wrong"] = wrong;
        state.counters["failed"] = failed;
        state.counters["fits"] = fits;
    }
};

constexpr int seeds = 20;

// Cylinders of radius 1 and length range(0)/100, 40 points, 20 seeds.
void BM_CylinderWrongFits(benchmark::State& state, const std::string& keyword) {
    const double length = static_cast<double>(state.range(0)) / 100;
    tally t;
    for (auto _ : state) {
        t = tally();
        for (int s = 1; s <= seeds; ++s) {
            cylinder_case c = random_cylinder(static_cast<std::uint64_t>(s), 1.0, length, 40);
            const Vec x = keyword == "cylinder" ? fit(keyword, c.points) : fit(keyword, c.points, {1.0});
            t.add(x.dim() != 0, x.dim() != 0 ? cylinder_error(c, x) : 0);
        }
    }
    t.report(state);
}

// Cones of apex angle range(1) degrees, radius 1 at the middle and length range(0)/100.
void BM_ConeWrongFits(benchmark::State& state) {
    const double length = static_cast<double>(state.range(0)) / 100;
    const double psi = static_cast<double>(state.range(1)) * M_PI / 180;
    tally t;
    for (auto _ : state) {
        t = tally();
        for (int s = 1; s <= seeds; ++s) {
            cone_case c = random_cone(static_cast<std::uint64_t>(s), psi, 1.0, length, 40);
            const Vec x = fit("cone", c.points);
            t.add(x.dim() != 0, x.dim() != 0 ? cone_error(c, x) : 0);
        }
    }
    t.report(state);
}

// 300 elliptic cylinders; range(0) = 1 moves them near (965737, 918636, -874866).
void BM_EllipticCylinderWrongFits(benchmark::State& state) {
    const V3 offset = state.range(0) == 1 ? V3{965737, 918636, -874866} : V3{0, 0, 0};
    tally t;
    for (auto _ : state) {
        t = tally();
        for (int s = 1; s <= 300; ++s) {
            elliptic_case c = random_elliptic_cylinder(static_cast<std::uint64_t>(s), offset);
            const Vec x = fit("cylinder_e", c.points);
            t.add(x.dim() != 0, x.dim() != 0 ? elliptic_error(c, x) : 0);
        }
    }
    t.report(state);
}

// One fit per iteration of a small noise-free set of the keyword.
void BM_SmallFit(benchmark::State& state, const std::string& keyword) {
    Mat points;
    if (keyword == "cylinder")
        points = random_cylinder(7, 1.0, 6.0, 40).points;
    else if (keyword == "cone")
        points = random_cone(7, 0.6, 1.0, 4.0, 40).points;
    else
        points = random_elliptic_cylinder(7).points;
    for (auto _ : state) benchmark::DoNotOptimize(fit(keyword, points));
}

void BM_LargeCylinderFit(benchmark::State& state) {
    Mat points = random_cylinder(11, 2.0, 16.0, static_cast<int>(state.range(0))).points;
    for (auto _ : state) benchmark::DoNotOptimize(fit("cylinder", points));
}

}  // namespace

BENCHMARK_CAPTURE(BM_CylinderWrongFits, cylinder, std::string("cylinder"))
    ->ArgName("length_percent_R")->Arg(100)->Arg(150)->Arg(200)->Arg(245)->Arg(250)->Arg(300)->Arg(600)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CylinderWrongFits, cylinder_radius, std::string("cylinder_radius"))
    ->ArgName("length_percent_R")->Arg(100)->Arg(150)->Arg(200)->Arg(245)->Arg(250)->Arg(300)->Arg(600)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConeWrongFits)
    ->ArgNames({"length_percent_R", "psi_deg"})->Args({100, 30})->Args({150, 30})->Args({200, 30})->Args({250, 60})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EllipticCylinderWrongFits)->ArgName("offset")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SmallFit, cylinder, std::string("cylinder"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SmallFit, cone, std::string("cone"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SmallFit, cylinder_e, std::string("cylinder_e"))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargeCylinderFit)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
