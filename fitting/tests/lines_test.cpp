// Tests of the 2-D and 3-D lines: reference data sets, synthetic lines in general
// orientation, SciPy fits of noisy lines, start values, point counts, covariance and text.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include "curve_test_data.h"
#include "lines.h"
#include "open_figure.h"

using namespace curve_test;

namespace {

// Used for the direction angles below; pi/2 gives a vertical 2-D line and pi/2 - 1e-12 bounds the
// along-y kappa ranges.
constexpr double pi = std::numbers::pi;

// A point (px, py) and a direction (dx, dy); the fitted direction comes unit from solve_line_2d,
// while a reference direction may have any length.
struct Line2 {
    double px, py, dx, dy;
};

// Distance of a reference point from the fitted line and the angle between the directions:
// the two ways two lines can differ.
void expect_same_line_2d(const Line2& fit, const Line2& ref, double tol) {
    const double l = std::hypot(ref.dx, ref.dy);
    const double rx = ref.dx / l, ry = ref.dy / l;
    // 2-D cross product of the point difference with the unit fitted direction, i.e. the
    // perpendicular distance; e.g. fit through (0,0) along (1,0), reference point (3,2): off = 3*0
    // - 2*1 = -2, distance 2.
    const double off = (ref.px - fit.px) * fit.dy - (ref.py - fit.py) * fit.dx;
    EXPECT_LE(std::fabs(off), tol) << "reference point off the fitted line";
    // A reversed direction also gives 0 here, so the sign of the direction is never checked.
    EXPECT_LE(std::fabs(rx * fit.dy - ry * fit.dx), tol) << "directions differ";
}

// The distance is the length of (rp - p) x unit(d), so d need not be unit; the direction check is
// left to line_angle.
void expect_same_line_3d(const V3& p, const V3& d, const V3& rp, const V3& rd, double tol) {
    EXPECT_LE(norm(cross(sub(rp, p), unit(d))), tol) << "reference point off the fitted line";
    EXPECT_LE(line_angle(d, rd), tol) << "directions differ";
}

// Solves with empty constants and start values; x(1), x(2) are the point and x(3) the angle kappa,
// whose cosine and sine give a unit direction.
Line2 solve_line_2d(Mat pts) {
    Vec constants, approx;
    open_figure<line_2d> f(pts, constants, approx);
    f.solve();
    const Vec x = f.get_solution();
    return {x(1), x(2), std::cos(x(3)), std::sin(x(3))};
}

struct Line3 {
    V3 p, d;
};

// x(1..3) is the point, and x(4), x(5) are the two angles that axis_of turns into the direction.
Line3 solve_line_3d(Mat pts) {
    Vec constants, approx;
    open_figure<line_3d> f(pts, constants, approx);
    f.solve();
    const Vec x = f.get_solution();
    return {{x(1), x(2), x(3)}, axis_of(x(4), x(5))};
}

}  // namespace

// ---- Reference data sets -------------------------------------------------------------------

TEST(Line2dReference, AgreesWithEveryReferenceFit) {
    for (const char* name : {"lin2d1", "lin2d2", "lin2d3", "lin2d9", "lin2d10", "lin2d17"}) {
        SCOPED_TRACE(name);
        const auto rows = read_ds(std::string("nist/Line2d/") + name + ".ds");
        const auto ref = read_fit(std::string("nist/Line2d/") + name + ".fit");
        // The data lie in a coordinate plane: the 2-D job takes the two varying columns.
        std::vector<int> cols;
        // A column counts as constant when every row equals the first row there; only the varying
        // columns go to the 2-D fit.
        for (int j = 0; j < 3; ++j) {
            bool constant = true;
            for (const auto& r : rows) constant = constant && r[j] == rows[0][j];
            if (!constant) cols.push_back(j);
        }
        // Exactly two must vary, or the data do not lie in a coordinate plane and no 2-D job can
        // be formed.
        ASSERT_EQ(cols.size(), 2u);
        const Line2 fit = solve_line_2d(to_points(rows, cols));
        const Line2 want{ref[cols[0]], ref[cols[1]], ref[3 + cols[0]], ref[3 + cols[1]]};
        expect_same_line_2d(fit, want, 1e-5);
    }
}

TEST(Line3dReference, AgreesWithEveryReferenceFit) {
    for (const char* name : {"lin3", "lin8", "lin17"}) {
        SCOPED_TRACE(name);
        const auto rows = read_ds(std::string("nist/Line3d/") + name + ".ds");
        const auto ref = read_fit(std::string("nist/Line3d/") + name + ".fit");
        const Line3 fit = solve_line_3d(to_points(rows, {0, 1, 2}));
        expect_same_line_3d(fit.p, fit.d, {ref[0], ref[1], ref[2]}, {ref[3], ref[4], ref[5]},
                            1e-5);
        // The constraint holds the shift point at the centroid, the reference's point.
        EXPECT_LE(norm(sub(fit.p, {ref[0], ref[1], ref[2]})), 1e-5);
    }
}

// ---- Synthetic lines -----------------------------------------------------------------------

TEST(Line2dSynthetic, NoiseFreeLinesInEveryQuadrantAreExact) {
    // The angles cover all four quadrants, plus pi/2 (vertical) and 3.0 (nearly pi), where a
    // slope-based fit would fail.
    struct Case {
        double px, py, angle;
        int n;
    } cases[] = {
        {1.5, -2.0, 0.4, 5},      {-30.0, 12.0, 1.9, 12},  {0.0, 0.0, -2.7, 3},
        {250.0, 80.0, -0.9, 40},  {0.2, 0.3, pi / 2, 6},   {-4.0, 7.0, 3.0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Mat pts(c.n, 2);
        const double dx = std::cos(c.angle), dy = std::sin(c.angle);
        for (int k = 1; k <= c.n; ++k) {
            // Uneven spacing along the line; for n = 5: k=1 gives -1.3, k=2 gives 0.4, k=3 gives
            // 1.2.
            const double t = -3.0 + 7.0 * k / c.n + 0.3 * (k % 3);
            pts(k, 1) = c.px + t * dx;
            pts(k, 2) = c.py + t * dy;
        }
        expect_same_line_2d(solve_line_2d(pts), {c.px, c.py, dx, dy}, 1e-6);
    }
}

TEST(Line3dSynthetic, NoiseFreeLinesInGeneralDirectionsAreExact) {
    struct Case {
        V3 p, d;
        int n;
    } cases[] = {
        {{1, 2, 3}, {0.3, -0.5, 0.8}, 4},
        {{-100, 50, 20}, {-0.6, 0.7, 0.2}, 25},
        {{0.01, -0.02, 0.03}, {0.1, 0.2, -0.97}, 10},
        {{5, 5, 5}, {0.0, 1.0, 0.0}, 8},
        {{-7, 3, 1}, {-0.2, -0.3, -0.5}, 60},
        {{300, -400, 12}, {0.9, 0.1, 0.3}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // The case directions are not unit (e.g. {-0.2,-0.3,-0.5}); normalising makes t a true
        // distance along the line.
        const V3 d = unit(c.d);
        Mat pts(c.n, 3);
        for (int k = 1; k <= c.n; ++k) {
            const double t = -2.0 + 5.0 * k / c.n + 0.1 * (k % 4);
            for (int j = 0; j < 3; ++j) pts(k, j + 1) = c.p[j] + t * d[j];
        }
        const Line3 fit = solve_line_3d(pts);
        expect_same_line_3d(fit.p, fit.d, c.p, d, 1e-6);
    }
}

TEST(LinesNoisy, AgreeWithSciPyOrthogonalDistanceFits) {
    // Each k reads one 2-D and one 3-D file; a 2-D .fit holds the point in ref2[0..1] and the
    // direction in ref2[2..3].
    for (int k = 1; k <= 3; ++k) {
        const std::string name2 = "lines/noisy_line2d_" + std::to_string(k);
        SCOPED_TRACE(name2);
        const auto ref2 = read_fit(name2 + ".fit");
        const Line2 fit2 = solve_line_2d(to_points(read_ds(name2 + ".ds"), {0, 1}));
        expect_same_line_2d(fit2, {ref2[0], ref2[1], ref2[2], ref2[3]}, 1e-5);

        const std::string name3 = "lines/noisy_line3d_" + std::to_string(k);
        SCOPED_TRACE(name3);
        const auto ref3 = read_fit(name3 + ".fit");
        const Line3 fit3 = solve_line_3d(to_points(read_ds(name3 + ".ds"), {0, 1, 2}));
        expect_same_line_3d(fit3.p, fit3.d, {ref3[0], ref3[1], ref3[2]},
                            {ref3[3], ref3[4], ref3[5]}, 1e-5);
    }
}

// ---- Start values --------------------------------------------------------------------------

TEST(Line2dStart, KappaFollowsTheDirectionOfThePoints) {
    // A line's direction is fixed only up to sign, so kappa may lie in either of two ranges that
    // differ by pi.
    struct Case {
        double dx, dy;
        double lo1, hi1, lo2, hi2;  // kappa in one of the two ranges
    } cases[] = {
        {1, -1, -pi / 2, 0, pi / 2, pi},           // falling with x
        {1, 1, 0, pi / 2, -pi, -pi / 2},           // rising with x
        {0, 1, pi / 2 - 1e-12, pi / 2 + 1e-12, -pi / 2 - 1e-12, -pi / 2 + 1e-12},  // along y
    };
    for (const Case& c : cases) {
        Mat pts(5, 2);
        for (int k = 1; k <= 5; ++k) {
            pts(k, 1) = 3 + k * c.dx;
            pts(k, 2) = -1 + k * c.dy;
        }
        Vec constants, approx;
        open_figure<line_2d> f(pts, constants, approx);
        f.ApproxSolution();
        const double kappa = f.angles(1);
        EXPECT_TRUE((kappa > c.lo1 && kappa < c.hi1) || (kappa > c.lo2 && kappa < c.hi2))
            << "kappa " << kappa;
        // The start shift is expected at the centroid; the mean of k = 1..5 is 3, hence 3 + 3*dx.
        EXPECT_DOUBLE_EQ(f.shift(1), 3 + 3 * c.dx);
        EXPECT_DOUBLE_EQ(f.shift(2), -1 + 3 * c.dy);
    }
}

TEST(Line3dStart, DirectionPointsAwayFromTheCentroidAndGivesTheAngles) {
    // Along x: the angles lock at omega = -pi/2, fi = +-pi/2.
    Mat along_x(4, 3);
    for (int k = 1; k <= 4; ++k) {
        along_x(k, 1) = k;
        along_x(k, 2) = 2;
        along_x(k, 3) = -1;
    }
    Vec constants, approx;
    open_figure<line_3d> fx(along_x, constants, approx);
    fx.ApproxSolution();
    // Along x, omega is expected exactly and fi only in magnitude, since its sign follows the
    // direction chosen.
    EXPECT_DOUBLE_EQ(fx.angles(1), -pi / 2);
    EXPECT_NEAR(std::fabs(fx.angles(2)), pi / 2, 1e-7);

    // General direction: d . centroid <= 0 and the angles reproduce d.
    Mat pts(6, 3);
    const V3 d = unit({0.3, -0.5, 0.8});
    for (int k = 1; k <= 6; ++k)
        for (int j = 0; j < 3; ++j) pts(k, j + 1) = 10.0 * (j + 1) + (k - 3.5) * d[j];
    open_figure<line_3d> f(pts, constants, approx);
    f.ApproxSolution();
    const V3 start = axis_of(f.angles(1), f.angles(2));
    EXPECT_LE(line_angle(start, d), 1e-12);
    // The start direction's sign must make its dot product with the centroid (cx, cy, cz) not
    // positive.
    EXPECT_LE(dot(start, {f.cx, f.cy, f.cz}), 0);
    EXPECT_DOUBLE_EQ(f.shift(3), 30);
}

// ---- Point counts --------------------------------------------------------------------------

TEST(LinesPointCount, MinimumCountsOfBothLines) {
    // Returns "solved" or the exception's where and description, so both the refusal and its exact
    // text are compared.
    const auto try_solve = [](kelmo_base& f) -> std::string {
        try {
            f.solve();
            return "solved";
        } catch (const ke_exception& e) {
            return e.where + ": " + e.description;
        }
    };
    const std::string refused =
        "kelmo_base::solve: There is no enough points to create the asked figure";
    Vec constants, approx;
    Mat three(3, 3), four(4, 3), two(2, 2), one(1, 2);
    // Column 2 gets an extra 0.1*k*k, bending the points (k, 2k, 3k) off a straight line so the
    // fits are not degenerate; three 3-D points are expected refused, four accepted.
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 3; ++j) {
            if (k <= 3) three(k, j) = k * j + 0.1 * (j == 2 ? k * k : 0);
            four(k, j) = k * j + 0.1 * (j == 2 ? k * k : 0);
        }
    // The two points (1,2) and (4,-2) differ by (3,-4), unit direction (0.6,-0.8), which the final
    // check compares with kappa's direction by a cross product.
    two(1, 1) = 1;
    two(1, 2) = 2;
    two(2, 1) = 4;
    two(2, 2) = -2;
    one(1, 1) = 1;
    one(1, 2) = 1;
    open_figure<line_3d> l3_3(three, constants, approx), l3_4(four, constants, approx);
    open_figure<line_2d> l2_2(two, constants, approx), l2_1(one, constants, approx);
    EXPECT_EQ(try_solve(l3_3), refused);
    EXPECT_EQ(try_solve(l3_4), "solved");
    EXPECT_EQ(try_solve(l2_2), "solved");
    EXPECT_EQ(try_solve(l2_1), refused);
    // Two points fix the line exactly.
    EXPECT_NEAR(std::cos(l2_2.angles(1)) * -0.8 - std::sin(l2_2.angles(1)) * 0.6, 0, 1e-6);
}

// ---- Covariance ----------------------------------------------------------------------------

TEST(LinesCovariance, EqualVariancesGiveTheUnweightedLine) {
    const auto rows2 = read_ds("lines/noisy_line2d_1.ds");
    Mat p2 = to_points(rows2, {0, 1});
    Vec constants, approx;
    // Every one of the 2n coordinates gets variance 1e-4; equal variances scale all weights alike,
    // so the line must match the unweighted one and sig0apr is expected to be 1e-2, the square
    // root.
    BandMat cov2 = diagonal_covariance(2 * static_cast<int>(rows2.size()), 1e-4);
    open_figure<line_2d> plain2(p2, constants, approx), weighted2(p2, cov2, constants, approx);
    plain2.solve();
    weighted2.solve();
    expect_same_line_2d({weighted2.x(1), weighted2.x(2), std::cos(weighted2.x(3)),
                         std::sin(weighted2.x(3))},
                        {plain2.x(1), plain2.x(2), std::cos(plain2.x(3)), std::sin(plain2.x(3))},
                        1e-6);
    EXPECT_NEAR(weighted2.sig0apr, 1e-2, 1e-15);

    const auto rows3 = read_ds("lines/noisy_line3d_1.ds");
    Mat p3 = to_points(rows3, {0, 1, 2});
    // Same check in 3-D with 3n coordinates of variance 4e-4; only the line is compared here, not
    // sig0apr.
    BandMat cov3 = diagonal_covariance(3 * static_cast<int>(rows3.size()), 4e-4);
    open_figure<line_3d> plain3(p3, constants, approx), weighted3(p3, cov3, constants, approx);
    plain3.solve();
    weighted3.solve();
    expect_same_line_3d({weighted3.x(1), weighted3.x(2), weighted3.x(3)},
                        axis_of(weighted3.x(4), weighted3.x(5)),
                        {plain3.x(1), plain3.x(2), plain3.x(3)}, axis_of(plain3.x(4), plain3.x(5)),
                        1e-6);
    // The foot points are the closed-form ones: every residual is orthogonal to the line.
    const V3 d = axis_of(weighted3.x(4), weighted3.x(5));
    // Residual from each measured point to its fitted foot point; its component along the fitted
    // direction must vanish to 1e-4.
    for (int k = 1; k <= weighted3.n; ++k) {
        const V3 r = {p3(k, 1) - weighted3.foot_global(k, 1), p3(k, 2) - weighted3.foot_global(k, 2),
                      p3(k, 3) - weighted3.foot_global(k, 3)};
        EXPECT_NEAR(dot(r, d), 0, 1e-4);
    }
}

// ---- Texts ---------------------------------------------------------------------------------

TEST(LinesHeading, HeadingsBeforeAndAfterSolving) {
    // The points run along z at x = 1 with y alternating by 0.001, so the printed parallel vector
    // must be close to (0,0,1).
    Mat pts(5, 3);
    for (int k = 1; k <= 5; ++k) {
        pts(k, 1) = 1;
        pts(k, 2) = 2 + 0.001 * (k % 2);
        pts(k, 3) = k;
    }
    Vec constants, approx;
    open_figure<line_3d> f(pts, constants, approx);
    // Gives the heading written before solving and the text written after it, compared separately
    // below.
    const auto [before, text] = headings_around_solve(f);
    EXPECT_EQ(before,
              "\nline_3d (without constraints)"
              "\nThe equation of line_3d (by ISO 10360-6) is x=0, y=0, z=u"
              "\nComputed constants and their mean errors are (in order "
              "X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],mfi[rad])");
    const std::string head = "\nline_3d (without constraints)\nThe parallel vector of line is: \n3 1\n\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    EXPECT_LE(line_angle(printed_vector(text, "is: \n"), {0, 0, 1}), 1e-6);
    EXPECT_NE(text.find(" \n\n\nThe equation of line_3d"), std::string::npos) << text;

    // Three exact points on y = 2x; only the heading text is checked for the 2-D line.
    Mat p2(3, 2);
    for (int k = 1; k <= 3; ++k) {
        p2(k, 1) = k;
        p2(k, 2) = 2 * k;
    }
    open_figure<line_2d> g(p2, constants, approx);
    g.solve();
    std::ostringstream h2;
    g.write_heading(h2);
    EXPECT_EQ(h2.str(),
              "\nline_2d (without constraints)"
              "\nThe equation of line_2d (by ISO 10360-6) is y=0"
              "\nComputed constants and their mean errors are (in order "
              "X0,mX0,Y0,mY0,kappa[rad],mkappa[rad])");
}

// ---- Job files -----------------------------------------------------------------------------

TEST(LinesJob, BothKeywordsFitFromAJobWithAndWithoutCovariance) {
    const auto rows2 = read_ds("lines/noisy_line2d_3.ds");
    const auto rows3 = read_ds("lines/noisy_line3d_1.ds");
    const Mat p2 = to_points(rows2, {0, 1}), p3 = to_points(rows3, {0, 1, 2});
    // Four blocks in order: 2-D plain, 2-D with the extra argument 4e-6, 3-D plain, 3-D with 1e-4;
    // the blocks given that argument are the ones later expected to report KNOWN.
    const std::string report = run_job_text(job_block("line_2d", p2) + job_block("line_2d", p2, {}, 4e-6) +
                                            job_block("line_3d", p3) + job_block("line_3d", p3, {}, 1e-4));
    const auto ref2 = read_fit("lines/noisy_line2d_3.fit");
    const auto ref3 = read_fit("lines/noisy_line3d_1.fit");
    std::size_t from = 0;
    for (int block = 0; block < 4; ++block) {
        SCOPED_TRACE(block);
        // Each search starts where the previous block's covariance line was found, so the blocks
        // are read in job order.
        from = report.find("(without constraints)", from);
        ASSERT_NE(from, std::string::npos) << report;
        const bool two_d = block < 2;
        const auto x = reported_parameters(report, two_d ? 3 : 5, from);
        ASSERT_EQ(x.size(), two_d ? 3u : 5u) << report;
        // The report prints 6 significant digits.
        if (two_d)
            expect_same_line_2d({x[0], x[1], std::cos(x[2]), std::sin(x[2])},
                                {ref2[0], ref2[1], ref2[2], ref2[3]}, 1e-4);
        else
            expect_same_line_3d({x[0], x[1], x[2]}, axis_of(x[3], x[4]), {ref3[0], ref3[1], ref3[2]},
                                {ref3[3], ref3[4], ref3[5]}, 1e-4);
        // Odd-numbered blocks carry the covariance.
        const bool known = block % 2 == 1;
        const auto next = report.find("The covariant matrix of measuring is ", from);
        ASSERT_NE(next, std::string::npos);
        // 37 is the length of "The covariant matrix of measuring is "; the next five characters
        // are "KNOWN" or the start of "UNKNOWN".
        EXPECT_EQ(report.compare(next + 37, 5, known ? "KNOWN" : "UNKNO"), 0);
        from = next;
    }
    // No block may have raised an error anywhere in the report.
    EXPECT_EQ(report.find("exception"), std::string::npos) << report;
}
