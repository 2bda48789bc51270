// The dimensions a point set spans, judged within rounding relative to its extent: the test
// that refuses circles through collinear points and spheres through coplanar ones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "point_configuration.h"

namespace {

// One row per point, one-based. The column count comes from the first point, or is 3 for an empty
// list, so "no points" gives a 0×3 matrix.
Mat rows(const std::vector<std::vector<double>>& points) {
    Mat m(static_cast<linalg::Index>(points.size()),
          static_cast<linalg::Index>(points.empty() ? 3 : points[0].size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t k = 0; k < points[i].size(); ++k)
            m(static_cast<linalg::Index>(i + 1), static_cast<linalg::Index>(k + 1)) = points[i][k];
    return m;
}

// Ten points of p + t d, t = 0, 0.1, ..., 0.9, each coordinate rounded to a double.
std::vector<std::vector<double>> line(std::vector<double> p, std::vector<double> d) {
    std::vector<std::vector<double>> points;
    for (int k = 0; k < 10; ++k) {
        std::vector<double> q;
        // k stops at 9, so the points run from p to p + 0.9 d.
        for (std::size_t j = 0; j < p.size(); ++j) q.push_back(p[j] + 0.1 * k * d[j]);
        points.push_back(q);
    }
    return points;
}

TEST(PointConfiguration, SpannedDimensionsWithinRoundingOfTheExtent) {
    struct Case {
        const char* what;
        std::vector<std::vector<double>> points;
        int columns;
        int expected;
    };
    auto off_line = line({0, 0, 0}, {10, 5, 0});
    off_line[4][2] = 1e-6;  // 1e-7 of the extent: a real, if flat, arc
    // This line is only about 0.34 long (0.9 × |d|, with |d| ≈ 0.374), while coordinates near 1e6
    // carry rounding of order 1e-10; it must still count as one dimension.
    auto far_off_line = line({965737, 918636, -874866}, {0.3, -0.2, 0.1});
    const Case cases[] = {
        {"no points", {}, 3, 0},
        {"one point repeated", {{1.5, 2.5, 3.5}, {1.5, 2.5, 3.5}, {1.5, 2.5, 3.5}}, 3, 0},
        {"two points repeated", {{1, 2, 3}, {4, 1, -2}, {1, 2, 3}, {4, 1, -2}}, 3, 1},
        {"a line with rounded steps", line({0.1, 0.7, -0.3}, {1, 3, 7}), 3, 1},
        {"a short line a million metres out", far_off_line, 3, 1},
        {"a point 1e-7 of the extent off the line", off_line, 3, 2},
        {"a tilted grid", {{0, 0, 1}, {1, 0, 1.2}, {0, 1, 0.7}, {1, 1, 0.9}, {2, 1, 1.1}}, 3, 2},
        {"a tetrahedron", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 3, 3},
        {"a vertical line seen from above", {{2, 3, 0}, {2, 3, 1}, {2, 3, 5}}, 2, 0},
        {"a line in the plane", line({5, 1}, {1, 2}), 2, 1},
        {"a triangle in the plane", {{0, 0}, {1, 0}, {0, 1}}, 2, 2},
    };
    // The second argument limits the check to the first columns: the vertical line seen in x and y
    // alone is the single point (2, 3), so it spans 0 dimensions.
    for (const Case& c : cases) EXPECT_EQ(spanned_dimensions(rows(c.points), c.columns), c.expected) << c.what;
}

TEST(PointConfiguration, NormalOfTheLineOrPlaneTheSetLiesIn) {
    Float normal[3] = {0, 0, 0};
    // The direction is (1, 2), so the unit normal is ±(2, -1)/√5. Its sign is not fixed, hence the
    // fabs below.
    ASSERT_EQ(spanned_dimensions(rows(line({5, 1}, {1, 2})), 2, normal), 1);
    EXPECT_NEAR(std::fabs(normal[0]), 2 / std::sqrt(5.0), 1e-15);
    EXPECT_NEAR(normal[0] * 1 + normal[1] * 2, 0, 1e-15);

    const Mat flat = rows({{0, 0, 4}, {3, 0, 4}, {0, 2, 4}, {5, 5, 4}});
    // All points have z = 4, so the normal is ±(0, 0, 1).
    ASSERT_EQ(spanned_dimensions(flat, 3, normal), 2);
    EXPECT_NEAR(std::fabs(normal[2]), 1, 1e-15);
}

}  // namespace
