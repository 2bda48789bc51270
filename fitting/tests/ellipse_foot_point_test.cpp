// The nearest point of an ellipse against a dense search over the ellipse, on the cases where
// a Newton search goes wrong: points on either axis (inside the evolute there are two nearest
// points), the centre, points far away, points on the ellipse, flat ellipses either way round.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ellipse_foot_point.h"

namespace {

// The distance from (p, q) to the ellipse by sampling its angle densely and then narrowing
// the best sample's neighbourhood.
double brute_force_distance(double A, double B, double p, double q) {
    const auto dist = [&](double t) { return std::hypot(A * std::cos(t) - p, B * std::sin(t) - q); };
    const int samples = 20000;
    const double step = 2 * M_PI / samples;
    double best_t = 0, best = dist(0);
    for (int k = 1; k < samples; ++k)
        if (dist(k * step) < best) best = dist(k * step), best_t = k * step;
    double lo = best_t - step, hi = best_t + step;
    for (int k = 0; k < 200; ++k) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        (dist(m1) < dist(m2) ? hi : lo) = dist(m1) < dist(m2) ? m2 : m1;
    }
    return std::min(best, dist((lo + hi) / 2));
}

struct ellipse_case {
    const char* what;
    double A, B, p, q;
};

}  // namespace

TEST(EllipseNearestPoint, MatchesADenseSearch) {
    const std::vector<ellipse_case> cases = {
        {"general, outside", 3, 2, 4, 1.5},
        {"general, inside", 3, 2, 0.7, -0.4},
        {"third quadrant", 3, 2, -2.5, -2.5},
        {"centre", 3, 2, 0, 0},
        {"centre, A < B", 2, 3, 0, 0},
        {"long axis inside the evolute", 3, 2, 1.2, 0},
        {"long axis beyond the evolute", 3, 2, 1.9, 0},
        {"long axis outside", 3, 2, -7, 0},
        {"short axis inside", 3, 2, 0, 0.5},
        {"short axis outside", 3, 2, 0, -5},
        {"on the ellipse", 3, 2, 3 * std::cos(0.7), 2 * std::sin(0.7)},
        {"at the end of the long axis", 3, 2, 3, 0},
        {"just off the long axis inside", 3, 2, 1.2, 1e-12},
        {"A/B 5, inside near the long axis", 5, 1, 3.9, 0.01},
        {"A/B 5, inside near the centre", 5, 1, 0.2, 0.05},
        {"A/B 5, outside near the tip", 5, 1, 5.3, 0.2},
        {"A/B 1/5, inside near the long axis", 1, 5, -0.01, 3.9},
        {"A/B 5, far away", 5, 1, 1e6, -3e5},
        {"circle", 2, 2, 0.5, 0.3},
        {"nearly a circle, inside", 2, 2 * (1 - 1e-9), 0.3, 0.2},
    };
    for (const ellipse_case& c : cases) {
        double x = std::numeric_limits<double>::quiet_NaN(), y = x;
        ASSERT_TRUE(nearest_point_on_ellipse(c.A, c.B, c.p, c.q, x, y)) << c.what;
        const double scale = std::max({c.A, c.B, std::fabs(c.p), std::fabs(c.q)});
        EXPECT_NEAR(x * x / (c.A * c.A) + y * y / (c.B * c.B), 1.0, 1e-12) << c.what;
        EXPECT_NEAR(std::hypot(x - c.p, y - c.q), brute_force_distance(c.A, c.B, c.p, c.q), 1e-10 * scale)
            << c.what;
        // The foot point stays in the quadrant of the measured point.
        EXPECT_GE(x * c.p, 0.0) << c.what;
        EXPECT_GE(y * c.q, 0.0) << c.what;
    }
}

TEST(EllipseNearestPoint, FeetOnTheLongAxisInsideTheEvoluteLeaveIt) {
    // Inside the evolute the axis point of the ellipse is the farthest stationary point, not
    // the nearest: the foot point must lie off the axis.
    double x = 0, y = 0;
    ASSERT_TRUE(nearest_point_on_ellipse(5, 1, 2, 0, x, y));
    EXPECT_NEAR(x, 25 * 2 / 24.0, 1e-12);
    EXPECT_GT(y, 0.5);
    ASSERT_TRUE(nearest_point_on_ellipse(1, 5, 0, -2, x, y));
    EXPECT_NEAR(y, -25 * 2 / 24.0, 1e-12);
    EXPECT_GT(std::fabs(x), 0.5);
}

TEST(EllipseNearestPoint, RefusesWhatHasNoEllipse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const ellipse_case& c : std::vector<ellipse_case>{{"A = 0", 0, 1, 1, 1},
                                                           {"B < 0", 2, -1, 1, 1},
                                                           {"A not a number", nan, 1, 1, 1},
                                                           {"point at infinity", 2, 1, inf, 0},
                                                           {"point not a number", 2, 1, 1, nan}}) {
        double x = 7, y = 7;
        EXPECT_FALSE(nearest_point_on_ellipse(c.A, c.B, c.p, c.q, x, y)) << c.what;
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 7);
    }
}
