// The torus: closed-form foot points (the axis and the centre circle included),
// derivatives, fits of exact and noisy full and half rings, a small torus in metres against
// the same torus scaled, the start from the nested circle, and the heading.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "open_figure.h"
#include "surface_test_data.h"
#include "torus.h"

using namespace surface_test;

namespace {

// Reference: centre (3), axis direction (3), tube radius R1, ring radius R2.
void expect_same_torus(const Vec& x, const std::vector<double>& ref, double tol) {
    EXPECT_LT(line_angle(axis_of(x(6), x(7)), v3(ref, 3)), tol);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(x(3 + j), ref[j], tol) << "centre " << j;
    EXPECT_NEAR(std::fabs(x(1)), ref[6], tol);
    EXPECT_NEAR(std::fabs(x(2)), ref[7], tol);
}

// The torus function at a local point.
double torus_F(double r1, double r2, const V3& p) {
    const double s = dot(p, p), e = s + r2 * r2 - r1 * r1;
    return (e * e - 4 * r2 * r2 * (p[0] * p[0] + p[1] * p[1])) / 4;
}

}  // namespace

TEST(TorusFootPoint, ClosedFormCases) {
    const double r1 = 1, r2 = 4;
    struct Case {
        V3 p, foot;
    } cases[] = {
        {{6, 0, 0}, {5, 0, 0}},
        {{0, 4, 3}, {0, 4, 1}},
        {{0, 0, 0}, {3, 0, 0}},      // the centre: the ring point along the local x axis
        {{0, 0, 3}, {4 - 0.8, 0, 0.6}},  // on the axis: along x to the tube centre (4, 0, 0)
        {{0, 4, 0}, {0, 5, 0}},      // on the centre circle: outwards
        {{1e-170, 0, 2}, {4 - 1 / std::sqrt(5.0) * 2, 0, 1 / std::sqrt(5.0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p[0] << " " << c.p[1] << " " << c.p[2]);
        Float f[3];
        torus_foot_point(r1, r2, c.p[0], c.p[1], c.p[2], f);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(f[j], c.foot[j], 1e-12);
        EXPECT_NEAR(torus_F(r1, r2, {f[0], f[1], f[2]}), 0, 1e-12);
    }
}

TEST(TorusLinearize, DerivativesMatchDifferences) {
    on_fixture<torus> on("surfaces/exact_torus_1.ds");
    auto& f = on.figure;
    prepare(f, {0.8, 3.5, 0.1, 0.2, 0.3, 0.4, 0.5});
    for (const V3& x : {V3{1.0, 2.0, 3.0}, V3{-3.5, 0.2, -0.4}}) check_derivatives(f, x, 1e-5);
}

TEST(TorusFit, ExactFullAndHalfRingsGiveTheTrueTorus) {
    for_each_fixture("surfaces", {"exact_torus_1", "exact_torus_2", "exact_torus_3"},
                     [](const Mat& pts, const std::vector<double>& ref) {
        expect_same_torus(fit("torus", pts)->figure->get_solution(), ref, 1e-6);
        expect_same_torus(fit("torus", pts, {}, {}, true)->figure->get_solution(), ref, 1e-6);
    });
}

TEST(TorusFit, NoisySetsAgreeWithScipy) {
    for_each_fixture("surfaces", {"noisy_torus_1", "noisy_torus_2", "noisy_torus_3"},
                     [](const Mat& pts, const std::vector<double>& ref) {
        expect_same_torus(fit("torus", pts)->figure->get_solution(), ref, 1e-5);
    });
}

TEST(TorusFit, SmallTorusInMetresFitsLikeTheSameTorusScaled) {
    // Tube 3 mm, ring 10 mm, in metres; then the same points times 100 and times 1000. In
    // metres the foot-point conditions' normal matrices have determinants near 1e-36 although
    // they are well conditioned: a fixed absolute guard would refuse every point there.
    const Mat metres = read_points("surfaces/small_torus.ds");
    const std::vector<double> ref = read_fit("surfaces/small_torus.fit");
    int iterations[3] = {0, 0, 0};
    const double scales[3] = {1, 100, 1000};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(scales[s]);
        Mat pts = metres;
        for (linalg::Index k = 1; k <= pts.rows(); ++k)
            for (int j = 1; j <= 3; ++j) pts(k, j) = metres(k, j) * scales[s];
        auto f = fit("torus", pts);
        Vec x = f->figure->get_solution();
        for (int k = 1; k <= 5; ++k) x(k) /= scales[s];  // back to metres
        // The solver's corrections end relative to the figure, so the torus comes out as
        // close to the truth, relative to its size, in every unit, and in about as many steps.
        expect_same_torus(x, ref, 1e-9);
        iterations[s] = f->figure->iteration_count();
    }
    EXPECT_LE(std::abs(iterations[0] - iterations[2]), 1);
    EXPECT_LE(std::abs(iterations[1] - iterations[2]), 1);
}

TEST(TorusApprox, StartsFromTheNestedCircleAndItsStandardError) {
    start_and_nested<torus> start("surfaces/noisy_torus_1.ds", "circle_3d");
    const auto& f = start.figure;
    const Vec c = start.nested->figure->get_solution();
    EXPECT_NEAR(f.shape(1), start.nested->figure->get_apo(), 1e-9);
    EXPECT_NEAR(f.shape(2), c(1), 1e-9);
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(f.shift(j), c(1 + j), 1e-9);
    EXPECT_NEAR(f.angles(1), c(5), 1e-9);
    EXPECT_NEAR(f.angles(2), c(6), 1e-9);
}

TEST(TorusFit, PointsOnTheAxisAndTheCentreCircleNeverGiveNaN) {
    // Axis along z through the origin, so the local frame is the input frame when the
    // iteration starts from the true values; 80 points of the torus and one on its axis,
    // at its centre or on its centre circle.
    const double r1 = 1, r2 = 4;
    const V3 extra[3] = {{0, 0, 0}, {0, 0, 2}, {0, r2, 0}};
    for (const V3& special : extra) {
        Mat pts(81, 3);
        for (int k = 1; k <= 80; ++k) {
            const double u = 2 * M_PI * k / 80, v = 2 * M_PI * std::fmod(k * 0.618033988749895, 1.0);
            pts(k, 1) = (r2 + r1 * std::cos(v)) * std::cos(u);
            pts(k, 2) = (r2 + r1 * std::cos(v)) * std::sin(u);
            pts(k, 3) = r1 * std::sin(v);
        }
        for (int j = 1; j <= 3; ++j) pts(81, j) = special[j - 1];
        for (bool general : {false, true}) {
            SCOPED_TRACE(testing::Message() << special[0] << " " << special[1] << " " << special[2]
                                            << (general ? " general search" : " closed form"));
            started_on_axis<torus> s(pts, {r1, r2}, 7, general);
            auto& f = *s.figure;
            if (!first_local_step(f, general)) continue;
            const V3 foot = {f.foot_global(81, 1), f.foot_global(81, 2), f.foot_global(81, 3)};
            EXPECT_NEAR(torus_F(r1, r2, foot), 0, 1e-9);
            EXPECT_GT(norm(sub(foot, special)), 0.5);
            try {
                f.solve();
            } catch (const ke_exception& e) {
                // Near the axis the nearest ring point turns with every small change of the
                // fit, so an axis point far off the torus may keep the fit from settling: a
                // failure with the solver's text, never a result with NaN.
                EXPECT_EQ(special[2], 2) << e.description;
                EXPECT_EQ(e.description, "Bad approximate solution, The solution couldn't be "
                                         "found, the maximum number of iteration was exceeded");
                continue;
            }
            const Vec x = f.get_solution();
            for (int k = 1; k <= 7; ++k) EXPECT_TRUE(std::isfinite(x(k)));
            EXPECT_TRUE(std::isfinite(f.get_apo()));
        }
    }
}

TEST(TorusReport, HeadingTexts) {
    on_fixture<torus> on("surfaces/exact_torus_2.ds");
    auto& f = on.figure;
    EXPECT_EQ(f.nc, 0);
    EXPECT_EQ(f.equations, f.n);
    const std::string tail =
        "\nThe equation of torus (by ISO 10360-6) is "
        "(1/4)*(x^4+y^4+z^4+2*(x^2*y^2+y^2*z^2+z^2*x^2)-2*(r2^2+r1^2)*(x^2+y^2)+2*(r2^2-r1^2)*z^2+"
        "(r2^2-r1^2)^2=0"
        "\nComputed parameters and their standard deviations are (in order "
        "R1,mR1,R2,mR2,X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],mfi[rad])";
    expect_axis_headings(f, "torus", "\ntorus (without constraints)", tail);
}
