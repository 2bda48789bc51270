// Sphere and 2-D circle, free and with a fixed radius: reference data, noise-free synthetic
// figures, SciPy fits of noisy data, the minimum point counts and the failure texts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "implicit_test_support.h"
#include "sphere.h"

using namespace implicit_test;

namespace {

// A fitted sphere or circle (parameters R, X0, Y0[, Z0]) has this radius and centre.
void expect_radius_and_centre(const Vec& x, double radius, const std::vector<double>& centre,
                              double tol) {
    // Parameters are indexed from 1: the radius is x(1) and the centre starts at x(2), so the same
    // check serves the sphere's three centre coordinates and the circle's two.
    EXPECT_NEAR(x(1), radius, tol);
    // The centre's length decides how many coordinates are compared; a two-element centre checks
    // x(2) and x(3) only.
    for (linalg::Index k = 0; k < centre.size(); ++k)
        EXPECT_NEAR(x(2 + k), centre[k], tol) << "centre " << k;
}

// n points on a sphere (dim 3) or circle (dim 2) about `centre`, within the polar angle
// `cap` of the local +z (or +x) direction, noise-free.
Mat points_on(int n, const std::vector<double>& centre, double r, double cap, unsigned seed) {
    // The centre's length picks the figure: three coordinates give sphere points, two give circle
    // points.
    const int dim = static_cast<int>(centre.size());
    // A fixed seed makes every run draw the same points, so a failing case can be reproduced.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Mat m(n, dim);
    for (int i = 1; i <= n; ++i) {
        double d[3];
        if (dim == 3) {
            // Drawing z uniformly in [cos(cap), 1] spreads the points evenly over the cap's area;
            // cap = pi gives z in [-1, 1], the whole sphere, and cap = pi/2 gives z in [0, 1], the
            // upper hemisphere.
            const double z = std::cos(cap) + (1 - std::cos(cap)) * unit(gen);
            const double phi = 2 * M_PI * unit(gen);
            // s is the radius of the slice at height z; z stays within [-1, 1], so the root stays
            // real.
            const double s = std::sqrt(1 - z * z);
            d[0] = s * std::cos(phi);
            d[1] = s * std::sin(phi);
            d[2] = z;
        } else {
            // t is uniform in [-cap, cap] about +x; cap = pi closes the circle, while cap = 2.5
            // leaves an empty gap of about 1.28 rad round -x.
            const double t = cap * (2 * unit(gen) - 1);
            d[0] = std::cos(t);
            d[1] = std::sin(t);
        }
        // Mat is indexed from 1 in rows and columns, hence j + 1 against the 0-based centre and
        // direction.
        for (int j = 0; j < dim; ++j) m(i, j + 1) = centre[j] + r * d[j];
    }
    return m;
}

// ---- Reference data ---------------------------------------------------------------------------

struct nist_sphere {
    // The set's file stem under nist/Sphere/, used for both the .ds points and the .fit result.
    const char* name;
};

class NistSphere : public ::testing::TestWithParam<nist_sphere> {};

// Each reference fit gives the centre and the DIAMETER.
TEST_P(NistSphere, AgreesWithTheReferenceFit) {
    const std::string base = std::string("nist/Sphere/") + GetParam().name;
    const std::vector<double> ref = read_fit(base + ".fit");
    // The .fit file must hold exactly four numbers: the centre's x, y and z, then the diameter.
    ASSERT_EQ(ref.size(), 4u);
    owned_fit fit("sphere", read_points(base + ".ds"));
    const Vec x = fit.solve();
    // ref[3] is a diameter, so it is halved before it is compared with the fitted radius.
    expect_radius_and_centre(x, ref[3] / 2, {ref[0], ref[1], ref[2]}, 1e-5);
}

// Each instance is named after its data set, so a failing set shows by name.
INSTANTIATE_TEST_SUITE_P(Sets, NistSphere,
                         ::testing::Values(nist_sphere{"sph5"}, nist_sphere{"sph11"},
                                           nist_sphere{"sph14"}, nist_sphere{"sph16"},
                                           nist_sphere{"sph20"}, nist_sphere{"sph22"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Noise-free synthetic figures ----------------------------------------------------------

struct synthetic_case {
    const char* label;
    const char* keyword;
    std::vector<double> centre;
    double radius;
    int n;
    // In radians, as points_on reads it: pi covers the whole sphere or circle, smaller values give
    // a cap or an arc.
    double cap;                  // angular extent of the points
    std::vector<double> consts;  // R0 for the fixed-radius figures
    bool covariance;             // general foot-point search instead of the closed form
};

class SyntheticFigure : public ::testing::TestWithParam<synthetic_case> {};

TEST_P(SyntheticFigure, GivesTheTrueParameters) {
    const synthetic_case& s = GetParam();
    // Every case uses seed 7, so each label always meets the same points.
    owned_fit fit(s.keyword, points_on(s.n, s.centre, s.radius, s.cap, 7), make_vec(s.consts),
                  s.covariance, 1e-4);
    const Vec x = fit.solve();
    // The tolerance is absolute: for the national-grid centres near 1e6 it asks for about twelve
    // significant digits.
    expect_radius_and_centre(x, s.radius, s.centre, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyntheticFigure,
    ::testing::Values(
        synthetic_case{"sphere_near_origin", "sphere", {0.1, -0.2, 0.3}, 1.0, 30, M_PI, {}, false},
        synthetic_case{"sphere_national_grid", "sphere", {-743512.37, 1045331.81, 312.45}, 0.0725, 50, M_PI, {}, false},
        synthetic_case{"sphere_hemisphere", "sphere", {12.0, 7.0, -3.0}, 25.0, 40, M_PI / 2, {}, false},
        synthetic_case{"sphere_many_points", "sphere", {5.0, 5.0, 5.0}, 2.0, 250, M_PI, {}, false},
        synthetic_case{"sphere_general_search", "sphere", {3.0, -1.0, 2.0}, 1.5, 20, 2.0, {}, true},
        synthetic_case{"sphere_grid_general_search", "sphere", {-743512.37, 1045331.81, 312.45}, 0.5, 20, M_PI, {}, true},
        synthetic_case{"sphere_radius", "sphere_radius", {1.0, 2.0, 3.0}, 0.8, 25, 1.5, {0.8, 99.0}, false},
        synthetic_case{"sphere_radius_many_points", "sphere_radius", {-4.0, 2.0, 9.0}, 1.2, 150, M_PI, {1.2}, false},
        synthetic_case{"sphere_radius_general_search", "sphere_radius", {1.0, 2.0, 3.0}, 0.8, 12, 1.5, {0.8}, true},
        synthetic_case{"circle_near_origin", "circle_2d", {0.5, -0.5}, 3.0, 20, M_PI, {}, false},
        synthetic_case{"circle_national_grid", "circle_2d", {-743512.37, 1045331.81}, 0.25, 30, 2.5, {}, false},
        synthetic_case{"circle_general_search", "circle_2d", {2.0, 1.0}, 4.0, 15, 2.0, {}, true},
        synthetic_case{"circle_radius", "circle_2d_radius", {10.0, 20.0}, 5.0, 12, 1.0, {5.0}, false},
        synthetic_case{"circle_radius_general_search", "circle_2d_radius", {10.0, 20.0}, 5.0, 12, 1.0, {5.0}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Independent SciPy fits of noisy data --------------------------------------------------

class ScipySphere : public ::testing::TestWithParam<const char*> {};

TEST_P(ScipySphere, AgreesWithScipy) {
    // The keyword, points, constants, expected parameters and sig0apo all come from one text file.
    const scipy_case s = read_scipy_case(data_path(std::string("implicit/scipy_") + GetParam() + ".txt"));
    owned_fit fit(s.keyword, s.points, make_vec(s.constants));
    const Vec x = fit.solve();
    // Checked first so that the loop below never indexes past the fitted vector.
    ASSERT_EQ(x.dim(), s.params.size());
    // s.params counts from 0 while x counts from 1, hence k + 1.
    for (linalg::Index k = 0; k < s.params.size(); ++k)
        EXPECT_NEAR(x(k + 1), s.params[k], 1e-5) << "parameter " << k + 1;
    // The a-posteriori sigma must agree to a relative 1e-8, much tighter than the parameters'
    // absolute 1e-5.
    EXPECT_NEAR(fit->get_apo(), s.sig0apo, 1e-8 * s.sig0apo);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScipySphere,
                         ::testing::Values("sphere_cap", "sphere_grid", "sphere_radius",
                                           "circle_2d_arc", "circle_2d_radius"));

// ---- Minimum numbers of points -------------------------------------------------------------

TEST(SphereMinimum, FourPointsOnASphereSolveWithoutRedundancy) {
    // All four points lie at distance 2 from (1, 0, 0); four points for four unknowns leave no
    // redundancy.
    owned_fit fit("sphere", make_points({{3, 0, 0}, {1, 2, 0}, {1, 0, 2}, {-1, 0, 0}}));
    const Vec x = fit.solve();
    expect_radius_and_centre(x, 2, {1, 0, 0}, 1e-6);
    std::ostringstream out;
    fit->report(out);
    // The report must carry the notice that the point count only equals the number of unknowns.
    EXPECT_NE(out.str().find("There is only necessary number of points"), std::string::npos);
}

TEST(SphereMinimum, ThreePointsOnACircleSolveWithoutRedundancy) {
    // Each point lies 3 from (1, 1), and three points fix the circle's three unknowns exactly.
    owned_fit fit("circle_2d", make_points({{4, 1}, {1, 4}, {-2, 1}}));
    const Vec x = fit.solve();
    expect_radius_and_centre(x, 3, {1, 1}, 1e-6);
}

// With the minimum number of points two figures of radius R0 pass through them; the start
// (and so the result) is the one whose centre lies on the side of the positive normal:
// (p2 - p1) x (p3 - p1) for the sphere, (-dy, dx) of p1 -> p2 for the circle. Reversing the
// order of the points picks the other one.
struct minimum_case {
    const char* label;
    const char* keyword;
    std::vector<std::vector<double>> points;
    double R0;
    std::vector<double> centre;
};

class FixedRadiusMinimum : public ::testing::TestWithParam<minimum_case> {};

TEST_P(FixedRadiusMinimum, TakesTheFigureOnThePositiveSide) {
    const minimum_case& m = GetParam();
    owned_fit fit(m.keyword, make_points(m.points), make_vec({m.R0}));
    const Vec x = fit.solve();
    expect_radius_and_centre(x, m.R0, m.centre, 1e-6);
}

// For circle_large, p1 -> p2 is (6, 0), so the positive normal (-dy, dx) is (0, 6); from the
// midpoint (0, 10), with half chord 3 and R0 = 5, the centre moves sqrt(25 - 9) = 4 up, to (0,
// 14). For circle_left the normal of (1, 0) -> (0, 1) is (-1, -1), giving (0, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedRadiusMinimum,
    ::testing::Values(
        // circumcentre (1/3, 1/3, 1/3), circumradius^2 2/3, h = sqrt(1/3) along (1,1,1)/sqrt 3
        minimum_case{"sphere_upper", "sphere_radius", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0, {2.0 / 3, 2.0 / 3, 2.0 / 3}},
        minimum_case{"sphere_lower", "sphere_radius", {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, 1.0, {0, 0, 0}},
        minimum_case{"sphere_far_from_origin", "sphere_radius",
                     {{1000001, 2000000, 500}, {1000000, 2000001, 500}, {1000000, 2000000, 501}}, 1.0,
                     {1000000 + 2.0 / 3, 2000000 + 2.0 / 3, 500 + 2.0 / 3}},
        // radius smaller than the circumradius: the centre stays in the points' plane
        minimum_case{"sphere_too_small", "sphere_radius", {{2, 0, 0}, {-1, std::sqrt(3.0), 0}, {-1, -std::sqrt(3.0), 0}}, 1.0, {0, 0, 0}},
        minimum_case{"circle_left", "circle_2d_radius", {{1, 0}, {0, 1}}, 1.0, {0, 0}},
        minimum_case{"circle_right", "circle_2d_radius", {{0, 1}, {1, 0}}, 1.0, {1, 1}},
        minimum_case{"circle_large", "circle_2d_radius", {{-3, 10}, {3, 10}}, 5.0, {0, 14}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Failures ------------------------------------------------------------------------------

struct failure_case {
    const char* label;
    const char* keyword;
    std::vector<std::vector<double>> points;
    std::vector<double> consts;
    bool covariance;
    const char* where;
    const char* description;
    // Defaults to empty, so only the cases that list values hand approximate values to the fit.
    std::vector<double> approx = {};
};

class SphereFailure : public ::testing::TestWithParam<failure_case> {};

TEST_P(SphereFailure, FailsWithItsText) {
    const failure_case& f = GetParam();
    owned_fit fit(f.keyword, make_points(f.points), make_vec(f.consts), f.covariance, 1.0,
                  make_vec(f.approx));
    // The fit runs inside expect_ke, which checks that the failure names this function and carries
    // this exact text.
    expect_ke([&] { fit->solve(); }, f.where, f.description);
}

// In circle_point_at_centre the five points average to (0, 0), which is point 1 itself;
// too_few_points gives the sphere three points for its four unknowns, and circle_radius_one_point
// gives one point where two are needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SphereFailure,
    ::testing::Values(
        // The centroid of these points is the 7th point itself: it lies at the start centre.
        failure_case{"point_at_centre", "sphere",
                     {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0, 0}}, {}, false,
                     "sphere::inner_iteration_cfs", "Point 7 lies at the centre of the sphere, its nearest point isn't defined"},
        // With a covariance the nested fit for approximate values meets the point first;
        // given approximate values, the general search does.
        failure_case{"point_at_centre_nested", "sphere",
                     {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0, 0}}, {}, true,
                     "sphere::inner_iteration_cfs", "Point 7 lies at the centre of the sphere, its nearest point isn't defined"},
        failure_case{"point_at_centre_general", "sphere",
                     {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0, 0}}, {}, true,
                     "sphere::inner_iteration_no_cfs", "Point 7 lies at the centre of the sphere, its nearest point isn't defined",
                     {1, 0, 0, 0}},
        failure_case{"circle_point_at_centre", "circle_2d", {{0, 0}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}}, {}, false,
                     "circle_2d::inner_iteration_cfs", "Point 1 lies at the centre of the circle, its nearest point isn't defined"},
        failure_case{"too_few_points", "sphere", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, false,
                     "kelmo_base::solve", "There is no enough points to create the asked figure"},
        failure_case{"circle_radius_one_point", "circle_2d_radius", {{1, 0}}, {1.0}, false,
                     "kelmo_base::solve", "There is no enough points to create the asked figure"},
        failure_case{"circle_radius_coincident", "circle_2d_radius", {{1, 1}, {1, 1}}, {1.0}, false,
                     "circle_2d_radius::check_configuration", "There is only necessary number of points in unsuitable configuration"},
        failure_case{"sphere_radius_collinear", "sphere_radius", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {1.0}, false,
                     "sphere_radius::check_configuration", "There is only necessary number of points in unsuitable configuration"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SphereFailure, FixedRadiusWithoutConstantIsRefused) {
    // Three points are enough for a fixed-radius sphere, so only the missing constant can cause
    // the refusal.
    Mat pts = make_points({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    Vec none, approx;
    // The figure is built directly, not through owned_fit, so the empty constant vector reaches
    // the constructor, which must throw when no radius is given.
    EXPECT_THROW(sphere_radius(pts, none, approx), ke_exception);
}

// ---- Headings ------------------------------------------------------------------------------

TEST(SphereHeading, NamesTheFigureItsEquationAndItsParameters) {
    const std::string sphere_eq = "The equation of sphere (by ISO 10360-6) is (1/2)*(x^2+y^2+z^2-R^2)=0";
    const std::string sphere_legend =
        "Computed constants and their mean errors are (in order R,mR,Xs,mXs,Ys,mYs,Zs,mZs)";
    const std::string circle_eq = "The equation of circle_2d (by ISO 10360-6) is (1/2)*(x^2+y^2-R^2)=0";
    const std::string circle_legend =
        "Computed constants and their mean errors are (in order R,mR,Xs,mXs,Ys,mYs)";
    const struct {
        const char* keyword;
        int dim;
        std::string expected;
    } cases[] = {
        {"sphere", 3, "\nsphere (without constraints)\n" + sphere_eq + "\n" + sphere_legend},
        {"sphere_radius", 3, "\nsphere_radius (with fixed radius)\n" + sphere_eq + "\n" + sphere_legend},
        {"circle_2d", 2, "\ncircle_2d (without constraints)\n" + circle_eq + "\n" + circle_legend},
        {"circle_2d_radius", 2, "\ncircle_2d_radius (with fixed radius)\n" + circle_eq + "\n" + circle_legend},
    };
    for (const auto& c : cases) {
        // The points are never fitted here; the constant 1 lets the fixed-radius keywords be
        // built, so the same call serves all four keywords.
        owned_fit fit(c.keyword, Mat(4, static_cast<linalg::Index>(c.dim)), make_vec({1.0}));
        std::ostringstream out;
        fit->write_heading(out);
        // The comparison is exact, the leading newline included, so any change to the heading's
        // wording breaks it.
        EXPECT_EQ(out.str(), c.expected) << c.keyword;
    }
}

// ---- The whole program -----------------------------------------------------------------------

TEST(SphereProgram, FitsAllFourKeywordsFromAJobFile) {
    // Each keyword is followed by its coordinates: five points of the sphere about (1, 0, 0) with
    // radius 2; four points, 12 coordinates, for sphere_radius, matched by the 12 values after
    // matrix 12; four points of the circle about (1, 1) with radius 3; and the two-point minimum
    // for circle_2d_radius.
    const program_run run = run_kelmo_program(
        "sphere\n3 0 0  1 2 0  1 0 2  -1 0 0  1 -2 0\n"
        "sphere_radius cm 1 0 0 0 1 0 0 0 1 0.6 0.6 0.6 constants 1\nmatrix 12 0\n"
        "0.01\n0.01\n0.01\n0.01\n0.01\n0.01\n0.01\n0.01\n0.01\n0.01\n0.01\n0.01\n"
        "circle_2d 4 1 1 4 -2 1 1 -2\n"
        "circle_2d_radius 1 0 0 1 constants 1\n");
    // A non-zero status would mean the program stopped on the job, so the checks of its output
    // would be void.
    ASSERT_EQ(run.status, 0);
    const std::string& out = run.output;
    for (const char* heading : {"\nsphere (without constraints)", "\nsphere_radius (with fixed radius)",
                                "\ncircle_2d (without constraints)", "\ncircle_2d_radius (with fixed radius)"})
        EXPECT_NE(out.find(heading), std::string::npos) << heading;
    // The word exception must appear nowhere in the output, so no keyword's fit may fail during
    // the run.
    EXPECT_EQ(out.find("exception"), std::string::npos) << out;
    // This notice can only come from the sphere_radius job, the only one given a matrix.
    EXPECT_NE(out.find("The covariant matrix of measuring is KNOWN"), std::string::npos);
}

}  // namespace
