// Large figures build their design rows on several threads. Every point's arithmetic is the
// same as on one thread, so a fit must come out bit for bit the same with any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "figure_factory.h"
#include "kelmo_implicit_base.h"
#include "open_figure.h"

namespace {

// n noisy points of a figure given by a point generator from two uniform numbers.
template <class Surface>
Mat noisy_points(int n, int dim, Surface surface) {
    std::mt19937_64 generator(11);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.001);
    Mat points(static_cast<linalg::Index>(n), static_cast<linalg::Index>(dim));
    for (int i = 1; i <= n; ++i) {
        double p[3];
        surface(uniform(generator), uniform(generator), p);
        for (int k = 0; k < dim; ++k) points(i, k + 1) = p[k] + noise(generator);
    }
    return points;
}

bool same_bits(const linalg::MatVecBase& x, const linalg::MatVecBase& y) {
    return x.size() == y.size() &&
           (x.size() == 0 || std::memcmp(x.begin(), y.begin(), x.size() * sizeof(Float)) == 0);
}


// Solves `keyword` on the points from `start` with the given thread count.
std::unique_ptr<kelmo_base> solve(const std::string& keyword, const Mat& points, const Vec& constants,
                                  Vec& start, int threads) {
    set_kelmo_threads(threads);
    std::unique_ptr<kelmo_base> figure = create_figure(keyword, points, nullptr, constants, start);
    figure->solve();
    set_kelmo_threads(0);
    return figure;
}

TEST(ParallelDesignRows, SameResultsToTheLastBitAsOneThread) {
    constexpr double pi = 3.14159265358979323846;
    struct Case {
        const char* keyword;
        int n;
        int dim;
        void (*surface)(double, double, double*);
    };
    const Case cases[] = {
        // More points than one block of gathered linearisations.
        {"sphere", 70000, 3,
         [](double s, double t, double* p) {
             const double z = 2 * s - 1, r = std::sqrt(1 - z * z);
             p[0] = 10 + 2.5 * r * std::cos(2 * pi * t);
             p[1] = -4 + 2.5 * r * std::sin(2 * pi * t);
             p[2] = 3 + 2.5 * z;
         }},
        {"plane", 25000, 3,
         [](double s, double t, double* p) {
             p[0] = 10 * s;
             p[1] = 10 * t;
             p[2] = 1 + 0.2 * p[0] - 0.1 * p[1];
         }},
        {"circle_2d", 25000, 2,
         [](double s, double, double* p) {
             p[0] = 5 + 3 * std::cos(2 * pi * s);
             p[1] = 1 + 3 * std::sin(2 * pi * s);
         }},
        // An angle parameter: the rotation columns of every point.
        {"line_2d", 25000, 2,
         [](double s, double, double* p) {
             p[0] = 20 * s;
             p[1] = 3 + 0.5 * p[0];
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        Mat points = noisy_points(c.n, c.dim, c.surface);
        Vec constants, none;
        // A first fit gives a fixed start, so that both fits below begin alike.
        Vec start = solve(c.keyword, points, constants, none, 1)->get_solution();
        const auto one = solve(c.keyword, points, constants, start, 1);
        const auto four = solve(c.keyword, points, constants, start, 4);
        EXPECT_EQ(one->iteration_count(), four->iteration_count());
        EXPECT_TRUE(same_bits(one->get_solution(), four->get_solution()));
        EXPECT_TRUE(same_bits(one->parameter_covariance(), four->parameter_covariance()));
        EXPECT_TRUE(same_bits(state_of(*one, &fit_state::A), state_of(*four, &fit_state::A)));
        EXPECT_TRUE(same_bits(state_of(*one, &fit_state::v), state_of(*four, &fit_state::v)));
        const Float apo_one = one->get_apo(), apo_four = four->get_apo();
        EXPECT_EQ(std::memcmp(&apo_one, &apo_four, sizeof(Float)), 0);
        // The family's matrices keep the last point's blocks in both.
        const auto& f1 = dynamic_cast<const kelmo_implicit_base&>(*one);
        const auto& f4 = dynamic_cast<const kelmo_implicit_base&>(*four);
        EXPECT_TRUE(same_bits(state_of(f1, &open_base::work3), state_of(f4, &open_base::work3)));
        EXPECT_TRUE(same_bits(state_of(f1, &open_base::work4), state_of(f4, &open_base::work4)));
        EXPECT_TRUE(same_bits(state_of(f1, &open_base::work5), state_of(f4, &open_base::work5)));
        EXPECT_TRUE(same_bits(f1.condition_dx, f4.condition_dx));
        EXPECT_TRUE(same_bits(f1.condition_dp, f4.condition_dp));
    }
}

}  // namespace
