// Tests of the parametric family's outer iteration: the design rows are the derivatives of
// the foot points by the parameters (checked against central differences), the special
// values of the line and the circle, the refused point on a circle's axis, and the foot
// points with a covariance matrix.
#include <gtest/gtest.h>

#include <sstream>

#include <cmath>
#include <functional>
#include <vector>

#include "circle_3d.h"
#include "curve_test_data.h"
#include "lines.h"
#include "open_figure.h"

using namespace curve_test;

namespace {

// Points scattered around a circle of radius 2 about (1, -1, 0.5) in a tilted plane, some
// off the plane, so no residual is zero.
Mat scattered_points(int n) {
    Mat p(n, 3);
    for (int k = 1; k <= n; ++k) {
        const double t = 0.9 * k;
        const double r = 2.0 + 0.05 * std::sin(3.0 * k);
        const double h = 0.04 * std::cos(5.0 * k);
        p(k, 1) = 1 + r * std::cos(t) * 0.8 + h * 0.6;
        p(k, 2) = -1 + r * std::sin(t);
        p(k, 3) = 0.5 - r * std::cos(t) * 0.6 + h * 0.8;
    }
    return p;
}

template <class Figure>
void set_parameters(Figure& f, const std::vector<double>& x) {
    int k = 0;
    for (int j = 1; j <= f.a; ++j) f.shape(j) = x[k++];
    for (int j = 1; j <= f.dim; ++j) f.shift(j) = x[k++];
    for (int j = 1; j <= f.c; ++j) f.angles(j) = x[k++];
}

// Compares the point rows of A with central differences of foot_global.
template <class Figure>
void expect_rows_are_derivatives(Figure& f, const std::vector<double>& x0) {
    f.prepare_iteration();
    set_parameters(f, x0);
    f.solve_in_local_frame();
    f.outer_iteration();
    const Mat A = f.A;
    const double h = 1e-6;
    for (int j = 1; j <= f.u; ++j) {
        std::vector<double> xp = x0, xm = x0;
        xp[j - 1] += h;
        xm[j - 1] -= h;
        set_parameters(f, xp);
        f.solve_in_local_frame();
        const Mat fp = f.foot_global;
        set_parameters(f, xm);
        f.solve_in_local_frame();
        const Mat fm = f.foot_global;
        for (int k = 1; k <= f.n; ++k)
            for (int i = 1; i <= f.dim; ++i) {
                const double numeric = (fp(k, i) - fm(k, i)) / (2 * h);
                EXPECT_NEAR(A((k - 1) * f.dim + i, j), numeric, 1e-6)
                    << "point " << k << " coordinate " << i << " parameter " << j;
            }
    }
}

}  // namespace

TEST(ParametricOuterIteration, DesignRowsAreTheFootPointDerivatives) {
    Vec constants, approx;
    Mat pts = scattered_points(9);
    open_figure<circle_3d> circle(pts, constants, approx);
    expect_rows_are_derivatives(circle, {2.1, 0.9, -1.1, 0.55, 0.3, -0.5});
    open_figure<line_3d> line(pts, constants, approx);
    expect_rows_are_derivatives(line, {0.8, -1.2, 0.4, 1.1, 0.7});
}

TEST(ParametricOuterIteration, LineHasUnitOrthogonalityAndLocalZDerivatives) {
    Vec constants, approx;
    Mat pts = scattered_points(6);
    open_figure<line_3d> f(pts, constants, approx);
    f.prepare_iteration();
    set_parameters(f, {0.5, 0.2, -0.3, 0.4, -0.6});
    f.solve_in_local_frame();
    f.outer_iteration();  // leaves the values of the last point
    EXPECT_DOUBLE_EQ(f.orthogonality_du(1, 1), 1.0);
    for (int j = 1; j <= f.u; ++j) {
        EXPECT_DOUBLE_EQ(f.u_derivatives(1, j), f.work3(3, j)) << j;
        EXPECT_EQ(f.work5(1, j), 0.0) << j;
    }
}

TEST(ParametricOuterIteration, CircleOrthogonalityIsRadiusTimesAxisDistance) {
    Vec constants, approx;
    Mat pts = scattered_points(6);
    open_figure<circle_3d> f(pts, constants, approx);
    f.prepare_iteration();
    set_parameters(f, {1.7, 0.9, -1.1, 0.55, 0.3, -0.5});
    f.solve_in_local_frame();
    f.outer_iteration();
    const int k = f.n;  // the values left are those of the last point
    const double rho = std::hypot(f.local_points(k, 1), f.local_points(k, 2));
    EXPECT_NEAR(f.orthogonality_du(1, 1), 1.7 * rho, 1e-12);
}

TEST(ParametricOuterIteration, PointOnTheAxisOrZeroRadiusFailsWithAText) {
    // Eight points evenly round a circle and one at its centre; approximate values put the
    // centre exactly there, so that point's local coordinates are (0, 0, 0).
    Mat pts(9, 3);
    for (int k = 1; k <= 8; ++k) {
        pts(k, 1) = 4 + 3 * std::cos(0.785 * k);
        pts(k, 2) = -2 + 3 * std::sin(0.785 * k);
        pts(k, 3) = 1;
    }
    pts(9, 1) = 4;
    pts(9, 2) = -2;
    pts(9, 3) = 1;
    struct Case {
        double radius;
        const char* text;
    } cases[] = {
        {3.0, "The foot point of point 9 isn't unique (the point lies on the axis of the curve "
              "or the radius is zero)"},
        {0.0, "The foot point of point 1 isn't unique (the point lies on the axis of the curve "
              "or the radius is zero)"},
    };
    for (const Case& c : cases) {
        Vec constants;
        Vec approx(6);
        approx(1) = c.radius;
        approx(2) = 4;
        approx(3) = -2;
        approx(4) = 1;
        approx(5) = 0;
        approx(6) = 0;
        open_figure<circle_3d> f(pts, constants, approx);
        SCOPED_TRACE(c.radius);
        f.prepare_iteration();
        set_parameters(f, {c.radius, 4, -2, 1, 0, 0});
        f.solve_in_local_frame();
        expect_ke([&] { f.outer_iteration(); }, "kelmo_parametric_base::outer_iteration()", c.text);
        // Given as a job's approximate values, they lead to no fit: kelmo's own starts follow
        // and say why.
        std::ostringstream log;
        set_kelmo_log(&log);
        f.solve();
        set_kelmo_log(nullptr);
        EXPECT_TRUE(f.solved);
        EXPECT_NE(log.str().find(std::string("failed in kelmo_parametric_base::outer_iteration(): ") + c.text),
                  std::string::npos);
        EXPECT_NE(log.str().find("The approximate values given in the job did not lead to the fit"), std::string::npos);
    }
}

TEST(ParametricOuterIteration, CovariancePathUsesTheClosedFormFootPoints) {
    Vec constants, approx;
    Mat pts = scattered_points(7);
    BandMat cov = diagonal_covariance(21, 1.0);
    open_figure<circle_3d> plain(pts, constants, approx), weighted(pts, cov, constants, approx);
    for (open_figure<circle_3d>* f : {&plain, &weighted}) {
        f->prepare_iteration();
        set_parameters(*f, {2.0, 1.0, -1.0, 0.5, 0.6, -0.5});
        f->solve_in_local_frame();
    }
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(weighted.curve_parameters(k), plain.curve_parameters(k));
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(weighted.foot_global(k, i), plain.foot_global(k, i));
    }
}
