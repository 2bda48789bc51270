// The elliptic cylinder: derivatives, the general foot-point search in every iteration,
// fits of exact and noisy sets (after the ambiguities (A, B, kappa) = (B, A, kappa +- pi/2)
// and the axis sign are normalised), a point on the axis, and the heading.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "cylinder_e.h"
#include "open_figure.h"
#include "surface_test_data.h"

using namespace surface_test;

namespace {

// Reference: axis point (3), axis direction (3), a, b (a > b), direction of a (3).
void expect_same_elliptic_cylinder(const Vec& x, const std::vector<double>& ref, double tol) {
    const double A = std::fabs(x(1)), B = std::fabs(x(2));
    const V3 local_x = local_x_of(x(6), x(7), x(8));
    const V3 local_y = local_x_of(x(6), x(7), x(8) + M_PI / 2);
    const double a = std::max(A, B), b = std::min(A, B);
    const V3 a_dir = A >= B ? local_x : local_y;
    EXPECT_LT(line_angle(axis_of(x(6), x(7)), v3(ref, 3)), tol);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(x(3 + j), ref[j], tol) << "axis point " << j;
    EXPECT_NEAR(a, ref[6], tol);
    EXPECT_NEAR(b, ref[7], tol);
    EXPECT_LT(line_angle(a_dir, v3(ref, 8)), tol);
}

}  // namespace

TEST(CylinderELinearize, DerivativesMatchDifferences) {
    on_fixture<cylinder_e> on("surfaces/exact_cylinder_e_1.ds");
    auto& f = on.figure;
    prepare(f, {2.5, 1.5, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    for (const V3& x : {V3{1.0, 2.0, 3.0}, V3{-0.5, 0.2, -4.0}}) check_derivatives(f, x, 1e-6);
    // The axis-point row has nothing in the kappa column.
    EXPECT_EQ(f.A(f.n * 3 + 1, 8), 0.0);
    EXPECT_NE(f.A(f.n * 3 + 1, 3), 0.0);
}

TEST(CylinderEFit, ExactSetsGiveTheTrueFigure) {
    for_each_fixture("surfaces", {"exact_cylinder_e_1", "exact_cylinder_e_2"},
                     [](const Mat& pts, const std::vector<double>& ref) {
        auto f = fit("cylinder_e", pts);
        EXPECT_FALSE(state_of(*f->figure, &open_base::closed_form_allowed));
        expect_same_elliptic_cylinder(f->figure->get_solution(), ref, 1e-6);
    });
}

TEST(CylinderEFit, NoisySetsAgreeWithScipy) {
    for_each_fixture("surfaces", {"noisy_cylinder_e_1", "noisy_cylinder_e_2"},
                     [](const Mat& pts, const std::vector<double>& ref) {
        expect_same_elliptic_cylinder(fit("cylinder_e", pts)->figure->get_solution(), ref, 1e-5);
    });
}

TEST(CylinderEApprox, StartsOnTheNestedCylinderWithTheSpreadOfTheSection) {
    start_and_nested<cylinder_e> start("surfaces/exact_cylinder_e_1.ds", "cylinder");
    const auto& f = start.figure;
    const Vec c = start.nested->figure->get_solution();
    const std::vector<double> ref = read_fit("surfaces/exact_cylinder_e_1.fit");
    // The axis of the nested cylinder (both nested fits run the same starts).
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(f.shift(j), c(1 + j), 1e-9);
    EXPECT_LT(line_angle(axis_of(f.angles(1), f.angles(2)), axis_of(c(5), c(6))), 1e-9);
    // A = B would leave kappa undetermined: A is the larger spread, turned towards the long
    // semi-axis, and both are near the true ones.
    EXPECT_GT(f.shape(1), f.shape(2));
    EXPECT_LT(line_angle(local_x_of(f.angles(1), f.angles(2), f.angles(3)), v3(ref, 8)), 0.2);
    EXPECT_NEAR(f.shape(1), ref[6], 0.25 * ref[6]);
    EXPECT_NEAR(f.shape(2), ref[7], 0.25 * ref[7]);
}

TEST(CylinderEFit, PointOnTheAxisGetsTheNearestEndOfTheSection) {
    // Axis along z through the origin, section 3 x 2 along x and y: the local frame is the
    // input frame when the iteration starts from the true values.
    Mat pts = section_and_axis_point(20, 3, 2, 0.33, -4, 0.4, 1.5);
    started_on_axis<cylinder_e> s(pts, {3, 2}, 8);
    auto& f = *s.figure;
    f.solve_in_local_frame();
    EXPECT_NEAR(f.foot_global(21, 1), 0, 1e-12);
    EXPECT_NEAR(std::fabs(f.foot_global(21, 2)), 2, 1e-12);
    EXPECT_NEAR(f.foot_global(21, 3), 1.5, 1e-12);
    expect_finite_solution(f);
    EXPECT_GT(f.get_apo(), 0.1);
}

TEST(CylinderEReport, HeadingTexts) {
    on_fixture<cylinder_e> on("surfaces/exact_cylinder_e_2.ds");
    auto& f = on.figure;
    const std::string tail =
        "\nThe equation of cylinder_e is x^2/A^2+y^2/B^2-1=0"
        "\nComputed parameters and their standard deviations are (in order "
        "A,mA,B,mB,X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],mfi[rad],kapa[rad],"
        "mkapa[rad])";
    expect_axis_headings(f, "cylinder_e", "\ncylinder_e (without constraints)", tail);
}
