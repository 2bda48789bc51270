// The cone and the fixed-angle cone: closed-form foot points (apex, axis, psi = 0 and
// nearly cylindrical cones), derivatives, fits of exact, noisy and reference sets, the
// fixed-angle cone that its free start would turn the wrong way round, and the heading.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "cone.h"
#include "open_figure.h"
#include "surface_test_data.h"

using namespace surface_test;

namespace {

// Apex, opening direction and full apex angle of a fitted cone
// (parameters psi, R, X0, Y0, Z0, omega, fi): the radius R - z tan(psi/2) shrinks towards
// the apex at z = R / tan(psi/2), so the cone opens along -sign(psi) times the axis.
struct cone_geometry {
    V3 apex, opening;
    double angle;
};

cone_geometry geometry_of(const Vec& x) {
    const double t = std::tan(x(1) / 2);
    const V3 d = axis_of(x(6), x(7));
    return {add(v3(x, 3), scale(d, x(2) / t)), scale(d, x(1) > 0 ? -1 : 1), std::fabs(x(1))};
}

// The reference: apex (3), opening direction (3), full apex angle. Compared as the figure's
// own quantities: the axis, the axis point nearest to the centroid of the points, the radius
// there and the apex angle (the apex itself moves by R / tan(psi/2)^2 times an error of psi,
// a large factor for a slender cone).
void expect_same_cone(const Vec& x, const Mat& pts, const std::vector<double>& ref, double tol) {
    const cone_geometry g = geometry_of(x);
    const V3 apex = v3(ref, 0), d = v3(ref, 3);
    EXPECT_GT(dot(g.opening, d), 0.9) << "the cone opens the other way";
    EXPECT_LT(line_angle(g.opening, d), tol);
    EXPECT_NEAR(g.angle, ref[6], tol);
    V3 centroid = {0, 0, 0};
    for (linalg::Index k = 1; k <= pts.rows(); ++k)
        centroid = add(centroid, scale(V3{pts(k, 1), pts(k, 2), pts(k, 3)}, 1.0 / pts.rows()));
    const double h = dot(sub(centroid, apex), d);
    const V3 p0 = add(apex, scale(d, h));
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(x(3 + j), p0[j], tol) << "axis point " << j;
    EXPECT_NEAR(std::fabs(x(2)), h * std::tan(ref[6] / 2), tol) << "radius";
}

// A reference of the testing system: axis point x, direction a (the cone widens along +a),
// s = distance of x from the surface, full apex angle in degrees.
std::vector<double> reference_as_apex(std::vector<double> ref) {
    const double half = ref[7] * M_PI / 360;
    const V3 x = v3(ref, 0), a = v3(ref, 3);
    const V3 apex = sub(x, scale(a, ref[6] / std::sin(half)));
    return {apex[0], apex[1], apex[2], a[0], a[1], a[2], 2 * half};
}

// Distance of a local point from the cone (psi, r), by brute force over the generator line
// in the point's half-plane and the apex.
double distance_to_cone(double psi, double r, const V3& p) {
    const double rho = std::hypot(p[0], p[1]);
    const double t = std::tan(psi / 2);
    double best = 1e300;
    // Generator: (r - z t, z) for the z on the cone's side of the apex.
    const double apex_z = r / t;
    for (int k = 0; k <= 200000; ++k) {
        const double z = apex_z + (psi > 0 ? -1 : 1) * k * 1e-4;
        best = std::min(best, std::hypot(rho - std::fabs(r - z * t), p[2] - z));
    }
    return best;
}

}  // namespace

TEST(ConeFootPoint, ClosedFormCases) {
    const double psi = 0.8, r = 2.0, t = std::tan(psi / 2);
    struct Case {
        double psi, r;
        V3 p;
    } cases[] = {
        {psi, r, {3, -1, 0.5}},    // outside
        {psi, r, {0.2, 0.4, 1}},   // inside
        {psi, r, {0.5, 0.5, -6}},  // far below
        {-psi, r, {1, 2, 3}},      // apex on the negative side
        {-psi, r, {0.3, 0, -2}},
        {psi, r, {0, 0, 2}},       // on the axis, inside: a point of the surface
        {-psi, r, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.psi << " " << c.p[0] << " " << c.p[1] << " " << c.p[2]);
        Float f[3];
        cone_foot_point(c.psi, c.r, c.p[0], c.p[1], c.p[2], f);
        const V3 foot = {f[0], f[1], f[2]};
        const double ct = std::tan(c.psi / 2);
        // On the surface, on the point's side of the axis, at the least distance.
        EXPECT_NEAR(std::hypot(foot[0], foot[1]), std::fabs(c.r - foot[2] * ct), 1e-12);
        EXPECT_GE(foot[0] * c.p[0] + foot[1] * c.p[1], 0);
        EXPECT_NEAR(norm(sub(c.p, foot)), distance_to_cone(c.psi, c.r, c.p), 1e-6);
    }
    // Beyond the apex the apex itself, for both signs.
    Float f[3];
    cone_foot_point(psi, r, 0.1, 0.1, r / t + 3, f);
    EXPECT_NEAR(f[0], 0, 0);
    EXPECT_NEAR(f[2], r / t, 1e-14);
    cone_foot_point(-psi, r, 0.1, 0.1, -r / t - 3, f);
    EXPECT_NEAR(f[2], -r / t, 1e-14);
    cone_foot_point(psi, r, 0, 0, r / t + 1, f);  // on the axis beyond the apex
    EXPECT_NEAR(f[2], r / t, 1e-14);
    // psi = 0 is the cylinder, a point on its axis included.
    cone_foot_point(0, r, 0, 0, 4, f);
    EXPECT_EQ(f[0], r);
    EXPECT_EQ(f[2], 4);
    // A nearly cylindrical cone keeps the precision of the cylinder (no large r / t).
    Float g[3];
    cone_foot_point(1e-12, r, 3, 4, 5, f);
    cone_foot_point(0, r, 3, 4, 5, g);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(f[j], g[j], 1e-11);
}

TEST(ConeLinearize, DerivativesMatchDifferences) {
    on_fixture<cone> on("surfaces/exact_cone_1.ds");
    auto& f = on.figure;
    for (double psi : {0.0, 0.6, -0.9}) {
        SCOPED_TRACE(psi);
        prepare(f, {psi, 1.7, 0.1, 0.2, 0.3, 0.4, 0.5});
        for (const V3& x : {V3{1.0, 2.0, 3.0}, V3{-0.5, 0.2, -4.0}}) check_derivatives(f, x, 1e-6);
    }
}

TEST(ConeCfs, AnglesOutsideThePrincipalRangeAreWrapped) {
    on_fixture<cone> on("surfaces/exact_cone_1.ds");
    auto& f = on.figure;
    prepare(f, {0.5 + 2 * M_PI, 1.7, 0.1, 0.2, 0.3, 0.4, 0.5});
    f.iterations = 1;
    f.solve_in_local_frame();
    EXPECT_NEAR(f.shape(1), 0.5, 1e-12);
}

TEST(ConeFit, ExactSetsGiveTheTrueCone) {
    for_each_fixture("surfaces", {"exact_cone_1", "exact_cone_2", "exact_cone_3"},
                     [](const Mat& pts, const std::vector<double>& ref) {
        auto f = fit("cone", pts);
        expect_same_cone(f->figure->get_solution(), pts, ref, 1e-6);
        auto general = fit("cone", pts, {}, {}, true);
        expect_same_cone(general->figure->get_solution(), pts, ref, 1e-6);
        // The fixed-angle cone, given the angle with the sign of the free fit's.
        const double psi = f->figure->get_solution()(1);
        auto fixed = fit("cone_angle", pts, {psi});
        expect_same_cone(fixed->figure->get_solution(), pts, ref, 1e-6);
    });
}

TEST(ConeFit, NoisySetsAgreeWithScipy) {
    for_each_fixture("surfaces", {"noisy_cone_1", "noisy_cone_2", "noisy_cone_3"},
                     [](const Mat& pts, const std::vector<double>& ref) {
        expect_same_cone(fit("cone", pts)->figure->get_solution(), pts, ref, 1e-5);
    });
}

TEST(ConeFit, ReferenceFitsOfTheTestingSystem) {
    // con19 (141 points) starts from a nested fit of 100 random points.
    for_each_fixture("nist/Cone", {"con17", "con19", "con24"},
                     [](const Mat& pts, const std::vector<double>& raw) {
        expect_same_cone(fit("cone", pts)->figure->get_solution(), pts, reference_as_apex(raw), 1e-5);
    });
}

TEST(ConeFit, LongWideConeThatNoCylinderFits) {
    // Half angle 20 degrees, points from 1 to 6 along the axis from the apex: the nested
    // cylinder of the first route is far from this set (or finds no solution), and the best
    // of the routes still gives the cone.
    const V3 apex = {1.5, -2.0, 3.0}, d = axis_of(0.2, 0.3);
    const V3 e1 = local_x_of(0.2, 0.3, 0), e2 = local_x_of(0.2, 0.3, M_PI / 2);
    Mat pts(40, 3);
    for (int i = 0; i < 40; ++i) {
        const double u = (i + 0.5) / 40, v = std::fmod(i * 0.618033988749895, 1.0);
        const double z = 1 + 5 * v, r = z * std::tan(0.35);
        const V3 p = add(add(apex, scale(d, z)), add(scale(e1, r * std::cos(2 * M_PI * u)),
                                                    scale(e2, r * std::sin(2 * M_PI * u))));
        for (int j = 1; j <= 3; ++j) pts(i + 1, j) = p[j - 1];
    }
    auto f = fit("cone", pts);
    expect_same_cone(f->figure->get_solution(), pts,
                     {apex[0], apex[1], apex[2], d[0], d[1], d[2], 0.7}, 1e-6);
}

TEST(ConeAngle, NeverStartsFromTheMirrorCone) {
    // The free cone of this set comes out with a negative psi; a positive psi0 set on it
    // unchanged would describe a cone opening the other way.
    const Mat pts = read_points("surfaces/mirror_cone.ds");
    const std::vector<double> ref = read_fit("surfaces/mirror_cone.fit");
    const double psi0 = 30 * M_PI / 180;
    auto free_fit = fit("cone", pts);
    ASSERT_LT(free_fit->figure->get_solution()(1), 0);
    auto f = fit("cone_angle", pts, {psi0});
    const Vec x = f->figure->get_solution();
    EXPECT_NEAR(x(1), psi0, 1e-6);
    EXPECT_LT(f->figure->get_apo(), 0.002);  // 1 mm noise
    // The reference is the free SciPy fit; its angle is nearly 30 degrees.
    expect_same_cone(x, pts, ref, 1e-3);
    // The start itself: the axis reversed, psi0 with its own sign.
    Mat mine = pts;
    Vec consts(1), no_approx;
    consts(1) = psi0;
    open_figure<cone_angle> g(mine, consts, no_approx);
    g.ApproxSolution();
    EXPECT_EQ(g.shape(1), psi0);
    const cone_geometry start = geometry_of(
        [&] {
            Vec s(7);
            s(1) = g.shape(1);
            s(2) = g.shape(2);
            for (int j = 1; j <= 3; ++j) s(2 + j) = g.shift(j);
            s(6) = g.angles(1);
            s(7) = g.angles(2);
            return s;
        }());
    EXPECT_GT(dot(start.opening, v3(ref, 3)), 0.99);
}

TEST(ConeAngle, FivePointsFitTheConeOfTheirAngle) {
    // Five points are the fewest a cone of a fixed angle needs, one fewer than the nested free
    // cone: the scans of sections with that angle start it.
    const Mat all = read_points("surfaces/exact_cone_1.ds");
    const std::vector<double> ref = read_fit("surfaces/exact_cone_1.fit");
    Mat pts(5, 3);
    for (int k = 1; k <= 5; ++k)
        for (int j = 1; j <= 3; ++j) pts(k, j) = all(k * 9, j);
    expect_same_cone(fit("cone_angle", pts, {ref[6]})->figure->get_solution(), pts, ref, 1e-6);
}

TEST(ConeFit, PointOnTheAxisIsNeverItsOwnFootPoint) {
    // Axis along z through the origin: the local frame is the input frame exactly when the
    // iteration starts from these values, and the extra point lies on the axis.
    const double psi = 0.6, r = 2, t = std::tan(psi / 2);
    Mat pts(15, 3);
    for (int k = 1; k <= 14; ++k) {
        const double a = 0.45 * k, z = -2 + 0.3 * k;
        pts(k, 1) = (r - z * t) * std::cos(a);
        pts(k, 2) = (r - z * t) * std::sin(a);
        pts(k, 3) = z;
    }
    pts(15, 1) = 0;
    pts(15, 2) = 0;
    pts(15, 3) = 0.5;
    for (bool general : {false, true}) {
        SCOPED_TRACE(general ? "general search" : "closed form");
        started_on_axis<cone> s(pts, {psi, r}, 7, general);
        auto& f = *s.figure;
        if (!first_local_step(f, general)) continue;
        const V3 foot = {f.foot_global(15, 1), f.foot_global(15, 2), f.foot_global(15, 3)};
        EXPECT_NEAR(std::hypot(foot[0], foot[1]), std::fabs(r - foot[2] * t), 1e-9);
        EXPECT_GT(norm(sub(foot, V3{0, 0, 0.5})), 0.5);
        expect_finite_solution(f);
    }
}

TEST(ConeReport, HeadingTexts) {
    const Mat pts = read_points("surfaces/exact_cone_2.ds");
    for (const char* keyword : {"cone", "cone_angle"}) {
        SCOPED_TRACE(keyword);
        const bool fixed = std::string(keyword) == "cone_angle";
        Mat mine = pts;
        Vec consts(fixed ? 1 : 0), no_approx;
        if (fixed) consts(1) = 80 * M_PI / 180;
        auto f = create_figure(keyword, mine, nullptr, consts, no_approx);
        expect_axis_headings(
            *f, keyword,
            std::string("\n") + keyword + (fixed ? " (with fixed angle)" : " (without constraints)"),
            "\nThe equation of cone (by ISO 10360-6) is (1/2)*(x^2+y^2-(r-z*tg(psi/2))^2)=0"
            "\nComputed parameters and their standard deviations are (in order "
            "psi[rad],mpsi[rad],R,mR,X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],"
            "mfi[rad])");
    }
}
