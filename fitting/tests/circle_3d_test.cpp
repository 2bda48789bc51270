// Tests of the 3-D circle: reference data sets (two-stage reference fits and the 3-D
// optimum of the same points from SciPy), synthetic circles in general orientation, noisy
// circles against SciPy, the start from the nested plane, point counts, covariance, texts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "circle_3d.h"
#include "curve_test_data.h"
#include "open_figure.h"

using namespace curve_test;

namespace {

struct Circle {
    V3 centre, normal;
    double radius;
};

Circle from_fit(const std::vector<double>& f, double radius_scale = 1.0) {
    return {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, f[6] * radius_scale};
}

Circle from_solution(const Vec& x) {
    return {{x(2), x(3), x(4)}, axis_of(x(5), x(6)), std::fabs(x(1))};
}

Circle solve_circle(Mat pts) {
    Vec constants, approx;
    open_figure<circle_3d> f(pts, constants, approx);
    f.solve();
    return from_solution(f.get_solution());
}

void expect_same_circle(const Circle& fit, const Circle& ref, double tol_centre, double tol_normal,
                        double tol_radius) {
    EXPECT_LE(norm(sub(fit.centre, ref.centre)), tol_centre) << "centre";
    EXPECT_LE(line_angle(fit.normal, ref.normal), tol_normal) << "normal";
    EXPECT_NEAR(fit.radius, ref.radius, tol_radius) << "radius";
}

V3 perpendicular(const V3& n) {
    const V3 a = std::fabs(n[0]) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0};
    return unit(cross(n, a));
}

Mat circle_points(const V3& centre, const V3& normal, double r, double from, double to, int n) {
    const V3 nn = unit(normal), e1 = perpendicular(nn), e2 = cross(nn, e1);
    Mat p(n, 3);
    for (int k = 1; k <= n; ++k) {
        const double t = from + (to - from) * (k - 1) / (n - 1) + 0.01 * (k % 3);
        for (int j = 0; j < 3; ++j)
            p(k, j + 1) = centre[j] + r * (std::cos(t) * e1[j] + std::sin(t) * e2[j]);
    }
    return p;
}

}  // namespace

// ---- Reference data sets -------------------------------------------------------------------

TEST(Circle3dReference, FitsTheThreeDimensionalOptimumOfEveryReferenceSet) {
    // The reference fits are two-stage fits (plane, then a circle in it). The 3-D optimum of
    // the same points lies a little away from them; how far depends on how far the points
    // stray from a plane. So the fit must match SciPy's 3-D optimum closely and the
    // reference within that distance: the tolerance against the reference is twice the
    // SciPy optimum's own distance from it, plus the 1e-5 of the solver's convergence.
    for (const char* name : {"cir5", "cir10", "cir22", "cir25"}) {
        SCOPED_TRACE(name);
        Mat pts = to_points(read_ds(std::string("nist/Circle3d/") + name + ".ds"), {0, 1, 2});
        const Circle fit = solve_circle(pts);
        const Circle optimum = from_fit(read_fit(std::string("lines/") + name + "_3d.fit"));
        const Circle reference =
            from_fit(read_fit(std::string("nist/Circle3d/") + name + ".fit"), 0.5);
        expect_same_circle(fit, optimum, 1e-5, 1e-5, 1e-5);
        expect_same_circle(fit, reference,
                           2 * norm(sub(optimum.centre, reference.centre)) + 1e-5,
                           2 * line_angle(optimum.normal, reference.normal) + 1e-5,
                           2 * std::fabs(optimum.radius - reference.radius) + 1e-5);
    }
}

TEST(Circle3dReference, FivePointSetsAreRefused) {
    for (const char* name : {"cir7", "cir20"}) {
        Mat pts = to_points(read_ds(std::string("nist/Circle3d/") + name + ".ds"), {0, 1, 2});
        Vec constants, approx;
        open_figure<circle_3d> f(pts, constants, approx);
        try {
            f.solve();
            ADD_FAILURE() << name << " solved";
        } catch (const ke_exception& e) {
            EXPECT_EQ(e.description, "There is no enough points to create the asked figure");
        }
    }
}

// ---- Synthetic circles ---------------------------------------------------------------------

TEST(Circle3dSynthetic, NoiseFreeCirclesInGeneralOrientationAreExact) {
    constexpr double pi = std::numbers::pi;
    struct Case {
        V3 centre, normal;
        double r, from, to;
        int n;
    } cases[] = {
        {{1, 2, 3}, {0.2, 0.4, 0.9}, 2.5, 0, 2 * pi * 0.9, 12},      // full circle
        {{-40, 15, 7}, {-0.7, 0.1, 0.3}, 12, 0.3, 2.3, 8},           // about 115 degrees
        {{0.1, -0.2, 0.05}, {0.5, -0.5, -0.4}, 0.3, -1, 3.5, 20},    // small circle
        {{500, -300, 80}, {0.05, 0.9, 0.2}, 40, 1, 1 + pi, 6},       // half circle, 6 points
        {{3, 3, 3}, {0, 0, 1}, 1, 0, 5, 10},                         // horizontal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        const Circle fit = solve_circle(circle_points(c.centre, c.normal, c.r, c.from, c.to, c.n));
        expect_same_circle(fit, {c.centre, c.normal, c.r}, 1e-6, 1e-6, 1e-6);
    }
}

TEST(Circle3dSynthetic, NoisyCirclesAgreeWithSciPy) {
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "lines/noisy_circle3d_" + std::to_string(k);
        SCOPED_TRACE(name);
        const Circle fit = solve_circle(to_points(read_ds(name + ".ds"), {0, 1, 2}));
        expect_same_circle(fit, from_fit(read_fit(name + ".fit")), 1e-5, 1e-5, 1e-5);
    }
}

// ---- Start values --------------------------------------------------------------------------

TEST(Circle3dStart, CentreIsTheProjectedCentroidAndRadiusTheMeanDistance) {
    // A quarter arc lifted alternately above and below the plane z = 2: the start centre is
    // the centroid moved along the plane's normal into the plane, which lies inside the arc.
    Mat pts(7, 3);
    V3 centroid = {0, 0, 0};
    for (int k = 1; k <= 7; ++k) {
        const double t = 0.25 * (k - 1);
        pts(k, 1) = 5 * std::cos(t);
        pts(k, 2) = 5 * std::sin(t);
        pts(k, 3) = 2 + (k == 7 ? 0 : (k % 2 ? 0.01 : -0.01));
        for (int j = 0; j < 3; ++j) centroid[j] += pts(k, j + 1) / 7;
    }
    Vec constants, approx;
    open_figure<circle_3d> f(pts, constants, approx);
    f.ApproxSolution();
    const V3 normal = axis_of(f.angles(1), f.angles(2));
    const V3 centre = {f.shift(1), f.shift(2), f.shift(3)};
    EXPECT_LE(line_angle(normal, {0, 0, 1}), 5e-3);
    EXPECT_LE(norm(cross(sub(centroid, centre), normal)), 1e-9);
    EXPECT_LE(norm(sub(centroid, centre)), 0.01);
    // Every point's distance from the plane through the centre with that normal, summed
    // with signs, is zero for the least-squares plane through the centroid.
    double signed_sum = 0;
    for (int k = 1; k <= 7; ++k)
        signed_sum += dot(sub({pts(k, 1), pts(k, 2), pts(k, 3)}, centre), normal);
    EXPECT_NEAR(signed_sum, 0, 1e-6);
    double mean = 0;
    for (int k = 1; k <= 7; ++k)
        mean += norm(sub({pts(k, 1), pts(k, 2), pts(k, 3)}, centre)) / 7;
    EXPECT_NEAR(f.shape(1), mean, 1e-12);
}

TEST(Circle3dStart, NestedPlaneFitLandsInTheIterationLog) {
    std::ostringstream log;
    set_kelmo_log(&log);
    Mat pts = circle_points({1, 1, 1}, {0.3, 0.2, 0.9}, 2, 0, 5, 9);
    Vec constants, approx;
    open_figure<circle_3d> f(pts, constants, approx);
    f.solve();
    set_kelmo_log(nullptr);
    const std::string text = log.str();
    const auto circle = text.find("circle_3d (without constraints)");
    const auto plane = text.find("plane (without constraints)");
    const auto table = text.rfind("iter.");
    ASSERT_NE(circle, std::string::npos);
    ASSERT_NE(plane, std::string::npos);
    EXPECT_LT(circle, plane);
    EXPECT_LT(plane, table);
}

// ---- Covariance ----------------------------------------------------------------------------

TEST(Circle3dCovariance, EqualVariancesGiveTheUnweightedCircle) {
    Mat pts = to_points(read_ds("lines/noisy_circle3d_1.ds"), {0, 1, 2});
    BandMat cov = diagonal_covariance(3 * static_cast<int>(pts.rows()), 2.5e-5);
    Vec constants, approx;
    open_figure<circle_3d> plain(pts, constants, approx), weighted(pts, cov, constants, approx);
    plain.solve();
    weighted.solve();
    expect_same_circle(from_solution(weighted.get_solution()), from_solution(plain.get_solution()),
                       1e-6, 1e-6, 1e-6);
    EXPECT_NEAR(weighted.sig0apr, 5e-3, 1e-15);
    // Every foot point lies on the fitted circle.
    const Circle c = from_solution(weighted.get_solution());
    for (int k = 1; k <= weighted.n; ++k) {
        const V3 q = {weighted.foot_global(k, 1), weighted.foot_global(k, 2),
                      weighted.foot_global(k, 3)};
        const V3 d = sub(q, c.centre);
        EXPECT_NEAR(dot(d, c.normal), 0, 1e-6);
        EXPECT_NEAR(norm(d), c.radius, 1e-6);
    }
}

// ---- Texts ---------------------------------------------------------------------------------

TEST(Circle3dHeading, NormalVectorAppearsOnceSolved) {
    Mat pts = circle_points({0, 0, 0}, {0, 0.6, 0.8}, 1, 0, 5, 8);
    Vec constants, approx;
    open_figure<circle_3d> f(pts, constants, approx);
    const std::string tail =
        "\nThe equation of circle_3d (by ISO 10360-6) is x=r*cos(u), y=r*sin(u), z=0"
        "\nComputed constants and their mean errors are (in order "
        "R,mR,X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],mfi[rad])";
    const auto [before, text] = headings_around_solve(f);
    EXPECT_EQ(before, "\ncircle_3d (without constraints)" + tail);
    const std::string head = "\ncircle_3d (without constraints)\nThe normal vector of circle_3d is: \n3 1\n\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    EXPECT_LE(line_angle(printed_vector(text, "is: \n"), {0, 0.6, 0.8}), 1e-6);
    EXPECT_EQ(text.substr(text.size() - tail.size() - 3), " \n\n" + tail);
}

// ---- Job files -----------------------------------------------------------------------------

TEST(Circle3dJob, FitsFromAJobWithAndWithoutCovariance) {
    const Mat pts = to_points(read_ds("lines/noisy_circle3d_3.ds"), {0, 1, 2});
    const std::string report =
        run_job_text(job_block("circle_3d", pts) + job_block("circle_3d", pts, {}, 1e-6));
    const Circle ref = from_fit(read_fit("lines/noisy_circle3d_3.fit"));
    std::size_t from = 0;
    for (int block = 0; block < 2; ++block) {
        SCOPED_TRACE(block);
        from = report.find("The normal vector of circle_3d is: ", from);
        ASSERT_NE(from, std::string::npos) << report;
        const auto x = reported_parameters(report, 6, from);
        ASSERT_EQ(x.size(), 6u) << report;
        Vec v(6);
        for (int j = 1; j <= 6; ++j) v(j) = x[static_cast<std::size_t>(j - 1)];
        // The report prints 6 significant digits.
        expect_same_circle(from_solution(v), ref, 1e-4, 1e-4, 1e-5);
        from += 10;
    }
    EXPECT_NE(report.find("The covariant matrix of measuring is KNOWN"), std::string::npos);
    EXPECT_EQ(report.find("exception"), std::string::npos) << report;
}
