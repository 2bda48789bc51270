// How often the start values lead a noise-free fit astray, and what the starts cost.
//
// The rate benchmarks fit seeded random noise-free sets once and count, as counters, the
// fits that end in a wrong figure (`wrong`: some parameter off by more than 1e-6) and those
// that end in an error (`failed`). The time benchmarks fit one small set of each figure per
// iteration, and one cylinder of 1e5 points (its start comes from a nested fit of 100 points).
//
// Where the parameters of a right fit are not unique (a set of the fewest points a figure
// needs, plus one; a short arc), `wrong` instead counts the fits whose sig0 is not ~0: the
// noise-free points lie on the figure, so the optimum has sig0 ~ 0. Fits started from
// approximate values far from the points also count as `diverged` when a parameter ends
// non-finite or beyond a millionfold the extent of the points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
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


// ---- Rates judged by sig0 ------------------------------------------------------------------

struct fit_result {
    bool solved = false;
    Vec x;
    double sig0 = 0;
};

fit_result fit_from(const std::string& keyword, const Mat& points, const Vec& constants, const Vec& approx) {
    fit_result r;
    std::unique_ptr<kelmo_base> f = create_figure(keyword, points, nullptr, constants, approx);
    try {
        f->solve();
        r.x = f->get_solution();
        r.sig0 = f->get_apo();
        r.solved = true;
    } catch (const ke_exception&) {
    } catch (const linalg::Exception::matvec&) {
        // A matrix error that escaped the figure is a failed fit too, not the end of the run.
    }
    return r;
}

Vec values_of(const std::vector<double>& list) {
    Vec v(static_cast<linalg::Index>(list.size()));
    for (std::size_t k = 0; k < list.size(); ++k) v(static_cast<linalg::Index>(k + 1)) = list[k];
    return v;
}

// The diagonal of the points' bounding box.
double extent_of(const Mat& points) {
    double sum = 0;
    for (linalg::Index j = 1; j <= points.cols(); ++j) {
        double lo = points(1, j), hi = points(1, j);
        for (linalg::Index k = 2; k <= points.rows(); ++k) {
            lo = std::min(lo, points(k, j));
            hi = std::max(hi, points(k, j));
        }
        sum += (hi - lo) * (hi - lo);
    }
    return std::sqrt(sum);
}

Mat first_rows(const Mat& points, int count) {
    const auto rows = static_cast<linalg::Index>(count);
    Mat m(rows, points.cols());
    for (linalg::Index k = 1; k <= rows; ++k)
        for (linalg::Index j = 1; j <= points.cols(); ++j) m(k, j) = points(k, j);
    return m;
}

struct sig0_tally {
    int wrong = 0, failed = 0, diverged = 0, fits = 0;
    // `size`: the figure's size (a radius); sig0 up to 1e-6 of it counts as 0.
    void add(const fit_result& r, double size, double extent) {
        ++fits;
        if (!r.solved) {
            ++failed;
            return;
        }
        for (linalg::Index k = 1; k <= r.x.dim(); ++k)
            if (!(std::fabs(r.x(k)) <= 1e6 * extent)) {
                ++diverged;
                return;
            }
        if (!(r.sig0 <= 1e-6 * size)) ++wrong;
    }
    void report(benchmark::State& state, bool with_diverged) const {
        state.counters["wrong"] = wrong;
        state.counters["failed"] = failed;
        if (with_diverged) state.counters["diverged"] = diverged;
        state.counters["fits"] = fits;
    }
};

constexpr int sets = 40;

// A noise-free set of the keyword, at least 40 points; `size` its radius.
struct surface_set {
    Mat points;
    double size;
    std::vector<double> constants;
};

surface_set surface_of(const std::string& keyword, std::uint64_t seed) {
    if (keyword == "cylinder" || keyword == "cylinder_radius")
        return {random_cylinder(seed, 1.0, 2.0, 40).points, 1.0,
                keyword == "cylinder" ? std::vector<double>{} : std::vector<double>{1.0}};
    if (keyword == "cone" || keyword == "cone_angle")
        return {random_cone(seed, 0.6, 1.0, 2.0, 40).points, 1.0,
                keyword == "cone" ? std::vector<double>{} : std::vector<double>{0.6}};
    if (keyword == "cylinder_e") return {random_elliptic_cylinder(seed).points, 1.0, {}};
    return {random_ring_torus(seed, 1.0, 3.0, 360, 40).points, 1.0, {}};
}

// The fewest points of the figure: its unknowns less its constraint rows.
int minimum_points(const std::string& keyword, const surface_set& set) {
    const Vec constants = values_of(set.constants), no_approx;
    const std::unique_ptr<kelmo_base> f = create_figure(keyword, set.points, nullptr, constants, no_approx);
    return f->point_count() - f->redundancy();
}

// Sets of the fewest points the keyword needs, plus one.
void BM_MinimumPlusOneFits(benchmark::State& state, const std::string& keyword) {
    const int count = minimum_points(keyword, surface_of(keyword, 1)) + 1;
    sig0_tally t;
    for (auto _ : state) {
        t = sig0_tally();
        for (int s = 1; s <= sets; ++s) {
            const surface_set set = surface_of(keyword, static_cast<std::uint64_t>(s));
            const Mat points = first_rows(set.points, count);
            t.add(fit_from(keyword, points, values_of(set.constants), Vec()), set.size, extent_of(points));
        }
    }
    t.report(state, false);
    state.counters["points"] = count;
}

// Arcs of range(0) to range(1) degrees, radius 1 to 10, 101 to 300 points: of a circle in
// space, or a strip of a cylinder as long as its radius. A short arc can end on a small
// circle or on a straight one.
void BM_ArcFits(benchmark::State& state, const std::string& keyword) {
    std::uniform_real_distribution<double> arc(static_cast<double>(state.range(0)), static_cast<double>(state.range(1))),
        radius(1.0, 10.0);
    std::uniform_int_distribution<int> count(101, 300);
    sig0_tally t;
    for (auto _ : state) {
        t = sig0_tally();
        for (int s = 1; s <= sets; ++s) {
            std::mt19937_64 gen(static_cast<std::uint64_t>(1000 + s));
            const double r = radius(gen), deg = arc(gen);
            const int n = count(gen);
            const Mat points = keyword == "circle_3d"
                                   ? random_circle_arc(static_cast<std::uint64_t>(s), r, deg, n).points
                                   : random_cylinder_strip(static_cast<std::uint64_t>(s), r, deg, r, n).points;
            t.add(fit_from(keyword, points, Vec(), Vec()), r, extent_of(points));
        }
    }
    t.report(state, false);
}

// Approximate values whose position lies 10 to 1000 times the extent of the points away in a
// random direction, the axis turned at random, the shape the true one.
Vec far_start(std::mt19937_64& gen, const std::vector<double>& shape, const Mat& points, int angles) {
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> decades(1.0, 3.0), turn(-M_PI / 2, M_PI / 2);
    const double away = std::pow(10.0, decades(gen)) * extent_of(points);
    V3 dir = unit({normal(gen), normal(gen), normal(gen)});
    std::vector<double> values = shape;
    for (int j = 1; j <= 3; ++j) {
        double mean = 0;
        for (linalg::Index k = 1; k <= points.rows(); ++k) mean += points(k, j);
        values.push_back(mean / static_cast<double>(points.rows()) + away * dir[j - 1]);
    }
    for (int k = 0; k < angles; ++k) values.push_back(turn(gen));
    return values_of(values);
}

void BM_FarStartFits(benchmark::State& state, const std::string& keyword) {
    sig0_tally t;
    for (auto _ : state) {
        t = sig0_tally();
        for (int s = 1; s <= sets; ++s) {
            const auto seed = static_cast<std::uint64_t>(s);
            std::mt19937_64 gen(5000 + seed);
            Mat points;
            Vec approx;
            if (keyword == "cone") {
                points = random_cone(seed, 0.6, 1.0, 3.0, 60).points;
                approx = far_start(gen, {0.6, 1.0}, points, 2);
            } else if (keyword == "cylinder_e") {
                const elliptic_case c = random_elliptic_cylinder(seed);
                points = c.points;
                approx = far_start(gen, {c.a, c.b}, points, 3);
            } else {
                points = random_ring_torus(seed, 1.0, 3.0, 360, 80).points;
                approx = far_start(gen, {1.0, 3.0}, points, 2);
            }
            t.add(fit_from(keyword, points, Vec(), approx), 1.0, extent_of(points));
        }
    }
    t.report(state, true);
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
BENCHMARK_CAPTURE(BM_MinimumPlusOneFits, cylinder, std::string("cylinder"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MinimumPlusOneFits, cylinder_radius, std::string("cylinder_radius"))
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MinimumPlusOneFits, cylinder_e, std::string("cylinder_e"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MinimumPlusOneFits, cone, std::string("cone"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MinimumPlusOneFits, cone_angle, std::string("cone_angle"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MinimumPlusOneFits, torus, std::string("torus"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArcFits, circle_3d, std::string("circle_3d"))
    ->ArgNames({"from_deg", "to_deg"})->Args({10, 20})->Args({20, 40})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArcFits, cylinder, std::string("cylinder"))
    ->ArgNames({"from_deg", "to_deg"})->Args({10, 20})->Args({20, 40})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FarStartFits, cone, std::string("cone"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FarStartFits, cylinder_e, std::string("cylinder_e"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FarStartFits, torus, std::string("torus"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
