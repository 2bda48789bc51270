// Start values that do not lead a fit astray: the principal directions and the section
// spread they come from, the solver keeping the best of all attempts, and seeded tables of
// noise-free short cylinders, short cones and elliptic cylinders that must fit exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "axis_scan.h"
#include "figure_factory.h"
#include "fit_test_support.h"
#include "random_surfaces.h"
#include "start_policy.h"
#include "start_values.h"
#include "test_figures.h"

namespace {

namespace rs = random_surfaces;

// The solution of `keyword` on the points; a failure of the fit fails the test.
Vec fit(const std::string& keyword, const Mat& points, std::vector<double> constants = {}) {
    Vec consts(static_cast<linalg::Index>(constants.size())), no_approx;
    for (std::size_t k = 0; k < constants.size(); ++k) consts(static_cast<linalg::Index>(k + 1)) = constants[k];
    auto f = create_figure(keyword, points, nullptr, consts, no_approx);
    try {
        f->solve();
    } catch (const ke_exception& e) {
        ADD_FAILURE() << keyword << ": " << e.where << ": " << e.description;
        return Vec();
    }
    return f->get_solution();
}

// R (rotation by the angles (a, b, c) about x, y, z) diag(values) R^T: a matrix whose
// eigen-decomposition is known.
void rotated_diagonal(const double values[3], double a, double b, double c, Float S[3][3], double R[3][3]) {
    const double Rx[3][3] = {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
    const double Ry[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
    const double Rz[3][3] = {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}};
    double T[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) T[i][j] += Ry[i][k] * Rx[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = 0;
            for (int k = 0; k < 3; ++k) R[i][j] += Rz[i][k] * T[k][j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            S[i][j] = 0;
            for (int k = 0; k < 3; ++k) S[i][j] += R[i][k] * values[k] * R[j][k];
        }
}

}  // namespace

TEST(StartValues, JacobiFindsTheEigenvectorsOfARotatedDiagonal) {
    struct Case {
        const char* what;
        double values[3];  // descending
        double a, b, c;
    } cases[] = {
        {"distinct values, general rotation", {5, 2, 0.5}, 0.3, -1.1, 2.0},
        {"already diagonal", {3, 2, 1}, 0, 0, 0},
        {"a repeated pair (a circle's scatter)", {4, 1, 1}, 0.7, 0.2, -0.4},
        {"a zero value (points in a plane)", {2, 1, 0}, -0.5, 0.9, 0.1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Float S[3][3];
        double R[3][3];
        rotated_diagonal(k.values, k.a, k.b, k.c, S, R);
        const symmetric_eigen_3 e = jacobi_eigen_3(S);
        for (int m = 0; m < 3; ++m) {
            EXPECT_NEAR(e.values[m], k.values[m], 1e-12);
            const rs::V3 v = {e.vectors[m][0], e.vectors[m][1], e.vectors[m][2]};
            EXPECT_NEAR(rs::norm(v), 1, 1e-12);
            // A repeated value has any vector of its plane; a distinct one is column m of R.
            const bool repeated = (m > 0 && k.values[m] == k.values[m - 1]) ||
                                  (m < 2 && k.values[m] == k.values[m + 1]);
            if (!repeated) {
                EXPECT_LT(rs::line_angle(v, {R[0][m], R[1][m], R[2][m]}), 1e-9);
            }
        }
        for (int m = 0; m < 3; ++m)
            for (int l = m + 1; l < 3; ++l) {
                double d = 0;
                for (int j = 0; j < 3; ++j) d += e.vectors[m][j] * e.vectors[l][j];
                EXPECT_NEAR(d, 0, 1e-12) << m << " " << l;
            }
    }
}

TEST(StartValues, SectionSpreadGivesTheEllipseAndItsLongDirection) {
    // 360 evenly spread points of the ellipse 3 x 1.2 about the z axis, the long semi-axis at
    // 0.4 rad from the x axis, at heights -2 .. 2: omega = fi = 0 is the z axis.
    Mat pts(360, 3);
    for (int k = 1; k <= 360; ++k) {
        const double t = k * 2 * M_PI / 360, x = 3 * std::cos(t), y = 1.2 * std::sin(t);
        pts(k, 1) = 5 + x * std::cos(0.4) - y * std::sin(0.4);
        pts(k, 2) = -1 + x * std::sin(0.4) + y * std::cos(0.4);
        pts(k, 3) = (k % 5) - 2.0;
    }
    const Float on_axis[3] = {5, -1, 0};
    const section_spread s = spread_across_axis(pts, on_axis, 0, 0);
    EXPECT_NEAR(s.semi_major, 3, 1e-9);
    EXPECT_NEAR(s.semi_minor, 1.2, 1e-9);
    EXPECT_NEAR(s.kappa, 0.4, 1e-9);
    // The spread is about the points' own centre, not the given axis point.
    const Float beside[3] = {6, 0, 3};
    EXPECT_NEAR(spread_across_axis(pts, beside, 0, 0).semi_major, 3, 1e-9);
}

TEST(ScannedStarts, NamedWithTheirEnglishOrdinal) {
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "the best axis of a scan"},       {1, "the 2nd best axis of a scan"},
        {2, "the 3rd best axis of a scan"},   {3, "the 4th best axis of a scan"},
        {10, "the 11th best axis of a scan"}, {11, "the 12th best axis of a scan"},
        {12, "the 13th best axis of a scan"}, {20, "the 21st best axis of a scan"},
        {21, "the 22nd best axis of a scan"}, {22, "the 23rd best axis of a scan"},
        {30, "the 31st best axis of a scan"}, {100, "the 101st best axis of a scan"},
        {110, "the 111th best axis of a scan"},
    };
    for (const auto& [k, name] : cases) EXPECT_EQ(scanned_start_name(k, "a scan"), name);
}

// ---- the start policy -------------------------------------------------------------------

namespace {

// The shift figure on four points.
struct policy_case {
    policy_case() : f(points, constants, approx) {
        const double xyz[4][3] = {{1, 2, 1}, {5, 6, -1}, {2, 4, 2}, {4, 4, -2}};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) points(i + 1, j + 1) = xyz[i][j];
        set_kelmo_log(&log);
    }
    ~policy_case() { set_kelmo_log(nullptr); }
    std::ostringstream log;
    Mat points{4, 3};
    Vec constants, approx;
    shift_figure f;
};

}  // namespace

TEST(StartPolicy, EveryStartRunsAndTheBestFitIsKeptWhole) {
    policy_case setup;
    shift_figure& f = setup.f;
    f.start_count = 5;
    // Start 2 throws, 4 does not converge; of 1, 3, 5 the residuals of 3 are smallest.
    f.spread = {0.0, 0.0, 0.9, 0.0, 0.5};
    f.throw_on_attempt = 2;
    f.nan_on_attempt = 4;
    f.solve();
    ASSERT_TRUE(f.solved);
    EXPECT_EQ(f.attempts_made, 5);
    EXPECT_EQ(f.attempt_kept, 3);
    EXPECT_EQ(f.finish_calls, 1);
    // The state is start 3's: residuals a tenth of the point's offset from the centroid.
    EXPECT_NEAR(f.x(1), 3, 1e-5);
    EXPECT_NEAR(f.v(1), 0.1 * (1 - 3), 1e-5);
    EXPECT_NEAR(f.foot_global(1, 1), 3 + 0.9 * (1 - 3), 1e-5);
    const Float sig0_of_3 = f.get_apo();
    policy_case alone;
    alone.f.spread = {0.9};
    alone.f.solve();
    EXPECT_NEAR(sig0_of_3, alone.f.get_apo(), 1e-12);
    EXPECT_EQ(f.iterations, alone.f.iterations);
    const std::string text = setup.log.str();
    for (const char* line : {"Start 1 of 5: test start 1",
                             "Start 2 of 5 failed in shift_figure::ApproxSolution: no start on this attempt",
                             "Start 4 of 5 did not converge", "Start 5 of 5 converged, sig0apo",
                             "Kept start 3 of 5: test start 3"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(StartPolicy, AFurtherStartReplacesTheFirstOnlyWhenClearlyBetter) {
    struct Case {
        const char* what;
        double further_spread;  // the first start's is 0.5
        int kept;
    } cases[] = {
        {"the same fit again", 0.5, 1},
        {"a better fit", 0.6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        policy_case setup;
        setup.f.start_count = 2;
        setup.f.principal_starts = 1;
        setup.f.spread = {0.5, c.further_spread};
        setup.f.solve();
        EXPECT_EQ(setup.f.attempt_kept, c.kept);
    }
}

TEST(StartPolicy, NoStartLeadingToAFitEndsInTheFirstFailure) {
    struct Case {
        const char* what;
        int throw_on, nan_on;
        const char* where;
        const char* description;
    } cases[] = {
        {"the first start throws", 1, 2, "shift_figure::ApproxSolution", "no start on this attempt"},
        {"the first fit does not converge", 2, 1, "kelmo_base::solve",
         "Bad approximate solution, The solution couldn't be found, the maximum number of "
         "iteration was exceeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        policy_case setup;
        shift_figure& f = setup.f;
        f.start_count = 2;
        f.throw_on_attempt = c.throw_on;
        f.nan_on_attempt = c.nan_on;
        fit_test::expect_ke([&] { f.solve(); }, c.where, c.description);
        EXPECT_FALSE(f.solved);
        EXPECT_EQ(f.finish_calls, 0);
    }
}

TEST(StartPolicy, ApproximateValuesComeFirstAndTheOwnStartsReplaceThemOnlyWhenClearlyBetter) {
    struct Case {
        const char* what;
        double value;
        std::vector<Float> spread;  // of the approximate values' fit, then of the own starts'
        int kept;
    } cases[] = {
        {"values that lead to the optimum", 1, {0.5, 0.5, 0.5, 0.5}, 1},
        {"values that lead to a worse fit", 1, {0.0, 0.5, 0.5, 0.5}, 2},
        {"values that are not numbers", std::nan(""), {0.5, 0.5, 0.5, 0.5}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        policy_case setup;
        shift_figure& f = setup.f;
        f.start_count = 3;
        f.spread = c.spread;
        setup.approx.reset(3);
        for (int k = 1; k <= 3; ++k) setup.approx(k) = c.value;
        f.solve();
        EXPECT_TRUE(f.solved);
        EXPECT_EQ(f.attempts_made, 4);
        EXPECT_EQ(f.approx_calls, 3);
        EXPECT_EQ(f.attempt_kept, c.kept);
        EXPECT_NEAR(f.x(1), 3, 1e-5);
        const bool said = setup.log.str().find("The approximate values given in the job did not lead to the fit") !=
                          std::string::npos;
        EXPECT_EQ(said, c.kept != 1);
    }
}

// ---- seeded noise-free sets ----------------------------------------------------------------

TEST(StartRobustness, ShortAndLongCylindersFitExactly) {
    // Radius 1, 40 points; about 2.45 R long the spread along the axis equals the spread
    // across it, and shorter the points' long direction lies across the axis.
    for (const char* keyword : {"cylinder", "cylinder_radius"})
        for (double length : {1.0, 1.5, 2.0, 2.45, 2.5, 3.0, 6.0})
            for (std::uint64_t seed = 1; seed <= 8; ++seed) {
                SCOPED_TRACE(std::string(keyword) + " length " + std::to_string(length) + " seed " +
                             std::to_string(seed));
                rs::cylinder_case c = rs::random_cylinder(seed, 1.0, length, 40);
                const bool fixed = std::string(keyword) == "cylinder_radius";
                const Vec x = fixed ? fit(keyword, c.points, {1.0}) : fit(keyword, c.points);
                if (x.dim() != 0) {
                    EXPECT_LT(rs::cylinder_error(c, x), 1e-6);
                }
            }
}

TEST(StartRobustness, ShortConesFitExactly) {
    struct Case {
        double length, psi_deg;
    } cases[] = {{1.0, 30}, {1.5, 30}, {2.0, 30}, {2.5, 60}};
    for (const Case& k : cases)
        for (std::uint64_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE("length " + std::to_string(k.length) + " psi " + std::to_string(k.psi_deg) +
                         " seed " + std::to_string(seed));
            rs::cone_case c = rs::random_cone(seed, k.psi_deg * M_PI / 180, 1.0, k.length, 40);
            const Vec x = fit("cone", c.points);
            if (x.dim() != 0) {
                EXPECT_LT(rs::cone_error(c, x), 1e-6);
            }
        }
}

TEST(StartRobustness, EllipticCylindersFitWithoutFailure) {
    // Whole elliptic cylinders fit exactly, near the origin and far from it (a set that
    // leads to no fit fails in fit()). A few sets show it; the sweep of 300 of each is the benchmark's
    // (start_robustness_bench), and the further starts have their own cases
    // (CylinderEStarts, the few-point fixture), which fail without them.
    for (const bool far : {false, true})
        for (std::uint64_t seed = 1; seed <= (far ? 4u : 8u); ++seed) {
            SCOPED_TRACE(std::string(far ? "far" : "near") + " seed " + std::to_string(seed));
            rs::elliptic_case c = rs::random_elliptic_cylinder(
                seed, far ? rs::V3{965737, 918636, -874866} : rs::V3{0, 0, 0});
            const Vec x = fit("cylinder_e", c.points);
            if (x.dim() != 0) {
                EXPECT_LT(rs::elliptic_error(c, x), far ? 1e-5 : 1e-6);
            }
        }
}
