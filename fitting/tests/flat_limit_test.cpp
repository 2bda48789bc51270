// Points that lie on (or nearly on) a plane or a line: the flat limit of the figures that can
// grow without bound, the bend of a nearly flat patch, and what a job of such points answers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "fit_test_support.h"
#include "flat_limit.h"
#include "surface_bend.h"

namespace {

using fit_test::V3;

// An n x n grid over [-hs, hs] x [-ht, ht] in the frame (e1, e2) about c, each point lifted
// along `up` by lift(s, t, i, j).
template <class Lift>
Mat patch(int n, double hs, double ht, const V3& c, const V3& e1, const V3& e2, const V3& up, Lift lift) {
    Mat P(static_cast<linalg::Index>(n * n), 3);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double s = -hs + 2 * hs * i / (n - 1), t = -ht + 2 * ht * j / (n - 1);
            const double z = lift(s, t, i, j);
            for (int k = 0; k < 3; ++k) P(i * n + j + 1, k + 1) = c[k] + s * e1[k] + t * e2[k] + z * up[k];
        }
    return P;
}

const V3 e1 = fit_test::unit({1, 2, 0.5}), up = fit_test::unit(fit_test::cross(e1, {0.3, -0.2, 1}));
const V3 e2 = fit_test::cross(up, e1);
const V3 far = {1e6, 1e6, 100};

}  // namespace

TEST(FlatLimit, TheLeastSumOfSquaresFromAPlaneOrALine) {
    // A 5 x 5 grid twice as long as wide, 0.1 above and below its plane in a checkerboard (13
    // up, 12 down: the best plane lies 0.004 up, untilted by the board's symmetry), far from
    // the origin. Its best line runs along its length: the distances across are t and z.
    const Mat P = patch(5, 2, 1, far, e1, e2, up, [](double, double, int i, int j) { return (i + j) % 2 ? -0.1 : 0.1; });
    const double mean = 0.1 / 25;
    double heights = 0, across = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            heights += std::pow(((i + j) % 2 ? -0.1 : 0.1) - mean, 2);
            across += std::pow(-1 + 0.5 * j, 2);
        }
    EXPECT_NEAR(flat_sum_of_squares(P, false), heights, 1e-9);
    EXPECT_NEAR(flat_sum_of_squares(P, true), across + heights, 1e-9);
    // Points in the plane (two columns): their line.
    Mat Q(3, 2);
    Q(1, 1) = 0, Q(1, 2) = 0, Q(2, 1) = 1, Q(2, 2) = 1, Q(3, 1) = 2, Q(3, 2) = 0;
    // Best line y = 1/3 along x: distances 1/3, 2/3, 1/3.
    EXPECT_NEAR(flat_sum_of_squares(Q, true), 1.0 / 9 + 4.0 / 9 + 1.0 / 9, 1e-12);
}

TEST(SurfaceBend, APatchOfACylinderOrSphereBendsAsItsRadius) {
    struct Case {
        const char* what;
        double across, along;  // 1 / radius, 0 for none
    } cases[] = {{"a wide cylinder", 1.0 / 500, 0}, {"a wide sphere", 1.0 / 800, 1.0 / 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exact heights of the surface over the patch: the cylinder bends along e2.
        const Mat P = patch(9, 1, 1, far, e1, e2, up, [&](double s, double t, int, int) {
            const double r = 1 / c.across;
            const double q = c.along > 0 ? s * s + t * t : t * t;
            return r - std::sqrt(r * r - q);
        });
        surface_bend bend;
        ASSERT_TRUE(bend_of(P, bend));
        // The normal may point either way: the signed curvature turns with it.
        const double sign = fit_test::dot({bend.normal[0], bend.normal[1], bend.normal[2]}, up) > 0 ? 1 : -1;
        EXPECT_NEAR(sign * bend.curvature_across, c.across, 1e-3 * c.across);
        EXPECT_NEAR(sign * bend.curvature_along, c.along, 1e-3 * c.across);
        if (c.along == 0) {
            EXPECT_NEAR(std::fabs(fit_test::dot({bend.along[0], bend.along[1], bend.along[2]}, e1)), 1, 1e-9);
        }
        double centre[3], radius = 0;
        ASSERT_TRUE(centre_across(bend, centre, radius));
        EXPECT_NEAR(radius, 1 / c.across, 1e-3 / c.across);
        // The centre of the bend lies on the side the surface bends to.
        EXPECT_GT(fit_test::dot(fit_test::sub({centre[0], centre[1], centre[2]}, far), up), 0);
    }
}

TEST(FlatLimit, PointsThatFitTheLimitAsWellAsAnyFigureAreSaidToLieOnIt) {
    // A plane with noise a millionth of its size; a line of points in the plane. No sphere,
    // cylinder or circle fits them better than their plane or line: the answer names it. (A
    // cone may open to a plane at a finite apex angle, a torus bend into one: their fits are
    // planes of their own.)
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1e-6);
    const Mat plane_points = patch(8, 1, 1, far, e1, e2, up, [&](double, double, int, int) { return noise(random); });
    Mat line_points(12, 2);
    for (int k = 1; k <= 12; ++k) line_points(k, 1) = 1e6 + 0.1 * k, line_points(k, 2) = 2e6 + 0.05 * k + noise(random);
    struct Case {
        const char* keyword;
        const Mat* points;
        const char* limit;
    } cases[] = {{"cylinder", &plane_points, "plane"}, {"sphere", &plane_points, "plane"},
                 {"circle_2d", &line_points, "line"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        const std::string out = fit_test::run_job_text(fit_test::job_block(c.keyword, *c.points));
        EXPECT_NE(out.find(std::string("The points lie on a ") + c.limit + " as closely as on any " + c.keyword),
                  std::string::npos)
            << out;
    }
}

TEST(FlatLimit, ANearlyFlatPatchOfAWideFigureIsFittedByItsBend) {
    // A patch 2 m across of a cylinder of radius 2 km (a sag of 0.25 mm) with 1 um of noise:
    // the cylinder exists, far beyond anything the points' line or circle suggests.
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 1e-6);
    const double r = 2000;
    const Mat P = patch(7, 1, 1, far, e1, e2, up,
                        [&](double, double t, int, int) { return r - std::sqrt(r * r - t * t) + noise(random); });
    const std::string out = fit_test::run_job_text(fit_test::job_block("cylinder", P));
    const double radius = std::stod(out.substr(out.find("displayed as \"0\")") + 18));
    EXPECT_NEAR(radius, r, 0.02 * r) << out;
}
