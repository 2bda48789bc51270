// The plane family: reference planes, noise-free synthetic planes, SciPy fits of noisy
// data, the starting rules of the four keywords and their failure texts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "implicit_test_support.h"
#include "plane.h"

using namespace implicit_test;

namespace {

// n noise-free points of the plane through `point` with the normal `normal`.
Mat plane_points(int n, const std::vector<double>& normal, const std::vector<double>& point,
                 double spread, unsigned seed) {
    // Both in-plane directions come from this unit normal: a is normalised explicitly, and b = nv
    // × a needs no normalising because nv and a are orthogonal unit vectors. The fixed vector (1,
    // 0.3, 0.1) must not be parallel to the normal, and none of the normals used in this file is.
    const V3 nv = unit({normal[0], normal[1], normal[2]});
    // Two directions in the plane.
    const V3 a = unit(cross(nv, {1.0, 0.3, 0.1})), b = cross(nv, a);
    // A fixed seed makes each call with the same arguments return the same points; SyntheticPlane
    // passes seed 11 and PlaneVertical passes seed 5.
    std::mt19937 gen(seed);
    // Offsets are drawn from [-spread, spread), so the points fill a square of side 2·spread,
    // centred on `point`, in the (a, b) coordinates.
    std::uniform_real_distribution<double> uni(-spread, spread);
    // One-based n×3 matrix: row i is point i, and columns 1 to 3 are x, y and z.
    Mat m(n, 3);
    for (int i = 1; i <= n; ++i) {
        // s is drawn before t for each point, so changing the order or the number of draws moves
        // every later point.
        const double s = uni(gen), t = uni(gen);
        for (int j = 0; j < 3; ++j) m(i, j + 1) = point[j] + s * a[j] + t * b[j];
    }
    return m;
}

// Expected (A, B, C, D) of the plane with the normal through the point, with D <= 0.
std::vector<double> plane_coefficients(const std::vector<double>& normal, const std::vector<double>& point) {
    // Normalising makes (A, B, C) a unit vector, which is what the fitted coefficients are
    // compared against. A normal of any length, such as (1, 2, 2) of length 3, becomes (1/3, 2/3,
    // 2/3).
    const V3 nv = unit({normal[0], normal[1], normal[2]});
    // D = -n·p, so Ax + By + Cz + D = 0 holds at the point. For example, normal (0, 0, 1) through
    // (3, 4, -7.5) gives D = 7.5.
    std::vector<double> abcd = {nv[0], nv[1], nv[2], -dot(nv, {point[0], point[1], point[2]})};
    // Negating all four values keeps the same plane but makes D <= 0, so the normal points away
    // from the origin. The example above becomes (0, 0, -1, -7.5). With D = 0, as in
    // through_origin, the normal keeps the sign it was given.
    if (abcd[3] > 0)
        for (double& v : abcd) v = -v;
    return abcd;
}

// A wrong size ends this helper before any element is read, although the calling test carries on.
// x(1) to x(4) are compared with A, B, C and D, and x(5) to x(7), the shifts, with zero, all
// within the absolute tolerance tol.
void expect_plane(const Vec& x, const std::vector<double>& abcd, double tol) {
    ASSERT_EQ(x.dim(), 7u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(x(k + 1), abcd[k], tol) << "coefficient " << k + 1;
    for (int k = 5; k <= 7; ++k) EXPECT_NEAR(x(k), 0, tol) << "shift " << k - 4;
}

// ---- Reference data ---------------------------------------------------------------------------

class NistPlane : public ::testing::TestWithParam<const char*> {};

// Each reference fit gives a point of the plane (the centroid) and the normal's direction
// cosines.
TEST_P(NistPlane, AgreesWithTheReferenceFit) {
    const std::string base = std::string("nist/Plane/") + GetParam();
    const std::vector<double> ref = read_fit(base + ".fit");
    // ref[0..2] is the centroid and ref[3..5] the direction cosines, in the order they are passed
    // below.
    ASSERT_EQ(ref.size(), 6u);
    owned_fit fit("plane", read_points(base + ".ds"));
    const Vec x = fit.solve();
    // The reference cosines may point either way; plane_coefficients settles the sign through D <=
    // 0, so only the plane itself has to agree.
    expect_plane(x, plane_coefficients({ref[3], ref[4], ref[5]}, {ref[0], ref[1], ref[2]}), 1e-5);
}

// Each name selects the pair nist/Plane/<name>.fit and nist/Plane/<name>.ds.
INSTANTIATE_TEST_SUITE_P(Sets, NistPlane, ::testing::Values("pla7", "pla8", "pla22", "pla26"));

// ---- Noise-free synthetic planes -----------------------------------------------------------

struct synthetic_case {
    const char* label;
    const char* keyword;
    std::vector<double> normal;
    std::vector<double> point;
    double spread;
    int n;
    // Constants passed to the keyword. plane_normal_to_vector takes the vector at any length and
    // sign: both (2, 4, 4) and (-1, -2, -2) go with the normal (1, 2, 2).
    std::vector<double> consts;
    // True only for general_search and the three *_covariance cases.
    bool covariance;
};

class SyntheticPlane : public ::testing::TestWithParam<synthetic_case> {};

TEST_P(SyntheticPlane, GivesTheTrueParameters) {
    const synthetic_case& s = GetParam();
    // The points carry no noise, so the 1e-6 tolerance on the coefficients tests convergence of
    // the solve rather than any statistics.
    owned_fit fit(s.keyword, plane_points(s.n, s.normal, s.point, s.spread, 11), make_vec(s.consts),
                  s.covariance, 1e-4);
    expect_plane(fit.solve(), plane_coefficients(s.normal, s.point), 1e-6);
}

// national_grid and vertical_many_points place the plane at coordinates near 1e6. horizontal, with
// z = -7.5, expects (0, 0, -1, -7.5) after the sign flip, and normal_to_vector_covariance expects
// (0, 0, 1, -9) from its constants (0, 0, 3). The last argument names each test after its label.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyntheticPlane,
    ::testing::Values(
        synthetic_case{"tilted", "plane", {0.3, -0.5, 0.8}, {1, 2, 3}, 5.0, 20, {}, false},
        synthetic_case{"through_origin", "plane", {1, 1, 1}, {0, 0, 0}, 2.0, 10, {}, false},
        synthetic_case{"national_grid", "plane", {0.2, 0.9, -0.3}, {-743512.37, 1045331.81, 312.45}, 30.0, 40, {}, false},
        synthetic_case{"many_points", "plane", {0.1, 0.2, 1.0}, {4, 5, 6}, 10.0, 300, {}, false},
        synthetic_case{"general_search", "plane", {0.3, -0.5, 0.8}, {1, 2, 3}, 5.0, 15, {}, true},
        synthetic_case{"vertical", "plane_vertical", {0.6, -0.8, 0}, {10, 20, 30}, 4.0, 15, {}, false},
        synthetic_case{"vertical_many_points", "plane_vertical", {0.6, -0.8, 0}, {-743512.37, 1045331.81, 312.45}, 4.0, 150, {}, false},
        synthetic_case{"vertical_covariance", "plane_vertical", {-1, 2, 0}, {1, 1, 1}, 4.0, 12, {}, true},
        synthetic_case{"horizontal", "plane_horizontal", {0, 0, 1}, {3, 4, -7.5}, 4.0, 10, {}, false},
        synthetic_case{"horizontal_many_points", "plane_horizontal", {0, 0, 1}, {3, 4, 250.25}, 4.0, 120, {}, false},
        synthetic_case{"horizontal_covariance", "plane_horizontal", {0, 0, 1}, {3, 4, 2}, 4.0, 8, {}, true},
        synthetic_case{"normal_to_vector", "plane_normal_to_vector", {1, 2, 2}, {5, -1, 0.5}, 3.0, 10, {2, 4, 4}, false},
        synthetic_case{"normal_to_vector_many_points", "plane_normal_to_vector", {1, 2, 2}, {5, -1, 0.5}, 3.0, 110, {-1, -2, -2}, false},
        synthetic_case{"normal_to_vector_covariance", "plane_normal_to_vector", {0, 0, 1}, {0, 0, 9}, 3.0, 6, {0, 0, 3}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Independent SciPy fits of noisy data --------------------------------------------------

struct scipy_row {
    const char* name;
    // Allowed difference in sig0apo as a fraction of the SciPy value; parameters use a fixed
    // absolute 1e-5 instead.
    double sig0_tolerance;  // relative
};

class ScipyPlane : public ::testing::TestWithParam<scipy_row> {};

TEST_P(ScipyPlane, AgreesWithScipy) {
    // Each row reads implicit/scipy_<name>.txt, which supplies the keyword, points, constants,
    // expected parameters and sig0apo.
    const scipy_case s = read_scipy_case(data_path(std::string("implicit/scipy_") + GetParam().name + ".txt"));
    owned_fit fit(s.keyword, s.points, make_vec(s.constants));
    const Vec x = fit.solve();
    ASSERT_EQ(x.dim(), s.params.size());
    // x is one-based and s.params zero-based, hence x(k + 1) against s.params[k].
    for (linalg::Index k = 0; k < s.params.size(); ++k)
        EXPECT_NEAR(x(k + 1), s.params[k], 1e-5) << "parameter " << k + 1;
    // The tolerance scales with the reference value: with 1e-8, a sig0apo of 0.01 may differ by
    // 1e-10.
    EXPECT_NEAR(fit->get_apo(), s.sig0apo, GetParam().sig0_tolerance * s.sig0apo);
}

// sig0apo is taken from the linearised residuals of the last iteration, whose parameters are
// up to 1e-6 from the optimum: the vertical plane stops with |dx| = 5e-6, which leaves its
// sig0apo 6e-8 (relative) above the minimum.
INSTANTIATE_TEST_SUITE_P(Cases, ScipyPlane,
                         ::testing::Values(scipy_row{"plane_tilted", 1e-8}, scipy_row{"plane_grid", 1e-8},
                                           scipy_row{"plane_vertical", 1e-7},
                                           scipy_row{"plane_horizontal", 1e-8},
                                           scipy_row{"plane_normal_to_vector", 1e-8}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Starting rules and small blocks -------------------------------------------------------

struct small_case {
    const char* label;
    const char* keyword;
    std::vector<std::vector<double>> points;
    std::vector<double> consts;
    // Expected A, B, C, D; the shifts are always expected to be zero.
    std::vector<double> abcd;
};

class SmallPlane : public ::testing::TestWithParam<small_case> {};

TEST_P(SmallPlane, Solves) {
    const small_case& s = GetParam();
    owned_fit fit(s.keyword, make_points(s.points), make_vec(s.consts));
    expect_plane(fit.solve(), s.abcd, 1e-6);
}

// 1/√2: the unit normal of x + y = 1 is (r2, r2, 0), and D = -r2 keeps the normal pointing away
// from the origin.
const double r2 = std::sqrt(0.5);

// These cases use the fewest points each keyword accepts: three for plane, one for
// plane_horizontal and plane_normal_to_vector, two for plane_vertical. normal_to_vector_reversed
// shows that the given vector does not fix the sign: with constants (0, 0, 2), the point at z = -4
// gives (0, 0, -1, -4) because D must be <= 0. The two vertical cases show that point order makes
// no difference.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmallPlane,
    ::testing::Values(
        // The normal points away from the origin.
        small_case{"z_plus_5", "plane", {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {2, 3, 5}}, {}, {0, 0, 1, -5}},
        small_case{"z_minus_5", "plane", {{0, 0, -5}, {1, 0, -5}, {0, 1, -5}, {2, 3, -5}}, {}, {0, 0, -1, -5}},
        small_case{"three_points", "plane", {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {}, {0, 0, 1, -2}},
        small_case{"horizontal_one_point", "plane_horizontal", {{1, 2, 3}}, {}, {0, 0, 1, -3}},
        small_case{"normal_to_vector_normalised", "plane_normal_to_vector",
                   {{0, 0, 4}, {1, 0, 4}, {3, 2, 4}}, {0, 0, 2}, {0, 0, 1, -4}},
        small_case{"normal_to_vector_reversed", "plane_normal_to_vector", {{7, 7, -4}}, {0, 0, 2}, {0, 0, -1, -4}},
        // Two points: the vertical plane through both (x + y = 1).
        small_case{"vertical_two_points", "plane_vertical", {{1, 0, 5}, {0, 1, -2}}, {}, {r2, r2, 0, -r2}},
        small_case{"vertical_two_points_reversed", "plane_vertical", {{0, 1, -2}, {1, 0, 5}}, {}, {r2, r2, 0, -r2}}),
    [](const auto& info) { return std::string(info.param.label); });

// The condition is a row of weight 1e7, so C stays a few 1e-6 away from 0 here.
TEST(PlaneVertical, HoldsCEqualToZeroOnATiltedPlane) {
    // The true plane has C ≠ 0, so plane_vertical cannot pass through the points. The test checks
    // only that C is held near zero and that (A, B) stays a unit vector.
    owned_fit fit("plane_vertical", plane_points(20, {0.5, 0.5, 0.7}, {1, 2, 3}, 3.0, 5));
    const Vec x = fit.solve();
    EXPECT_NEAR(x(3), 0, 1e-5);
    EXPECT_NEAR(x(1) * x(1) + x(2) * x(2), 1, 1e-6);
}

// ---- Failures ------------------------------------------------------------------------------

struct failure_case {
    const char* label;
    const char* keyword;
    std::vector<std::vector<double>> points;
    std::vector<double> consts;
    // Routine named in the failure, as given to expect_ke.
    const char* where;
    const char* description;
};

class PlaneFailure : public ::testing::TestWithParam<failure_case> {};

// Construction and solve both count: the main routine writes the texts either way.
TEST_P(PlaneFailure, FailsWithItsText) {
    const failure_case& f = GetParam();
    Mat pts = make_points(f.points);
    // An empty point list becomes a 0×3 matrix, so the figure gets no points but three columns.
    if (f.points.empty()) pts = Mat(0, 3);
    Vec consts = make_vec(f.consts), approx;
    // Creation and solve both run inside the lambda, so whichever of them fails is checked against
    // where and description.
    expect_ke(
        [&] {
            std::unique_ptr<kelmo_base> figure = create_figure(f.keyword, pts, nullptr, consts, approx);
            // Inside the lambda, ASSERT_TRUE returns only from the lambda, so a null figure is
            // never solved.
            ASSERT_TRUE(figure);
            figure->solve();
        },
        f.where, f.description);
}

// Text shared by every configuration failure below.
const char* const unsuitable = "There is only necessary number of points in unsuitable configuration";

// plane needs three points, so two_points fails on the count in kelmo_base::solve. plane_vertical
// needs two: one point fails on the count, and two points one above the other fail on
// configuration. Both plane_normal_to_vector failures are raised by its constructor, before any
// solve.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneFailure,
    ::testing::Values(
        // Off their line by 1e-12 of their extent: collinear within rounding.
        failure_case{"collinear_within_rounding", "plane", {{0, 0, 0}, {1, 0, 0}, {2, 1e-12, 0}}, {},
                     "plane::check_configuration", unsuitable},
        failure_case{"coincident_first_points", "plane", {{1, 1, 1}, {1, 1, 1}, {2, 5, 0}}, {},
                     "plane::check_configuration", unsuitable},
        failure_case{"two_points", "plane", {{0, 0, 0}, {1, 0, 0}}, {}, "kelmo_base::solve",
                     "There is no enough points to create the asked figure"},
        failure_case{"vertical_points_above_each_other", "plane_vertical", {{1, 2, 0}, {1, 2, 5}}, {},
                     "plane_vertical::check_configuration", unsuitable},
        failure_case{"vertical_one_point", "plane_vertical", {{1, 2, 0}}, {}, "kelmo_base::solve",
                     "There is no enough points to create the asked figure"},
        failure_case{"normal_to_vector_no_points", "plane_normal_to_vector", {}, {0, 0, 1},
                     "plane_normal_to_vector::plane_normal_to_vector", "There is no enough points to create the asked figure"},
        failure_case{"normal_to_vector_zero_vector", "plane_normal_to_vector", {{1, 2, 3}}, {0, 0, 0},
                     "plane_normal_to_vector::plane_normal_to_vector", "The given normal vector is a zero vector"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Heading and kept results -------------------------------------------------------------

TEST(PlaneHeading, ShowsTheCoefficientBlockOnlyOnceSolved) {
    // The fourth point lies 0.001 off z = 5, so the fit does not pass through every point.
    owned_fit fit("plane", make_points({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {2, 3, 5.001}}));
    // The tail is the heading's last part both before and after solving.
    const std::string tail =
        "\nThe equation of plane is Ax+By+Cz+D=0"
        "\nComputed parameters and their standard deviations are (in order "
        "A,mA,B,mB,C,mC,D,mD,X0,mX0,Y0,mY0,Z0,mZ0)";
    std::ostringstream before;
    fit->write_heading(before);
    // Before solving, the heading is exactly the name line followed by the tail.
    EXPECT_EQ(before.str(), "\nplane (without constraints)" + tail);

    fit.solve();
    auto& p = dynamic_cast<plane&>(*fit);
    // Once solved, plane_coefficients equals the first four solution elements and plane_covariance
    // the top-left 4×4 block of the parameter covariance, compared exactly.
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(p.plane_coefficients(k, 1), p.get_solution()(k));
        for (int j = 1; j <= 4; ++j)
            EXPECT_EQ(p.plane_covariance(k, j), p.parameter_covariance()(k, j));
    }
    std::ostringstream after;
    fit->write_heading(after);
    const std::string text = after.str();
    // rfind(text, 0) returns 0 only if the output starts with that text, so this is a prefix
    // check.
    EXPECT_EQ(text.rfind("\nplane (without constraints)\nThe standard equation of plane is Ax+By+Cz+D=0\n"
                         "Computed constants and their mean errors are (in order A,mA,B,mB,C,mC,D,mD)\n\n",
                         0),
              0u)
        << text;
    // The covariance block is written with its size, 4 4, before its elements.
    EXPECT_NE(text.find("\n\nAnd their covariant matrix is: \n4 4\n"), std::string::npos) << text;
    // The tail still closes the heading after solving.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(PlaneHeading, NamesTheConstraintOfEachKeyword) {
    const struct {
        const char* keyword;
        const char* first_line;
    } cases[] = {
        {"plane", "\nplane (without constraints)\n"},
        {"plane_vertical", "\nplane_vertical (with constraint C=0)\n"},
        {"plane_horizontal", "\nplane_horizontal (with constraint A=0 and B=0)\n"},
        {"plane_normal_to_vector", "\nplane_normal_to_vector (with constraint A = a, B = b and C = c)\n"},
    };
    for (const auto& c : cases) {
        // Every keyword receives three points and the constants (0, 0, 1); only the heading is
        // written, and nothing is solved.
        owned_fit fit(c.keyword, Mat(3, 3), make_vec({0, 0, 1}));
        std::ostringstream out;
        fit->write_heading(out);
        EXPECT_EQ(out.str().rfind(c.first_line, 0), 0u) << out.str();
    }
}

// ---- The whole program -----------------------------------------------------------------------

TEST(PlaneProgram, FitsAllFourKeywordsFromAJobFile) {
    // The same data as z_plus_5, vertical_two_points and normal_to_vector_normalised, one job per
    // keyword. Only plane_horizontal is followed by a covariance matrix, which the last check
    // expects the output to report as known.
    const program_run run = run_kelmo_program(
        "plane\n0 0 5\n1 0 5\n0 1 5\n2 3 5\n"
        "plane_vertical 1 0 5 0 1 -2\n"
        "plane_horizontal cm 1 2 3 1 5 3.002\nmatrix 6 0\n0.01\n0.01\n0.01\n0.01\n0.01\n0.01\n"
        "plane_normal_to_vector 0 0 4 1 0 4 3 2 4 constants 0 0 2\n");
    ASSERT_EQ(run.status, 0);
    const std::string& out = run.output;
    for (const char* heading : {"\nplane (without constraints)", "\nplane_vertical (with constraint C=0)",
                                "\nplane_horizontal (with constraint A=0 and B=0)",
                                "\nplane_normal_to_vector (with constraint A = a, B = b and C = c)"})
        EXPECT_NE(out.find(heading), std::string::npos) << heading;
    // The output must contain neither this text nor "Unknown figure".
    EXPECT_EQ(out.find("exception"), std::string::npos) << out;
    EXPECT_EQ(out.find("Unknown figure"), std::string::npos) << out;
    EXPECT_NE(out.find("The covariant matrix of measuring is KNOWN"), std::string::npos) << out;
}

}  // namespace
