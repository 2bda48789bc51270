// The circular cylinder and the fixed-radius cylinder: closed-form foot points (a point on
// the axis included), derivatives, fits of exact, noisy and reference sets, the two
// approximate-solution routes, the fixed-radius row and the report heading.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "cylinder.h"
#include "open_figure.h"
#include "surface_test_data.h"

using namespace surface_test;

namespace {

// Axis point, direction and radius of a fitted cylinder (parameters R, X0, Y0, Z0, om, fi).
struct cylinder_geometry {
    V3 point, axis;
    double radius;
};

cylinder_geometry geometry_of(const Vec& x) {
    return {v3(x, 2), axis_of(x(5), x(6)), std::fabs(x(1))};
}

// Same axis (point and direction) and radius within tol; the axis point is the one
// nearest to the centroid in both.
void expect_same_cylinder(const cylinder_geometry& g, const std::vector<double>& ref, double tol) {
    const V3 p = v3(ref, 0), d = v3(ref, 3);
    EXPECT_LT(line_angle(g.axis, d), tol);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(g.point[j], p[j], tol) << "axis point " << j;
    EXPECT_NEAR(g.radius, ref[6], tol);
}

}  // namespace

TEST(CylinderFootPoint, ClosedFormCases) {
    struct Case {
        double r, x, y, z;
        V3 foot;
    } cases[] = {
        {2, 3, 4, 7, {1.2, 1.6, 7}},          // outside
        {2, 0.3, -0.4, -1, {1.2, -1.6, -1}},  // inside
        {2, 0, 0, 5, {2, 0, 5}},              // on the axis: a point of the surface, not itself
        {2, 1e-170, 0, 0, {2, 0, 0}},         // squares would underflow to 0
        {2, 0, -1e-200, 1, {0, -2, 1}},
    };
    for (const Case& c : cases) {
        Float foot[3];
        cylinder_foot_point(c.r, c.x, c.y, c.z, foot);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(foot[j], c.foot[j], 1e-15) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(CylinderLinearize, DerivativesMatchDifferences) {
    on_fixture<cylinder> on("surfaces/exact_cylinder_1.ds");
    auto& f = on.figure;
    prepare(f, {1.7, 0.1, 0.2, 0.3, 0.4, 0.5});
    for (const V3& x : {V3{1.0, 2.0, 3.0}, V3{-0.5, 0.2, -4.0}}) check_derivatives(f, x, 1e-6);
}

TEST(CylinderLinearize, AxisPointRowIsTheDerivativeOfThePositionAlongTheAxis) {
    on_fixture<cylinder> on("surfaces/exact_cylinder_1.ds");
    auto& f = on.figure;
    const std::vector<double> p = {1.7, 0.1, 0.2, 0.3, 0.4, 0.5};
    prepare(f, p);
    auto g = [&](const std::vector<double>& q) {
        const V3 d = axis_of(q[4], q[5]);
        return dot(d, sub(V3{q[1], q[2], q[3]}, V3{f.ref[0], f.ref[1], f.ref[2]}));
    };
    f.linearize(1);
    const int row = f.n * 3 + 1;
    EXPECT_NEAR(f.w(row), -g(p), 1e-15);
    EXPECT_EQ(f.A(row, 1), 0.0);
    for (int k = 2; k <= 6; ++k) {
        std::vector<double> up = p, down = p;
        up[k - 1] += 1e-6;
        down[k - 1] -= 1e-6;
        EXPECT_NEAR(f.A(row, k), (g(up) - g(down)) / 2e-6, 1e-8) << "column " << k;
    }
}

TEST(CylinderFit, ExactSetsGiveTheTrueCylinder) {
    for_each_fixture("surfaces", {"exact_cylinder_1", "exact_cylinder_2", "exact_cylinder_3"},
                     [](const Mat& pts, const std::vector<double>& ref) {
        auto free_fit = fit("cylinder", pts);
        expect_same_cylinder(geometry_of(free_fit->figure->get_solution()), ref, 1e-6);
        auto fixed = fit("cylinder_radius", pts, {ref[6]});
        expect_same_cylinder(geometry_of(fixed->figure->get_solution()), ref, 1e-6);
        // The same through the general foot-point search (a covariance matrix is given).
        auto general = fit("cylinder", pts, {}, {}, true);
        expect_same_cylinder(geometry_of(general->figure->get_solution()), ref, 1e-6);
    });
}

TEST(CylinderFit, NoisySetsAgreeWithScipy) {
    for_each_fixture("surfaces", {"noisy_cylinder_1", "noisy_cylinder_2", "noisy_cylinder_3"},
                     [](const Mat& pts, const std::vector<double>& ref) {
        expect_same_cylinder(geometry_of(fit("cylinder", pts)->figure->get_solution()), ref, 1e-5);
    });
}

TEST(CylinderFit, ReferenceFitsOfTheTestingSystem) {
    // cyl29 (110 points) and cyl21 (462) start from a nested fit of 100 random points.
    for_each_fixture("nist/Cylinder", {"cyl21", "cyl23", "cyl29"},
                     [](const Mat& pts, std::vector<double> ref) {
        ref[6] /= 2;  // the reference gives the diameter
        expect_same_cylinder(geometry_of(fit("cylinder", pts)->figure->get_solution()), ref, 1e-5);
    });
}

TEST(CylinderFit, PointOnTheAxisIsNeverItsOwnFootPoint) {
    // Axis along z through the origin, so the local frame is the input frame exactly and the
    // extra point lies on the axis in every iteration that starts from the true values.
    Mat pts = section_and_axis_point(12, 2, 2, 0.5, -6.5, 1, 0.25);
    for (bool general : {false, true}) {
        SCOPED_TRACE(general ? "general search" : "closed form");
        started_on_axis<cylinder> s(pts, {2}, 6, general);
        auto& f = *s.figure;
        f.solve_in_local_frame();
        // The foot point of the axis point is a point of the surface: misclosure R.
        const Float dxy = std::hypot(f.foot_global(13, 1), f.foot_global(13, 2));
        EXPECT_NEAR(dxy, 2.0, 1e-9);
        EXPECT_NEAR(f.foot_global(13, 3), 0.25, 1e-9);
        expect_finite_solution(f);
        EXPECT_GT(f.get_apo(), 0.1);  // the axis point's distance R shows in the residuals
    }
}

TEST(CylinderRadius, FourPointsSolveWithTwoConstraintRows) {
    const Mat all = read_points("surfaces/exact_cylinder_1.ds");
    const std::vector<double> ref = read_fit("surfaces/exact_cylinder_1.fit");
    Mat pts(4, 3);
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 3; ++j) pts(k, j) = all(k * 7, j);
    auto f = fit("cylinder_radius", pts, {ref[6]});
    EXPECT_EQ(f->figure->constraint_count(), 2);
    EXPECT_EQ(f->figure->equation_count(), f->figure->parameter_count());
    const Vec x = f->figure->get_solution();
    EXPECT_NEAR(x(1), ref[6], 1e-6);
    // Four points leave the axis free to turn; every point still lies on the cylinder.
    const V3 d = axis_of(x(5), x(6));
    for (int k = 1; k <= 4; ++k) {
        const V3 v = sub(V3{pts(k, 1), pts(k, 2), pts(k, 3)}, v3(x, 2));
        EXPECT_NEAR(norm(sub(v, scale(d, dot(v, d)))), ref[6], 1e-6);
    }
}

TEST(CylinderRadius, KeepsTheGivenRadiusOnANoisySet) {
    const Mat pts = read_points("surfaces/noisy_cylinder_2.ds");
    auto f = fit("cylinder_radius", pts, {0.55});
    EXPECT_NEAR(f->figure->get_solution()(1), 0.55, 1e-6);
}

TEST(CylinderApprox, StartsFromALineACircleAndTheOtherPrincipalDirections) {
    // Points of a cylinder at three heights: a long one, where the line (attempt 1) and the
    // largest principal direction lie along the axis, and a short band (whose points lie
    // nearly in one plane), where the circle (attempt 2) and the smallest principal direction
    // (attempt 4) do; on the long one the section's circle (attempt 5) places the axis as
    // well. The reference point is the centroid, for every start.
    const V3 c = {1, 2, 3}, d = axis_of(0.3, -0.2);
    const V3 e1 = local_x_of(0.3, -0.2, 0);
    const V3 e2 = cross(d, e1);
    auto band = [&](double spacing) {
        Mat pts(24, 3);
        for (int k = 1; k <= 24; ++k) {
            const double t = k * 2 * M_PI / 24;
            const double h = (k % 3 - 1) * spacing;
            const V3 p = add(add(c, scale(d, h)),
                             add(scale(e1, 1.5 * std::cos(t)), scale(e2, 1.5 * std::sin(t))));
            for (int j = 1; j <= 3; ++j) pts(k, j) = p[j - 1];
        }
        return pts;
    };
    Mat pts = band(0.3);
    Vec none, no_approx;
    struct Case {
        int attempt;
        double spacing;
        bool along_axis;  // the start's axis is the cylinder's, else across it
    } cases[] = {{1, 4.0, true}, {2, 0.3, true}, {3, 0.3, false}, {4, 0.3, true}, {1, 0.3, false},
                 {5, 4.0, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.attempt);
        SCOPED_TRACE(k.spacing);
        Mat mine = band(k.spacing);
        open_figure<cylinder> f(mine, none, no_approx);
        f.starts()[static_cast<std::size_t>(k.attempt - 1)].place();
        const double angle = line_angle(axis_of(f.angles(1), f.angles(2)), d);
        // The nested fits stop at a correction of 1e-5.
        if (k.along_axis)
            EXPECT_LT(angle, 1e-4);
        else
            EXPECT_GT(angle, 1.5);
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(f.shift(j), c[j - 1], 1e-4);
            EXPECT_NEAR(f.ref[j - 1], c[j - 1], 1e-12);
        }
    }
    // The short band through the solver: every principal start runs, the best is the true
    // cylinder, which leaves no doubt for the further starts.
    auto solved = fit("cylinder", band(0.3));
    int principal = 0;
    for (const named_start& s : solved->figure->starts()) principal += s.further ? 0 : 1;
    EXPECT_EQ(solved->figure->attempt_count(), principal);
    const Vec x = solved->figure->get_solution();
    EXPECT_LT(line_angle(axis_of(x(5), x(6)), d), 1e-6);
    EXPECT_NEAR(x(1), 1.5, 1e-6);
    // Five points are enough for a cylinder but not for the circle of the second route.
    Mat five(5, 3);
    for (int k = 1; k <= 5; ++k)
        for (int j = 1; j <= 3; ++j) five(k, j) = pts(k, j);
    open_figure<cylinder> f(five, none, no_approx);
    // The nested circle must refuse five points.
    expect_ke([&] { f.starts()[1].place(); }, "kelmo_base::solve",
              "There is no enough points to create the asked figure");
}

TEST(CylinderApprox, RadiusStartsAsTheMeanDistanceFromTheStartAxis) {
    const Mat pts = read_points("surfaces/exact_cylinder_2.ds");
    Mat mine = pts;
    Vec none, no_approx, fixed(1);
    fixed(1) = 0.75;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        SCOPED_TRACE(attempt);
        open_figure<cylinder> f(mine, none, no_approx);
        f.starts()[static_cast<std::size_t>(attempt - 1)].place();
        const V3 p = {f.shift(1), f.shift(2), f.shift(3)}, d = axis_of(f.angles(1), f.angles(2));
        double sum = 0;
        for (int k = 1; k <= f.n; ++k)
            sum += norm(cross(sub(V3{pts(k, 1), pts(k, 2), pts(k, 3)}, p), d));
        EXPECT_NEAR(f.shape(1), sum / f.n, 1e-12);
        open_figure<cylinder_radius> g(mine, fixed, no_approx);
        g.starts()[static_cast<std::size_t>(attempt - 1)].place();
        EXPECT_EQ(g.shape(1), 0.75);
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(g.shift(j), f.shift(j));
    }
}

TEST(CylinderReport, AxisDirectionOnlyOnceSolved) {
    const Mat pts = read_points("surfaces/exact_cylinder_1.ds");
    const std::vector<double> ref = read_fit("surfaces/exact_cylinder_1.fit");
    for (const char* keyword : {"cylinder", "cylinder_radius"}) {
        SCOPED_TRACE(keyword);
        const bool fixed = std::string(keyword) == "cylinder_radius";
        Mat mine = pts;
        Vec consts(fixed ? 1 : 0), no_approx;
        if (fixed) consts(1) = ref[6];
        auto f = create_figure(keyword, mine, nullptr, consts, no_approx);
        const auto [before, text] = headings_around_solve(*f);
        EXPECT_EQ(before.find("axis is"), std::string::npos);
        const std::string axis_line = fixed ? "\nThe normal vector of cylinder_radius axis is: \n"
                                            : "\nThe vector of cylinder axis is: \n";
        EXPECT_EQ(text.rfind(std::string("\n") + keyword +
                                 (fixed ? " (with fixed radius)" : " (without constraints)") +
                                 axis_line,
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find("\nThe equation of cylinder (by ISO 10360-6) is (1/2)*(x^2+y^2-r^2)=0"
                            "\nComputed parameters and their standard deviations are (in order "
                            "R,mR,X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],mfi[rad])"),
                  std::string::npos);
        // The printed direction is the fitted axis.
        EXPECT_LT(line_angle(printed_vector(text, "axis is: \n"), v3(ref, 3)), 1e-6);
    }
}

TEST(CylinderJob, BothKeywordsFitFromAJobFile) {
    const Mat pts = read_points("surfaces/noisy_cylinder_1.ds");
    const std::vector<double> ref = read_fit("surfaces/noisy_cylinder_1.fit");
    const std::string report =
        run_job_text(job_block("cylinder", pts) + job_block("cylinder_radius", pts, {2.0}), 17);
    EXPECT_EQ(report.find("exception"), std::string::npos) << report;
    const auto blocks = report_parameters(report);
    ASSERT_EQ(blocks.size(), 2u);
    for (const auto& b : blocks) ASSERT_EQ(b.size(), 12u);  // value and deviation each
    Vec x(6);
    for (int k = 1; k <= 6; ++k) x(k) = blocks[0][2 * (k - 1)];
    expect_same_cylinder(geometry_of(x), ref, 1e-5);
    EXPECT_NEAR(blocks[1][0], 2.0, 1e-6);
}
