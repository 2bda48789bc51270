// A figure fitted far from the origin (national-grid coordinates near 1e6) gives the fit it
// gives near the origin, moved by the offset; the caller's points come back bit for bit; the
// plane's D and its deviation follow the move; a cone once fitted wrongly far out fits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "axis_angles.h"
#include "figure_factory.h"
#include "fit_test_support.h"
#include "offset_cases.h"

namespace {

using offset_cases::make_case;
using offset_cases::placed;

const std::vector<double> far_offset = {965737, 918636, -874866};
// Near the origin, but on the side of it the far offset lies on: the rules that turn a
// start towards or away from the origin then decide alike at both places.
const std::vector<double> near_offset = {965737 * 3e-5, 918636 * 3e-5, -874866 * 3e-5};

struct fit_result {
    bool solved = false;
    std::string error;
    Vec x;
    double apo = 0;
    int a = 0, dim = 0;
};

fit_result fit(const std::string& keyword, Mat points, const std::vector<double>& consts) {
    Vec constants(static_cast<linalg::Index>(consts.size()));
    for (std::size_t k = 0; k < consts.size(); ++k) constants(static_cast<linalg::Index>(k + 1)) = consts[k];
    Vec approx;
    fit_result r;
    std::unique_ptr<kelmo_base> f = create_figure(keyword, points, nullptr, constants, approx);
    try {
        f->solve();
    } catch (const ke_exception& e) {
        r.error = e.description;
        return r;
    }
    r.solved = true;
    r.x = f->get_solution();
    r.apo = f->get_apo();
    r.a = f->shape_count();
    r.dim = f->dimension();
    return r;
}

struct invariance_case {
    const char* keyword;
    unsigned seed;
    double noise;
};

class OffsetInvariance : public ::testing::TestWithParam<invariance_case> {};

// The same parameters up to the offset: the shift moves with the points, a plane's D by
// -(A, B, C) . move, everything else stays; sig0apo the same.
TEST_P(OffsetInvariance, FarFitIsTheNearFitMoved) {
    const invariance_case& c = GetParam();
    const offset_cases::point_set s = make_case(c.keyword, c.seed, 40, c.noise);
    const fit_result near = fit(c.keyword, placed(s, near_offset), s.constants);
    ASSERT_TRUE(near.solved) << near.error;
    const fit_result far = fit(c.keyword, placed(s, far_offset), s.constants);
    ASSERT_TRUE(far.solved) << far.error;

    EXPECT_NEAR(far.apo, near.apo, std::max(1e-9, 1e-6 * near.apo));
    const bool plane = std::strncmp(c.keyword, "plane", 5) == 0;
    // An axis or normal and its reverse describe one figure: (omega + pi, -fi) is the reverse
    // of (omega, fi), and a cone's apex angle changes its sign with it. Starts that meet one
    // noise-free figure equally well may take either.
    fit_result far_same = far;
    const int angle = near.a + near.dim + 1;
    if (near.x.dim() >= static_cast<linalg::Index>(angle + 1) && std::strcmp(c.keyword, "cylinder_e") != 0 &&
        near.dim == 3) {
        Float dn[3], df[3];
        axis_direction(near.x(angle), near.x(angle + 1), dn);
        axis_direction(far.x(angle), far.x(angle + 1), df);
        if (dn[0] * df[0] + dn[1] * df[1] + dn[2] * df[2] < 0) {
            far_same.x = far.x;
            far_same.x.wbegin();
            far_same.x(angle) = kelmo_base::wrap_angle(far.x(angle) + M_PI);
            far_same.x(angle + 1) = -far.x(angle + 1);
            if (std::strncmp(c.keyword, "cone", 4) == 0) far_same.x(1) = -far.x(1);
        }
    }
    for (int k = 1; k <= static_cast<int>(near.x.dim()); ++k) {
        double expected = near.x(k);
        double tol = 1e-5;  // the solver stops at |dx| <= 1e-5: two starts stop that close
        if (k > near.a && k <= near.a + near.dim) {
            expected += plane ? 0 : far_offset[k - near.a - 1] - near_offset[k - near.a - 1];
        } else if (plane && k == 4) {
            for (int j = 0; j < 3; ++j) expected -= near.x(j + 1) * (far_offset[j] - near_offset[j]);
        } else if (k > near.a + near.dim) {
            expected = far_same.x(k) + kelmo_base::wrap_angle(near.x(k) - far_same.x(k));
        }
        EXPECT_NEAR(far_same.x(k), expected, tol) << "parameter " << k;
    }
}

std::vector<invariance_case> all_keywords() {
    const char* keywords[] = {"plane",      "plane_vertical",  "plane_horizontal",
                              "plane_normal_to_vector", "circle_2d", "circle_2d_radius",
                              "sphere",     "sphere_radius",   "line_2d",
                              "line_3d",    "cylinder",        "cylinder_radius",
                              "cylinder_e", "circle_3d",       "cone",
                              "cone_angle", "torus"};
    std::vector<invariance_case> cases;
    for (const char* k : keywords) {
        cases.push_back({k, 1, 0.0});
        cases.push_back({k, 1, 1e-3});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllKeywords, OffsetInvariance, ::testing::ValuesIn(all_keywords()),
                         [](const auto& info) {
                             return std::string(info.param.keyword) +
                                    (info.param.noise > 0 ? "_noisy" : "_noise_free");
                         });

// ---- The caller's points ---------------------------------------------------------------------

bool same_bits(const Mat& a, const Mat& b) {
    return a.rows() == b.rows() && a.cols() == b.cols() &&
           std::memcmp(a.begin(), b.begin(), sizeof(Float) * a.rows() * a.cols()) == 0;
}

// Also after a failing solve: approximate values of the wrong count fail inside the solve.
TEST(OffsetReduction, CallersPointsComeBackBitForBit) {
    struct Case {
        const char* keyword;
        bool fails;
    };
    for (const Case& c : {Case{"sphere", false}, Case{"cone", false}, Case{"sphere", true}}) {
        SCOPED_TRACE(c.keyword);
        const offset_cases::point_set s = make_case(c.keyword, 3, 30, 1e-3);
        Mat points = placed(s, far_offset);
        const Mat original = points;  // shares the storage: compared to a deep copy below
        Mat copy(points.rows(), points.cols());
        std::memcpy(copy.wbegin(), points.begin(), sizeof(Float) * points.rows() * points.cols());
        Vec constants, approx(c.fails ? 2 : 0);
        if (c.fails) approx(1) = approx(2) = 1;
        std::unique_ptr<kelmo_base> f = create_figure(c.keyword, points, nullptr, constants, approx);
        bool failed = false;
        try {
            f->solve();
        } catch (const ke_exception&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_TRUE(same_bits(points, copy));
        EXPECT_EQ(points.begin(), original.begin()) << "the caller's own storage";
        // A write through the caller's handle would have made its storage private first.
        EXPECT_EQ(points.use_count(), 2) << "the caller's handle was written";
        EXPECT_EQ(&f->measured_points(), &points) << "the figure reads the caller's points again";
    }
}

// The iteration log echoes the points of a job with a covariance as the user gave them,
// not as the reduced copy the fit works on.
TEST(OffsetReduction, LogEchoesThePointsInJobCoordinates) {
    const offset_cases::point_set s = make_case("sphere", 3, 6, 1e-3);
    const Mat points = placed(s, far_offset);
    BandMat covariance;
    covariance.reset(points.rows() * 3, 0);
    for (linalg::Index i = 1; i <= points.rows() * 3; ++i) covariance(i, i) = 1e-6;
    Vec constants, approx;
    std::ostringstream log;
    set_kelmo_log(&log);
    std::unique_ptr<kelmo_base> f = create_figure("sphere", points, &covariance, constants, approx);
    f->solve();
    set_kelmo_log(nullptr);

    std::ostringstream expected;
    expected.precision(8);
    expected << "\nMat X: " << points;
    EXPECT_NE(log.str().find(expected.str()), std::string::npos) << log.str();
}

TEST(OffsetReduction, CallersApproximateValuesAreNeverWritten) {
    const offset_cases::point_set s = make_case("sphere", 3, 30, 1e-3);
    const Mat points = placed(s, far_offset);
    Vec constants;
    // A start near the solution, in the job's coordinates: the fit's own result, moved a bit.
    Vec approx = kelmo_base::nested_solution("sphere", points, constants);
    for (linalg::Index k = 1; k <= approx.dim(); ++k) approx(k) += 1e-3;
    const Vec original = approx;  // shares the storage
    Vec given(4);
    for (linalg::Index k = 1; k <= 4; ++k) given(k) = original(k);
    std::unique_ptr<kelmo_base> f = create_figure("sphere", points, nullptr, constants, approx);
    f->solve();
    EXPECT_EQ(approx.begin(), original.begin());
    EXPECT_EQ(approx.use_count(), 2) << "the caller's handle was written";
    EXPECT_EQ(std::memcmp(approx.begin(), given.begin(), 4 * sizeof(Float)), 0);
    EXPECT_EQ(&f->approximate_values(), &approx);
}

// Approximate values given in the job's coordinates come out as the same fit.
TEST(OffsetReduction, ApproximateValuesAreTakenInJobCoordinates) {
    const offset_cases::point_set s = make_case("sphere", 4, 30, 0.0);
    Mat points = placed(s, far_offset);
    const fit_result free = fit("sphere", points, {});
    ASSERT_TRUE(free.solved);
    Vec constants;
    Vec approx(4);
    for (int k = 1; k <= 4; ++k) approx(k) = free.x(k) + 0.05;
    const Vec given = approx;
    {
        std::unique_ptr<kelmo_base> f = create_figure("sphere", points, nullptr, constants, approx);
        f->solve();
        for (int k = 1; k <= 4; ++k) EXPECT_NEAR(f->get_solution()(k), free.x(k), 1e-5);
    }
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(approx(k), given(k)) << "the caller's approximate values";
}

// ---- The plane's D far out ------------------------------------------------------------------

// The orthogonal regression plane in closed form (long double): through the centroid, its
// normal the eigenvector of the smallest eigenvalue of the scatter, found by inverse
// iteration; D = -n . centroid and, for unit weight, var(D) = s0^2 (1/n + n^T ... ) is taken
// through the propagation of the centroid and normal: D = -n.c with var(c) = s0^2/n I and
// var(n) from the scatter's other eigenvalues.
TEST(OffsetReduction, PlaneDAndItsDeviationFarOut) {
    const offset_cases::point_set s = make_case("plane", 5, 60, 2e-3);
    Mat points = placed(s, far_offset);
    const int n = static_cast<int>(points.rows());
    long double c[3] = {0, 0, 0};
    for (int i = 1; i <= n; ++i)
        for (int j = 0; j < 3; ++j) c[j] += points(i, j + 1);
    for (long double& e : c) e /= n;
    long double S[3][3] = {};
    for (int i = 1; i <= n; ++i)
        for (int r = 0; r < 3; ++r)
            for (int q = 0; q < 3; ++q)
                S[r][q] += (points(i, r + 1) - c[r]) * (points(i, q + 1) - c[q]);
    // Inverse iteration with the inverse by cofactors: converges to the smallest eigenvalue.
    long double inv[3][3];
    const long double det = S[0][0] * (S[1][1] * S[2][2] - S[1][2] * S[2][1]) -
                            S[0][1] * (S[1][0] * S[2][2] - S[1][2] * S[2][0]) +
                            S[0][2] * (S[1][0] * S[2][1] - S[1][1] * S[2][0]);
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) {
            const int r1 = (q + 1) % 3, r2 = (q + 2) % 3, q1 = (r + 1) % 3, q2 = (r + 2) % 3;
            inv[r][q] = (S[r1][q1] * S[r2][q2] - S[r1][q2] * S[r2][q1]) / det;
        }
    long double v[3] = {1, 1, 1};
    for (int it = 0; it < 60; ++it) {
        long double w[3] = {0, 0, 0};
        for (int r = 0; r < 3; ++r)
            for (int q = 0; q < 3; ++q) w[r] += inv[r][q] * v[q];
        const long double l = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        for (int r = 0; r < 3; ++r) v[r] = w[r] / l;
    }
    long double D = -(v[0] * c[0] + v[1] * c[1] + v[2] * c[2]);
    if (D > 0) {
        D = -D;
        for (long double& e : v) e = -e;
    }
    // Residual sum: the smallest eigenvalue; redundancy n - 3.
    long double lambda = 0;
    for (int r = 0; r < 3; ++r) {
        long double Sv = 0;
        for (int q = 0; q < 3; ++q) Sv += S[r][q] * v[q];
        lambda += v[r] * Sv;
    }
    const long double s0sq = lambda / (n - 3);
    // var(D) = var(n . c) with n and c independent at the optimum: s0^2/n plus
    // c^T cov(n) c, cov(n) = s0^2 (S - lambda I)^+ on the plane's directions.
    long double P[3][3];  // (S - lambda I)^+ by the other two eigenpairs of S
    {
        // The other eigenvalues: in the plane orthogonal to v, S restricted.
        long double e1[3] = {v[1], -v[0], 0};
        if (std::fabs(v[2]) > 0.9L) e1[0] = 0, e1[1] = v[2], e1[2] = -v[1];
        long double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
        for (long double& e : e1) e /= l1;
        const long double e2[3] = {v[1] * e1[2] - v[2] * e1[1], v[2] * e1[0] - v[0] * e1[2],
                                   v[0] * e1[1] - v[1] * e1[0]};
        auto quad = [&](const long double* a, const long double* b) {
            long double sum = 0;
            for (int r = 0; r < 3; ++r)
                for (int q = 0; q < 3; ++q) sum += a[r] * S[r][q] * b[q];
            return sum;
        };
        // M = [e1 e2]^T S [e1 e2] - lambda I, inverted as a 2 x 2.
        const long double m11 = quad(e1, e1) - lambda, m12 = quad(e1, e2), m22 = quad(e2, e2) - lambda;
        const long double dm = m11 * m22 - m12 * m12;
        const long double i11 = m22 / dm, i12 = -m12 / dm, i22 = m11 / dm;
        for (int r = 0; r < 3; ++r)
            for (int q = 0; q < 3; ++q)
                P[r][q] = i11 * e1[r] * e1[q] + i12 * (e1[r] * e2[q] + e2[r] * e1[q]) + i22 * e2[r] * e2[q];
    }
    long double cPc = 0;
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) cPc += c[r] * P[r][q] * c[q];
    const long double sD = std::sqrt(s0sq * (1.0L / n + cPc));

    Vec constants, approx;
    std::unique_ptr<kelmo_base> f = create_figure("plane", points, nullptr, constants, approx);
    f->solve();
    const Vec x = f->get_solution();
    EXPECT_NEAR(x(4), static_cast<double>(D), 1e-6);
    EXPECT_NEAR(std::sqrt(f->parameter_covariance()(4, 4)), static_cast<double>(sD),
                1e-3 * static_cast<double>(sD));
    // The printed coefficients are those of the solution.
    std::ostringstream heading;
    f->write_heading(heading);
    std::ostringstream expected_d;
    expected_d.precision(heading.precision());
    expected_d << '\n' << x(4) << "  ";
    EXPECT_NE(heading.str().find(expected_d.str()), std::string::npos) << heading.str();
}

// ---- A whole job far out ----------------------------------------------------------------------

// A noise-free cone of fixed apex angle at national-grid coordinates, through the job reader
// and the built program: the fixed angle, the cone's radius and a sig0apo of rounding size.
TEST(OffsetReduction, ConeAngleJobFarOutFits) {
    const offset_cases::point_set s = make_case("cone_angle", 7, 52, 0.0);
    const Mat far = placed(s, far_offset);
    const Mat near = placed(s, near_offset);
    const fit_test::program_run far_run = fit_test::run_kelmo_program(fit_test::job_block("cone_angle", far, s.constants));
    const fit_test::program_run near_run = fit_test::run_kelmo_program(fit_test::job_block("cone_angle", near, s.constants));
    ASSERT_EQ(far_run.status, 0);
    ASSERT_NE(far_run.output.find("sig0apo"), std::string::npos) << far_run.output;
    const std::string marker = "sig0apo: ";
    const double far_apo = std::atof(far_run.output.c_str() + far_run.output.find(marker) + marker.size());
    const double near_apo = std::atof(near_run.output.c_str() + near_run.output.find(marker) + marker.size());
    EXPECT_LT(far_apo, 1e-6);
    EXPECT_LT(near_apo, 1e-6);
    // psi is the first parameter line after the legend, the fixed angle.
    const std::string legend = "(Numbers smaller than 1e-50 will be displayed as \"0\")\n\n";
    const double psi = std::atof(far_run.output.c_str() + far_run.output.find(legend) + legend.size());
    EXPECT_NEAR(psi, s.constants[0], 1e-5);
}

}  // namespace
