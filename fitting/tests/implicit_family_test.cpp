// The implicit family's machinery: design rows against numerical derivatives of the foot
// points (closed form and Newton search, with rotation angles, in space and in the plane),
// small figures, the restart rule, the two tests and the trial limit.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "implicit_test_support.h"
#include "kelmo_implicit_base.h"
#include "open_figure.h"
#include "sphere.h"

using namespace implicit_test;

namespace {

// What the test figures share: one equation a point, no start of their own, a one-line
// heading, and the closed-form foot points only where the figure has them. Open, so that the
// tests can set a start and read the rows.
class test_figure : public open_figure<kelmo_implicit_base> {
public:
    test_figure(const Mat& p, const Vec& k, const Vec& ap, int shape_count, int dimension, int angle_count,
                const char* figure_name, bool closed_form)
        : open_figure<kelmo_implicit_base>(p, k, ap, shape_count, dimension, angle_count) {
        n = static_cast<int>(points.rows());
        equations = n;
        name = figure_name;
        closed_form_allowed = closed_form;
    }
    void write_heading(std::ostream& out) override { out << "\n" << name; }
    void ApproxSolution() override {}
};

// A circular cylinder about the local z axis, F = k (x^2 + y^2 - R^2) / 2, with the angles
// omega and fi: parameters R, X0, Y0, Z0, omega, fi. k scales F without changing the figure.
class test_cylinder : public test_figure {
public:
    test_cylinder(const Mat& p, const Vec& k, const Vec& ap, double scale = 1.0)
        : test_figure(p, k, ap, 1, 3, 2, "test_cylinder", true), scale_(scale) {}
    void linearize(int i) override {
        const double R = shape(1);
        const double x = foot_local(i, 1), y = foot_local(i, 2);
        const double px = local_points(i, 1), py = local_points(i, 2);
        F_foot = scale_ * (x * x + y * y - R * R) / 2;
        F_point = scale_ * (px * px + py * py - R * R) / 2;
        gradient(1, 1) = scale_ * x;
        gradient(2, 1) = scale_ * y;
        gradient(3, 1) = 0;
        work1(1, 1) = scale_;
        work1(2, 2) = scale_;
        work2(1, 1) = -scale_ * R;
    }
    void inner_iteration_cfs() override {
        for (int i = 1; i <= n; ++i) {
            const double x = local_points(i, 1), y = local_points(i, 2);
            const double s = shape(1) / std::hypot(x, y);
            foot_local(i, 1) = s * x;
            foot_local(i, 2) = s * y;
            foot_local(i, 3) = local_points(i, 3);
        }
    }

private:
    double scale_;
};

// An ellipse x^2/alpha^2 + y^2/beta^2 = 1 turned by kappa: parameters alpha, beta, X0, Y0,
// kappa. It has no closed-form foot point.
class test_ellipse : public test_figure {
public:
    test_ellipse(const Mat& p, const Vec& k, const Vec& ap) : test_figure(p, k, ap, 2, 2, 1, "test_ellipse", false) {}
    void linearize(int i) override {
        const double al = shape(1), be = shape(2);
        const double x = foot_local(i, 1), y = foot_local(i, 2);
        const double px = local_points(i, 1), py = local_points(i, 2);
        F_foot = (x * x / (al * al) + y * y / (be * be) - 1) / 2;
        F_point = (px * px / (al * al) + py * py / (be * be) - 1) / 2;
        gradient(1, 1) = x / (al * al);
        gradient(2, 1) = y / (be * be);
        work1(1, 1) = 1 / (al * al);
        work1(2, 2) = 1 / (be * be);
        work2(1, 1) = -x * x / (al * al * al);
        work2(1, 2) = -y * y / (be * be * be);
        work2(2, 1) = -2 * x / (al * al * al);
        work2(3, 2) = -2 * y / (be * be * be);
    }
};

// F = (x^2 + 1) / 2 has no zero: every Newton search runs out of steps.
class test_nowhere : public test_figure {
public:
    test_nowhere(const Mat& p, const Vec& k, const Vec& ap) : test_figure(p, k, ap, 0, 3, 0, "test_nowhere", false) {}
    void linearize(int i) override {
        const double x = foot_local(i, 1);
        F_foot = (x * x + 1) / 2;
        F_point = (local_points(i, 1) * local_points(i, 1) + 1) / 2;
        gradient(1, 1) = x;
        work1(1, 1) = 1;
    }
};

template <class Figure>
void set_parameter(Figure& f, int j, double value) {
    if (j <= f.a)
        f.shape(j) = value;
    else if (j <= f.a + f.dim)
        f.shift(j - f.a) = value;
    else
        f.angles(j - f.a - f.dim) = value;
}

template <class Figure>
double parameter(const Figure& f, int j) {
    if (j <= f.a) return f.shape(j);
    if (j <= f.a + f.dim) return f.shift(j - f.a);
    return f.angles(j - f.a - f.dim);
}

// Design rows at the current parameters, and the central differences of foot_global.
template <class Figure>
void compare_with_numeric_rows(Figure& f, double h, double tol) {
    f.prepare_iteration();
    f.iterations = 1;
    f.solve_in_local_frame();
    f.outer_iteration();
    const Mat analytic = f.A;
    for (int j = 1; j <= f.u; ++j) {
        const double base = parameter(f, j);
        Mat plus, minus;
        set_parameter(f, j, base + h);
        f.solve_in_local_frame();
        plus = f.foot_global;
        set_parameter(f, j, base - h);
        f.solve_in_local_frame();
        minus = f.foot_global;
        set_parameter(f, j, base);
        for (int i = 1; i <= f.n; ++i)
            for (int k = 1; k <= f.dim; ++k) {
                const double numeric = (plus(i, k) - minus(i, k)) / (2 * h);
                EXPECT_NEAR(analytic((i - 1) * f.dim + k, j), numeric, tol)
                    << "point " << i << " coordinate " << k << " parameter " << j;
            }
    }
}

Mat cylinder_points() {
    return make_points({{1.3, 0.2, 0.5}, {-0.4, 1.1, 2.0}, {0.1, -0.7, -1.0}, {2.5, 2.5, 0.3}, {-1.5, -0.2, 4.0}});
}

// ---- Design rows ----------------------------------------------------------------------------

TEST(ImplicitDesignRows, MatchNumericalDerivativesOfClosedFormFootPoints) {
    Mat p = cylinder_points();
    Vec k, ap;
    test_cylinder f(p, k, ap);
    f.shape(1) = 1.2;
    f.shift(1) = 0.1;
    f.shift(2) = -0.2;
    f.shift(3) = 0.3;
    f.angles(1) = 0.2;
    f.angles(2) = -0.3;
    compare_with_numeric_rows(f, 1e-6, 1e-7);
}

TEST(ImplicitDesignRows, MatchNumericalDerivativesOfNewtonFootPoints) {
    Mat p = cylinder_points();
    Vec k, ap;
    test_cylinder f(p, k, ap);
    f.closed_form_allowed = false;
    f.shape(1) = 1.2;
    f.shift(1) = 0.1;
    f.angles(1) = 0.2;
    f.angles(2) = -0.3;
    compare_with_numeric_rows(f, 1e-5, 1e-6);
}

TEST(ImplicitDesignRows, MatchNumericalDerivativesInThePlane) {
    Mat p = make_points({{3.1, 0.5}, {-1.0, 2.2}, {0.3, -2.4}, {-2.8, -1.1}, {1.5, 1.9}});
    Vec k, ap;
    test_ellipse f(p, k, ap);
    f.shape(1) = 3.0;
    f.shape(2) = 2.0;
    f.shift(1) = 0.1;
    f.shift(2) = -0.1;
    f.angles(1) = 0.4;
    compare_with_numeric_rows(f, 1e-5, 1e-6);
}

// A figure whose F is tiny in size (a small figure in metres) has normal matrices of the
// foot-point conditions with determinants far below 1e-30. Its design rows must still be its
// own, the same as those of the same figure with F at ordinary scale.
TEST(ImplicitDesignRows, DoNotDependOnTheScaleOfF) {
    Mat p = cylinder_points();
    Vec k, ap;
    test_cylinder ordinary(p, k, ap, 1.0);
    test_cylinder tiny(p, k, ap, 1e-14);
    for (test_cylinder* f : {&ordinary, &tiny}) {
        f->shape(1) = 1.2;
        f->angles(1) = 0.2;
        f->angles(2) = -0.3;
        f->prepare_iteration();
        f->iterations = 1;
        f->solve_in_local_frame();
        f->outer_iteration();
    }
    for (int r = 1; r <= ordinary.n * 3; ++r)
        for (int j = 1; j <= ordinary.u; ++j)
            EXPECT_NEAR(tiny.A(r, j), ordinary.A(r, j), 1e-9) << "row " << r << " column " << j;
}

// A sphere of 5 mm radius, noise-free, fitted in metres around national-grid coordinates.
TEST(ImplicitDesignRows, SmallSphereInMetresFits) {
    const double c[3] = {-743512.37, 1045331.81, 312.45}, r = 0.005;
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 12; ++i) {
        const double t = 0.5 + 0.4 * i, z = std::cos(1.1 * i);
        const double s = std::sqrt(1 - z * z);
        rows.push_back({c[0] + r * s * std::cos(t), c[1] + r * s * std::sin(t), c[2] + r * z});
    }
    owned_fit fit("sphere", make_points(rows), Vec(), true, 1e-8);
    const Vec x = fit.solve();
    EXPECT_NEAR(x(1), r, 1e-7);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(x(2 + k), c[k], 1e-7);
}

// ---- Foot-point search --------------------------------------------------------------------

class FootPointSearch : public ::testing::Test {
protected:
    void SetUp() override { set_kelmo_log(&log); }
    void TearDown() override { set_kelmo_log(nullptr); }
    std::ostringstream log;
};

TEST_F(FootPointSearch, APointOnTheFigureIsItsOwnFootPoint) {
    Mat p = make_points({{0.6, 0.0, 0.8}, {0, 2, 0}, {0, 0, -3}, {1, 1, 1}});
    Vec k, ap;
    open_figure<sphere> f(p, k, ap);
    f.shape(1) = 1;
    f.prepare_iteration();
    f.iterations = 1;
    f.solve_in_local_frame();
    f.inner_iteration_no_cfs();
    EXPECT_EQ(f.foot_local(1, 1), 0.6);
    EXPECT_EQ(f.foot_local(1, 2), 0.0);
    EXPECT_EQ(f.foot_local(1, 3), 0.8);
    for (int i = 2; i <= 4; ++i) {
        double norm = 0;
        for (int j = 1; j <= 3; ++j) norm += f.foot_local(i, j) * f.foot_local(i, j);
        EXPECT_NEAR(std::sqrt(norm), 1, 1e-9) << i;
    }
    EXPECT_EQ(log.str(), "");
}

// Outside the restart iterations a search starts from the previous foot point. From the far
// side of the sphere Newton's method finds the farthest point; the sign test sends it back.
TEST_F(FootPointSearch, RestartsAndTheSignTest) {
    const struct {
        int iteration;
        bool starts_at_previous;
    } cases[] = {{1, false}, {8, false}, {9, true}, {10, false}, {11, true}, {14, true}, {15, false}};
    for (const auto& c : cases) {
        log.str("");
        Mat p = make_points({{2, 1, 1}, {-1, 2, 1}, {1, -1, 3}, {1, 1, -2}});
        Vec k, ap;
        open_figure<sphere> f(p, k, ap);
        f.shape(1) = 1;
        f.prepare_iteration();
        f.iterations = c.iteration;
        f.solve_in_local_frame();  // closed form: every foot point right
        for (int j = 1; j <= 3; ++j) f.foot_local(1, j) = -f.foot_local(1, j);
        f.inner_iteration_no_cfs();
        const double len = std::sqrt(6.0);
        EXPECT_NEAR(f.foot_local(1, 1), 2 / len, 1e-9) << c.iteration;
        EXPECT_NEAR(f.foot_local(1, 2), 1 / len, 1e-9) << c.iteration;
        EXPECT_EQ(log.str() == "\n1   test_signs", c.starts_at_previous) << c.iteration << log.str();
    }
}

// Without the sign test (a covariance is given), the foot point on the far side fails the
// normal-direction test and is moved halfway to the point before the next search.
TEST_F(FootPointSearch, NormalDirectionTestWithCovariance) {
    Mat p = make_points({{2, 1, 1}, {-1, 2, 1}, {1, -1, 3}, {1, 1, -2}});
    BandMat cov = diagonal_covariance(12, 1.0);
    Vec k, ap;
    open_figure<sphere> f(p, cov, k, ap);
    f.shape(1) = 1;
    f.prepare_iteration();
    f.iterations = 9;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) f.foot_local(i, j) = f.points(i, j) / 10;
    for (int j = 1; j <= 3; ++j) f.foot_local(1, j) = -f.points(1, j) / std::sqrt(6.0);
    f.solve_in_local_frame();
    EXPECT_EQ(log.str().find("test_signs"), std::string::npos);
    EXPECT_NE(log.str().find("\n1   test_normal_direction"), std::string::npos) << log.str();
    EXPECT_NEAR(f.foot_local(1, 1), 2 / std::sqrt(6.0), 1e-9);
}

TEST(FootPointTests, SignsAndNormalDirection) {
    const struct {
        std::vector<double> point, foot;
        bool signs, normal;
    } cases[] = {
        {{2, 0, 0}, {1, 0, 0}, false, false},    // outside, foot towards the point
        {{2, 0, 0}, {-1, 0, 0}, true, true},     // outside, foot on the far side
        {{0.5, 0, 0}, {1, 0, 0}, false, false},  // inside, foot beyond the point
        {{0.5, 0, 0}, {-1, 0, 0}, true, false},  // inside, far side: only the signs tell
        {{2, 0.5, 0}, {1, 0, 0}, false, false},  // a foot coordinate of 0 fails nothing
        {{1, 0, 0}, {1, 0, 0}, false, false},    // on the figure: no direction to judge
    };
    Mat p(1, 3);
    Vec k, ap;
    open_figure<sphere> f(p, k, ap);
    f.shape(1) = 1;
    f.prepare_iteration();
    for (const auto& c : cases) {
        for (int j = 1; j <= 3; ++j) {
            f.local_points(1, j) = c.point[j - 1];
            f.foot_local(1, j) = c.foot[j - 1];
        }
        EXPECT_EQ(f.test_signs(1), c.signs) << c.point[0] << " -> " << c.foot[0];
        EXPECT_EQ(f.test_normal_direction(1), c.normal) << c.point[0] << " -> " << c.foot[0];
    }
}

// A search that runs out of steps is no foot point: the point fails its trials.
TEST_F(FootPointSearch, ASearchThatGivesUpIsAFailedTrial) {
    Mat p = make_points({{1, 2, 3}});
    Vec k, ap;
    test_nowhere f(p, k, ap);
    f.prepare_iteration();
    f.iterations = 1;
    expect_ke([&] { f.solve_in_local_frame(); }, "kelmo_implicit_base::inner_iteration_no_cfs",
              "The nearest point couldn't be found, the maximum number of trial was exceeded");
    const std::string text = log.str();
    std::size_t count = 0;
    for (std::size_t at = text.find("maximum number of iteration was exceeded!"); at != std::string::npos;
         at = text.find("maximum number of iteration was exceeded!", at + 1))
        ++count;
    EXPECT_EQ(count, 4u);
}

}  // namespace
