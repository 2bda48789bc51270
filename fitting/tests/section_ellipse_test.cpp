// The ellipse fitted to points of a plane: whole and partial arcs of flat ellipses give the
// ellipse back (centre, semi-axes, direction of the long one), points of a line give none.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "section_ellipse.h"

namespace {

struct arc_case {
    const char* what;
    double major, minor, angle, cx, cy, from, to;  // arc from .. to in the ellipse's angle
};

// The same direction for lines: angles that differ by pi.
double line_angle_difference(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), M_PI);
    return std::min(d, M_PI - d);
}

}  // namespace

TEST(PlaneEllipse, ArcsGiveTheirEllipseBack) {
    const std::vector<arc_case> cases = {
        {"whole", 3, 2, 0.4, 1, -2, 0, 2 * M_PI},
        {"whole, A/B 5, far from the origin", 5, 1, -1.2, 1e3, 2e3, 0, 2 * M_PI},
        {"half, round the long axis' end", 5, 1, 2.0, 0, 0, -M_PI / 2, M_PI / 2},
        {"half, along the long side", 4, 1.5, 0.3, -3, 5, 0, M_PI},
        {"quarter", 3, 1, 0, 0, 0, 0.2, 0.2 + M_PI / 2},
    };
    for (const arc_case& c : cases) {
        std::vector<double> x, y;
        for (int k = 0; k < 40; ++k) {
            const double t = c.from + (c.to - c.from) * k / 40;
            const double u = c.major * std::cos(t), v = c.minor * std::sin(t);
            x.push_back(c.cx + u * std::cos(c.angle) - v * std::sin(c.angle));
            y.push_back(c.cy + u * std::sin(c.angle) + v * std::cos(c.angle));
        }
        const plane_ellipse e = fit_plane_ellipse(x, y);
        ASSERT_TRUE(e.found) << c.what;
        const double tol = 1e-6 * (c.major + std::fabs(c.cx) + std::fabs(c.cy));
        EXPECT_NEAR(e.cx, c.cx, tol) << c.what;
        EXPECT_NEAR(e.cy, c.cy, tol) << c.what;
        EXPECT_NEAR(e.major, c.major, tol) << c.what;
        EXPECT_NEAR(e.minor, c.minor, tol) << c.what;
        EXPECT_LT(line_angle_difference(e.angle, c.angle), 1e-6) << c.what;
    }
}

TEST(PlaneEllipse, PointsWithoutAnEllipseGiveNone) {
    EXPECT_FALSE(fit_plane_ellipse({0, 1, 2, 3, 4, 5}, {0, 2, 4, 6, 8, 10}).found);  // a line
    EXPECT_FALSE(fit_plane_ellipse({0, 1, 0, 1}, {0, 0, 1, 1}).found);              // too few
    EXPECT_FALSE(fit_plane_ellipse({1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}).found);        // one point
}
