// Seeded noisy elliptic cylinders that are hard to fit: flat sections (A/B up to
// 5), one-sided ones, short ones whose circular start lies along a semi-axis, more than 100
// points, far from the origin. With noise of 0.1 to 1 % of B the least-squares figure is
// near the truth, so a fit must end there with sig0apo about the noise.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fit_test_support.h"
#include "random_surfaces.h"
#include "surface_test_data.h"

using namespace random_surfaces;

namespace {

struct noisy_case {
    const char* what;
    std::uint64_t seed;
    double ratio;         // A/B, B = 1
    double arc_degrees;   // 360: whole
    double length_in_a;   // length / A
    int count;
    double noise_share;   // standard deviation / B
    bool far;             // near (1e6, 1e6, 100)
};

elliptic_case noisy_elliptic_cylinder(const noisy_case& c) {
    std::mt19937_64 gen(c.seed);
    const V3 offset = c.far ? V3{1e6, 1e6, 100} : V3{0, 0, 0};
    elliptic_case e{random_frame(gen, offset), c.ratio, 1.0, Mat()};
    std::uniform_real_distribution<double> turn(0.0, c.arc_degrees * M_PI / 180),
        height(-c.length_in_a * e.a / 2, c.length_in_a * e.a / 2);
    std::normal_distribution<double> noise(0.0, c.noise_share * e.b);
    e.points.reset(static_cast<linalg::Index>(c.count), 3);
    for (int k = 1; k <= c.count; ++k) {
        const double t = turn(gen), z = height(gen);
        const V3 p = e.truth.at(e.a * std::cos(t), e.b * std::sin(t), z);
        for (int j = 1; j <= 3; ++j) e.points(k, j) = p[j - 1] + noise(gen);
    }
    return e;
}

}  // namespace

TEST(CylinderEStarts, NoisySetsEndAtTheTrueFigure) {
    const std::vector<noisy_case> cases = {
        // The general foot-point search gives up on these ("nearest point"); the ellipse's
        // own search takes over.
        {"whole, A/B 4.8, far", 12, 4.8, 360, 3, 80, 0.005, true},
        {"one-sided 200 deg, A/B 2.7", 13, 2.7, 200, 2.5, 70, 0.002, false},
        // One-sided and flat: from the spread of the section alone the fit did not converge,
        // ran away to a huge section, or ended on a wrong figure.
        {"one-sided 225 deg, A/B 3.8", 29, 3.8, 225, 2.9, 40, 0.005, false},
        {"one-sided 220 deg, A/B 3.2", 30, 3.2, 220, 5, 57, 0.003, false},
        {"one-sided 225 deg, A/B 2.5", 21, 2.5, 225, 3.5, 50, 0.004, false},
        // Short: the nested circular cylinder lies along the long semi-axis.
        {"short, A/B 2", 15, 2.0, 360, 1.2, 60, 0.002, false},
        // The start comes from a nested fit of 100 of the points.
        {"110 points, A/B 3", 16, 3.0, 300, 3, 110, 0.004, false},
    };
    for (const noisy_case& c : cases) {
        const elliptic_case e = noisy_elliptic_cylinder(c);
        std::unique_ptr<surface_test::fitted> f;
        try {
            f = surface_test::fit("cylinder_e", e.points);
        } catch (const std::exception& error) {
            ADD_FAILURE() << c.what << ": " << error.what();
            continue;
        }
        EXPECT_LT(f->figure->get_apo(), 1.5 * c.noise_share * e.b) << c.what;
        EXPECT_LT(elliptic_error(e, f->figure->get_solution()), 0.05 * e.b) << c.what;
    }
}

TEST(CylinderEStarts, ASectionTheNestedCylinderCannotFitStartsAlongTheLongestSpread) {
    // A/B 2.4, 270 degrees, 5.6 A long, 42 points (a random job of the rate bench): every
    // start of the nested cylinder failed, and so did the job. The optimum is scipy's
    // least_squares from the truth.
    const auto f =
        surface_test::fit("cylinder_e", fit_test::read_job_points("elliptic/ratio_2.4_arc_270_no_cylinder_fit.txt"));
    EXPECT_NEAR(f->figure->get_apo(), 0.0382366, 1e-6);
}
