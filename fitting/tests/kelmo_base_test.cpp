// The figure base: numeric helpers, rotations and the solved-only accessors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <limits>
#include <numbers>

#include "fit_test_support.h"
#include "kelmo_base.h"
#include "test_figures.h"

using fit_test::expect_ke;

namespace {

constexpr double pi = std::numbers::pi;

// Fills M row by row with 1-based indices, so matrix(2, 2, {1, 2, 3, 4}) has the first row 1 2 and
// the second row 3 4.
Mat matrix(int rows, int cols, std::initializer_list<double> values) {
    Mat M(rows, cols);
    auto it = values.begin();
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) M(r, c) = *it++;
    return M;
}

TEST(QuadrantAngle, DirectionOfTheVectorBA) {
    struct Case {
        double a, b, expected;
    };
    // The expected angles are not confined to (-pi, pi]: (-1, -1) gives 5pi/4 and (1, -1) gives
    // 3pi/4, while (0, 0) is expected to give -pi/2 like (-1, 0), and (0, 1) gives 0.
    const Case cases[] = {
        {1, 0, pi / 2},  {0, 0, -pi / 2},      {-1, 0, -pi / 2}, {0, -1, pi},
        {-1, -1, 5 * pi / 4}, {-1, 1, -pi / 4}, {1, 1, pi / 4},   {1, -1, 3 * pi / 4},
        {0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(kelmo_base::quadrant_angle(c.a, c.b), c.expected, 1e-15)
            << "a=" << c.a << " b=" << c.b;
    // A NaN first argument with b = 1 is expected to give 0, the same as (0, 1).
    EXPECT_EQ(kelmo_base::quadrant_angle(std::numeric_limits<double>::quiet_NaN(), 1), 0);
}

TEST(Determinant, ExpandsAlongTheFirstColumn) {
    EXPECT_EQ(kelmo_base::determinant(matrix(1, 1, {7})), 7);
    // Traced: 1*4 - 2*3 = -2.
    EXPECT_EQ(kelmo_base::determinant(matrix(2, 2, {1, 2, 3, 4})), -2);
    // numpy.linalg.det([[2,-1,0,3],[1,4,2,0],[0,5,-3,1],[6,1,2,2]]) = 261 (up to rounding)
    EXPECT_NEAR(kelmo_base::determinant(matrix(4, 4, {2, -1, 0, 3, 1, 4, 2, 0, 0, 5, -3, 1, 6, 1, 2, 2})),
                261, 1e-9);
    // A 2 x 3 matrix has no determinant.
    expect_ke([] { kelmo_base::determinant(matrix(2, 3, {1, 2, 3, 4, 5, 6})); },
              "kelmo_base::determinant", "BadRank");
}

TEST(SignAndNorm, SmallHelpers) {
    EXPECT_EQ(kelmo_base::sign_of(2.5), 1);
    EXPECT_EQ(kelmo_base::sign_of(-1e-300), -1);
    // Both -0.0 and NaN are expected to give 0, not -1, so a negative zero counts as no sign.
    EXPECT_EQ(kelmo_base::sign_of(-0.0), 0);
    EXPECT_EQ(kelmo_base::sign_of(std::numeric_limits<double>::quiet_NaN()), 0);
    Vec v(3);
    v(1) = 2, v(2) = -3, v(3) = 6;
    // sqrt(4 + 9 + 36) = sqrt(49) = 7.
    EXPECT_EQ(kelmo_base::vec_norm(v), 7);
    // A default Vec has no entries, and its norm is expected to be 0.
    EXPECT_EQ(kelmo_base::vec_norm(Vec()), 0);
}

TEST(WrapAngle, EndsInTheHalfOpenInterval) {
    struct Case {
        double angle, expected;
    };
    // Each value is moved by whole turns: 3.5 lies above pi, so one turn is taken off (about
    // -2.783), and 10 loses two turns. Both pi and -pi are expected to stay as they are.
    const Case cases[] = {
        {3.5, 3.5 - 2 * pi}, {-3.5, 2 * pi - 3.5}, {-7, 2 * pi - 7 + 0.0}, {pi, pi},
        {-pi, -pi},          {1.0, 1.0},           {10, 10 - 4 * pi},     {3 * pi, pi},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(kelmo_base::wrap_angle(c.angle), c.expected, 1e-14) << c.angle;
    // Pins the value of 2pi - 7 numerically.
    EXPECT_NEAR(kelmo_base::wrap_angle(-7), -0.7168146928204138, 1e-14);
}

TEST(RotationsSwitchedOff, GiveTheIdentity) {
    Mat points(1, 3);
    Vec constants, approx;
    // The figure has no angles at all: the switch false never reads them.
    shift_figure f(points, constants, approx);
    f.rotation_x(false);
    f.rotation_y(false);
    f.rotation_z(false);
    f.rotation_2d(false);
    // Each of the three space rotations must be a 3 x 3 identity, even though the figure has no
    // angles to read.
    for (const Mat* M : {&f.R_omega, &f.R_fi, &f.R_kappa}) {
        ASSERT_EQ(M->rows(), 3u);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) EXPECT_EQ((*M)(r, c), r == c ? 1.0 : 0.0);
    }
    // The planar rotation R2 is also expected to start as the identity.
    EXPECT_EQ(f.R2(1, 1), 1);
    EXPECT_EQ(f.R2(1, 2), 0);
}

// A figure whose three angles in space we can set freely (only the rotations are used).
class angle_figure : public shift_figure {
public:
    // Resizes angles to three entries so the three rotations have values to read, and sets c to 3.
    angle_figure(const Mat& p, const Vec& k, Vec& a) : shift_figure(p, k, a) {
        angles.reset(3);
        c = 3;
    }
};

TEST(Rotations, DerivativesMatchCentralDifferences) {
    Mat points(1, 3);
    Vec constants, approx;
    angle_figure f(points, constants, approx);
    // With h = 1e-6, the central difference (R(x+h) - R(x-h)) / 2h has an error of order h^2. A
    // tolerance of 1e-8 leaves room for that error and for rounding.
    const double om = 0.3, fi = -1.1, ka = 2.4, h = 1e-6;
    auto build = [&](double o, double p, double k) {
        f.angles(1) = o, f.angles(2) = p, f.angles(3) = k;
        f.rotation_x(true);
        f.rotation_y(true);
        f.rotation_z(true);
        // The product order puts omega first and kappa last when it is applied to a point.
        return Mat(f.R_kappa * f.R_fi * f.R_omega);
    };
    const Mat dO = Mat(build(om + h, fi, ka) - build(om - h, fi, ka)) * (1 / (2 * h));
    const Mat dF = Mat(build(om, fi + h, ka) - build(om, fi - h, ka)) * (1 / (2 * h));
    const Mat dK = Mat(build(om, fi, ka + h) - build(om, fi, ka - h)) * (1 / (2 * h));
    // Rebuilds the rotations at the unperturbed angles so the derivative methods see om, fi and ka
    // rather than the last perturbed set.
    build(om, fi, ka);
    f.rotation_x_derivative();
    f.rotation_y_derivative();
    f.rotation_z_derivative();
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) {
            EXPECT_NEAR(f.dR_domega(r, c), dO(r, c), 1e-8);
            EXPECT_NEAR(f.dR_dfi(r, c), dF(r, c), 1e-8);
            EXPECT_NEAR(f.dR_dkappa(r, c), dK(r, c), 1e-8);
        }
    // R_omega = [1 0 0; 0 c s; 0 -s c]
    EXPECT_NEAR(f.R_omega(2, 3), std::sin(om), 1e-15);
    EXPECT_NEAR(f.R_omega(3, 2), -std::sin(om), 1e-15);
    EXPECT_NEAR(f.R_fi(1, 3), -std::sin(fi), 1e-15);
    EXPECT_NEAR(f.R_kappa(1, 2), std::sin(ka), 1e-15);
}

TEST(Rotations, AtZeroTheDerivativesAreTheFactorDerivatives) {
    Mat points(1, 3);
    Vec constants, approx;
    angle_figure f(points, constants, approx);
    f.angles.set_zero();
    f.rotation_x(true);
    f.rotation_y(true);
    f.rotation_z(true);
    f.rotation_x_derivative();
    f.rotation_y_derivative();
    f.rotation_z_derivative();
    // At zero angles the other two factors are the identity. Each derivative of the product
    // therefore equals the derivative of one factor; for omega, [0 0 0; 0 c s; 0 -s c] becomes [0
    // 0 0; 0 0 1; 0 -1 0].
    const Mat expect_o = matrix(3, 3, {0, 0, 0, 0, 0, 1, 0, -1, 0});
    const Mat expect_f = matrix(3, 3, {0, 0, -1, 0, 0, 0, 1, 0, 0});
    const Mat expect_k = matrix(3, 3, {0, 1, 0, -1, 0, 0, 0, 0, 0});
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) {
            // Adding 0.0 turns any -0.0 entry into +0.0 before the comparison.
            EXPECT_EQ(f.dR_domega(r, c) + 0.0, expect_o(r, c));
            EXPECT_EQ(f.dR_dfi(r, c) + 0.0, expect_f(r, c));
            EXPECT_EQ(f.dR_dkappa(r, c) + 0.0, expect_k(r, c));
        }
}

TEST(Accessors, RefuseAnUnsolvedFigure) {
    Mat points(4, 3);
    points.set_zero();
    Vec constants, approx;
    shift_figure f(points, constants, approx);
    struct Case {
        const char* where;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"kelmo_base::get_solution", [&] { f.get_solution(); }},
        {"kelmo_base::get_x", [&] { f.get_x(); }},
        {"kelmo_base::get_apo", [&] { f.get_apo(); }},
    };
    // Every accessor and report must throw the same message while solved is false.
    for (const Case& c : cases) expect_ke(c.call, c.where, "The figure hasn't been solved yet");
    std::ostringstream out;
    expect_ke([&] { f.report(out); }, "kelmo_base::report", "The figure hasn't been solved yet");
}

TEST(Construction, SizesAndDefaults) {
    Mat points(5, 3);
    Vec constants, approx;
    // With a shape count of 2 and a three-entry shift, x and dx have 5 entries and u is 5. Shape
    // and shift start at zero, and angles is empty.
    shift_figure f(points, constants, approx, 2);
    EXPECT_EQ(f.u, 5);
    EXPECT_EQ(f.shape.dim(), 2u);
    EXPECT_EQ(f.shift.dim(), 3u);
    EXPECT_EQ(f.angles.dim(), 0u);
    EXPECT_EQ(f.x.dim(), 5u);
    EXPECT_EQ(f.dx.dim(), 5u);
    EXPECT_EQ(f.shape(1), 0);
    EXPECT_EQ(f.shift(3), 0);
    EXPECT_FALSE(f.solved);
    EXPECT_FALSE(f.covariance_known);
    EXPECT_TRUE(f.closed_form_allowed);
    EXPECT_EQ(f.attempts_made, 0);
    EXPECT_EQ(f.constraint_weight, 1.0e7);
    BandMat cov;
    // The covariance constructor keeps the caller's object itself (same address), so cov must
    // outlive g.
    shift_figure g(points, cov, constants, approx);
    EXPECT_TRUE(g.covariance_known);
    EXPECT_EQ(&g.covariance, &cov);
}

}  // namespace
