// Tori whose nested-circle start leads the fit astray: fat tubes, whole and partial, and
// near-horn ones. Noise-free sets must give the true torus; noisy ones a fit no worse than
// the one started at the truth. Also the start values themselves: the algebraic circle, the
// bend of a short piece of tube and the scan of axis directions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "algebraic_circle.h"
#include "figure_factory.h"
#include "fit_test_support.h"
#include "kelmo_parametric_base.h"
#include "random_surfaces.h"
#include "torus_start.h"

namespace {

namespace rs = random_surfaces;

struct torus_case {
    rs::frame truth;
    double r1, r2;
    Mat points;
};

// count points of the torus of ring radius 4 and tube radius 4 * ratio, ring angles in
// [0, ring_deg), tube angles over tube_deg from a random one; Gaussian noise of noise * r1.
torus_case random_torus(std::uint64_t seed, double ratio, double ring_deg, double tube_deg,
                        int count, double noise, const rs::V3& offset) {
    std::mt19937_64 gen(seed);
    torus_case c{rs::random_frame(gen, offset), 4 * ratio, 4.0, Mat(static_cast<linalg::Index>(count), 3)};
    std::uniform_real_distribution<double> ring(0, ring_deg * M_PI / 180), tube(0, tube_deg * M_PI / 180),
        turn(0, 2 * M_PI);
    std::normal_distribution<double> normal(0, noise * c.r1);
    const double tube0 = turn(gen);
    for (int k = 1; k <= count; ++k) {
        const double u = ring(gen), v = tube0 + tube(gen);
        const double across = c.r2 + c.r1 * std::cos(v);
        const rs::V3 p = c.truth.at(across * std::cos(u), across * std::sin(u), c.r1 * std::sin(v));
        for (int j = 1; j <= 3; ++j) c.points(k, j) = p[j - 1] + normal(gen);
    }
    return c;
}

// The largest of the radius errors, the centre's distance and the axis angle of a fitted
// (R1, R2, X0, Y0, Z0, omega, fi).
double torus_error(const torus_case& c, const Vec& x) {
    double e = std::max(std::fabs(std::fabs(x(1)) - c.r1), std::fabs(std::fabs(x(2)) - c.r2));
    for (int j = 0; j < 3; ++j) e = std::max(e, std::fabs(x(3 + j) - c.truth.origin[j]));
    return std::max(e, rs::line_angle(rs::axis_of(x(6), x(7)), c.truth.d));
}

// The solved torus, started from `approx` when given; null when the fit fails.
std::unique_ptr<kelmo_base> fit_torus(const Mat& points, const Vec& approx = Vec()) {
    Vec no_constants;
    auto f = create_figure("torus", points, nullptr, no_constants, approx);
    try {
        f->solve();
    } catch (const ke_exception& e) {
        ADD_FAILURE() << e.where << ": " << e.description;
        return nullptr;
    }
    return f;
}

// The truth as approximate values.
Vec true_parameters(const torus_case& c) {
    Vec x(7);
    x(1) = c.r1;
    x(2) = c.r2;
    for (int j = 0; j < 3; ++j) x(3 + j) = c.truth.origin[j];
    const Float d[3] = {c.truth.d[0], c.truth.d[1], c.truth.d[2]};
    Float omega = 0, fi = 0;
    direction_to_angles(d, omega, fi);
    x(6) = omega;
    x(7) = fi;
    return x;
}

const rs::V3 at_origin = {0, 0, 0}, far_away = {1e6, 1e6, 100};

// The fit of the set is no worse than the one started at the truth.
void expect_fit_as_good_as_from_truth(const torus_case& c) {
    const auto from_truth = fit_torus(c.points, true_parameters(c));
    const auto f = fit_torus(c.points);
    if (f && from_truth) {
        EXPECT_LE(f->get_apo(), from_truth->get_apo() * (1 + 1e-6));
    }
}

}  // namespace

// Each row is a set the nested-circle start alone fits wrongly or not at all.
TEST(TorusStarts, NoiseFreeFatAndNearHornToriGiveTheTrueTorus) {
    struct Case {
        const char* what;
        double ratio, ring_deg, tube_deg;
        int count;
        std::uint64_t seed;
    } cases[] = {
        {"whole, r/R 0.95", 0.95, 360, 360, 80, 1},
        {"whole, r/R 0.9", 0.9, 360, 360, 80, 5},
        {"a quarter ring of a fat tube", 0.6, 90, 360, 60, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const torus_case c = random_torus(k.seed, k.ratio, k.ring_deg, k.tube_deg, k.count, 0, at_origin);
        const auto f = fit_torus(c.points);
        if (f) {
            EXPECT_LT(torus_error(c, f->get_solution()), 1e-6);
        }
    }
}

TEST(TorusStarts, NoisyFatAndPartialToriReachTheFitStartedAtTheTruth) {
    struct Case {
        const char* what;
        double ratio, ring_deg, tube_deg;
        int count;
        double noise;
        rs::V3 offset;
        std::uint64_t seed;
    } cases[] = {
        {"a fat tube over 70 degrees of ring", 0.5, 70, 300, 88, 0.005, at_origin, 1},
        {"one side of a fat tube", 0.6, 200, 140, 60, 0.005, at_origin, 3},
        {"near horn, partial, far from the origin", 0.9, 240, 240, 70, 0.004, far_away, 2},
        {"half a tube round most of the ring", 0.75, 330, 190, 50, 0.005, at_origin, 2},
        {"100 degrees of ring round part of the tube", 0.5, 100, 230, 50, 0.006, at_origin, 18},
        {"a short fat piece of few points, far from the origin", 0.68, 98, 310, 34, 0.008, far_away, 35},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        expect_fit_as_good_as_from_truth(
            random_torus(k.seed, k.ratio, k.ring_deg, k.tube_deg, k.count, k.noise, k.offset));
    }
}

TEST(TorusStarts, MoreThan100PointsRunTheStartsOnAllPoints) {
    // The first start comes from a subset's fit; the others follow on all 150 points.
    expect_fit_as_good_as_from_truth(random_torus(1, 0.5, 80, 300, 150, 0.005, at_origin));
}

TEST(TorusStarts, PiecesOfRingAndOfTubeReachTheOptimum) {
    // Random jobs of the rate bench where every other start ended 8 to 40 times above the
    // optimum (by scipy's least_squares from the truth); only the scan of axis directions
    // with the ring centre moved to suit each finds the axis.
    struct Case {
        const char* file;
        double optimum;
    };
    for (const Case& k : {Case{"ring_140_tube_234_far.txt", 0.0012237882}, Case{"ring_143_tube_166.txt", 0.0082502237},
                          Case{"ring_118_tube_329.txt", 0.0127250598}}) {
        SCOPED_TRACE(k.file);
        const auto f = fit_torus(fit_test::read_job_points(std::string("tori/") + k.file));
        if (f) {
            EXPECT_NEAR(f->get_apo(), k.optimum, 1e-6 * k.optimum);
        }
    }
}

TEST(TorusStarts, AnOrdinaryTorusKeepsItsFirstFit) {
    // A thin tube with little noise: the first start's fit leaves no doubt and is taken as it
    // is, so such jobs print the fit and the log of that one start alone. With residuals
    // above a hundredth of the points' spread every start runs, and several reach the same
    // torus, some with the normal turned over: the first of them is kept, so the printed torus
    // is still the one that start alone gave.
    struct Case {
        double ratio;
        int points;
        double noise;
        int attempts;
    };
    for (const Case& k : {Case{0.25, 60, 0.003, 1}, Case{0.2, 80, 0.1, 13}}) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "noise " << k.noise << ", seed " << seed);
            const torus_case c = random_torus(seed, k.ratio, 360, 360, k.points, k.noise, at_origin);
            const auto f = fit_torus(c.points);
            if (!f) continue;
            EXPECT_EQ(f->attempt_count(), k.attempts);
            EXPECT_EQ(f->kept_attempt(), 1);
            EXPECT_LT(torus_error(c, f->get_solution()), 0.01 + 2 * k.noise);
        }
    }
}

TEST(TorusStarts, ACovarianceJobOfAFatTorusGetsEveryFootPoint) {
    // With a covariance the general foot-point search runs; on a fat tube, started off the
    // truth, it gives up on some points, and the closed form takes over there.
    struct Case {
        std::uint64_t seed;
        double ratio, ring_deg;
    } cases[] = {{13, 0.95, 360}, {10, 0.8, 180}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << k.seed << ", r/R " << k.ratio << ", ring " << k.ring_deg);
        const torus_case c = random_torus(k.seed, k.ratio, k.ring_deg, 360, 60, 0.004, at_origin);
        BandMat cov;
        cov.reset(180, 0);
        cov.set_zero();
        for (int i = 1; i <= 180; ++i) cov(i, i) = 1e-4;
        Vec no_constants, approx = true_parameters(c);
        approx(2) *= 0.7;
        approx(6) += 0.2;
        auto f = create_figure("torus", c.points, &cov, no_constants, approx);
        try {
            f->solve();
        } catch (const ke_exception& e) {
            ADD_FAILURE() << e.where << ": " << e.description;
            continue;
        }
        EXPECT_LT(torus_error(c, f->get_solution()), 0.05 * c.r1);
    }
}

// ---- start values --------------------------------------------------------------------------

TEST(TorusStartValues, AlgebraicCircleOfArcsAndLines) {
    struct Case {
        const char* what;
        double a, b, radius, arc_deg;
        bool found;
    } cases[] = {
        {"whole circle", 2, -3, 5, 360, true},
        {"an arc of 30 degrees", -1, 4, 2, 30, true},
        {"far from the origin", 1e6, 1e6, 3, 120, true},
        {"a straight line", 0, 0, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Float x[12], y[12];
        for (int i = 0; i < 12; ++i) {
            const double t = k.arc_deg * M_PI / 180 * i / 11;
            x[i] = k.found ? k.a + k.radius * std::cos(t) : i;
            y[i] = k.found ? k.b + k.radius * std::sin(t) : 2.0 * i + 1;
        }
        Float centre[2] = {0, 0}, radius = 0;
        ASSERT_EQ(algebraic_circle(x, y, 12, centre, radius), k.found);
        if (!k.found) continue;
        const Float a = centre[0], b = centre[1];
        const double tol = 1e-9 * std::max(1.0, std::fabs(k.a));
        EXPECT_NEAR(a, k.a, tol);
        EXPECT_NEAR(b, k.b, tol);
        EXPECT_NEAR(radius, k.radius, tol);
    }
}

TEST(TorusStartValues, ABentTubeGivesTheRingCentreOnItsInnerSide) {
    // Exact points of 60 degrees of a ring of radius 4, tube 2; the straight axis is the ring's
    // tangent at the middle of the piece, through the tube centre there.
    torus_case c = random_torus(3, 0.5, 60, 360, 80, 0, at_origin);
    const double mid = M_PI / 6;
    const rs::V3 q = c.truth.at(4 * std::cos(mid), 4 * std::sin(mid), 0);
    const rs::V3 tip = c.truth.at(-std::sin(mid), std::cos(mid), 0);
    const rs::V3 t = rs::unit({tip[0] - c.truth.origin[0], tip[1] - c.truth.origin[1], tip[2] - c.truth.origin[2]});
    const Float qf[3] = {q[0], q[1], q[2]}, tf[3] = {t[0], t[1], t[2]};
    torus_start_values start;
    Float d[3];
    ASSERT_TRUE(torus_from_bent_tube(c.points, 2, qf, tf, start, d));
    // The start is rough (the tube's own width bends the distances too) but on the right side.
    EXPECT_NEAR(start.r2, 4, 2.0);
    EXPECT_LT(rs::line_angle({d[0], d[1], d[2]}, c.truth.d), 0.1);
    const rs::V3 centre = {start.centre[0], start.centre[1], start.centre[2]};
    EXPECT_LT(rs::norm({centre[0] - c.truth.origin[0], centre[1] - c.truth.origin[1],
                        centre[2] - c.truth.origin[2]}),
              2.0);
    // A straight tube shows no bend.
    const rs::cylinder_case straight = rs::random_cylinder(5, 2, 6, 80);
    const Float p0[3] = {straight.truth.origin[0], straight.truth.origin[1], straight.truth.origin[2]};
    const Float d0[3] = {straight.truth.d[0], straight.truth.d[1], straight.truth.d[2]};
    torus_start_values none;
    EXPECT_FALSE(torus_from_bent_tube(straight.points, 2, p0, d0, none, d) && none.r2 < 1e6);
}

TEST(TorusStartValues, AxisScanFindsTheAxisOfHalfATube) {
    // Half of a fat tube round most of the ring: neither the points' spread nor their circle
    // shows the axis, the scan comes within the spacing of its directions.
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        const torus_case c = random_torus(seed, 0.75, 330, 190, 60, 0, at_origin);
        Float centroid[3] = {0, 0, 0};
        for (int k = 1; k <= 60; ++k)
            for (int j = 0; j < 3; ++j) centroid[j] += c.points(k, j + 1) / 60;
        Float d[3];
        const torus_start_values start = torus_by_axis_scan(c.points, centroid, d);
        EXPECT_LT(rs::line_angle({d[0], d[1], d[2]}, c.truth.d), 0.15);
        EXPECT_LT(torus_start_rms(c.points, start, d), 0.2 * c.r1);
    }
}
