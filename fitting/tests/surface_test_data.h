// Helpers of the tests of the surfaces with an axis (cylinders, cones, elliptic cylinder,
// torus): fitting through the keyword factory, the geometry of a fitted parameter vector, a
// check of a figure's derivatives against finite differences, and the parameters of a report.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "figure_factory.h"
#include "fit_test_support.h"
#include "kelmo_implicit_base.h"
#include "open_figure.h"

namespace surface_test {

using namespace fit_test;

// A figure of the keyword, built without covariance and approximate values, and solved.
struct fitted {
    Mat points;
    Vec constants, approx;
    BandMat covariance;
    std::unique_ptr<kelmo_base> figure;
};

inline std::unique_ptr<fitted> fit(const std::string& keyword, const Mat& points,
                                   std::vector<double> constants = {},
                                   std::vector<double> approx = {}, bool with_covariance = false) {
    auto f = std::make_unique<fitted>();
    f->points = points;
    f->constants.reset(static_cast<linalg::Index>(constants.size()));
    for (std::size_t k = 0; k < constants.size(); ++k)
        f->constants(static_cast<linalg::Index>(k + 1)) = constants[k];
    f->approx.reset(static_cast<linalg::Index>(approx.size()));
    for (std::size_t k = 0; k < approx.size(); ++k)
        f->approx(static_cast<linalg::Index>(k + 1)) = approx[k];
    // Unit variances: the same adjustment, but the foot points of the general search.
    if (with_covariance) f->covariance = diagonal_covariance(static_cast<int>(points.rows() * 3), 1);
    f->figure = create_figure(keyword, f->points, with_covariance ? &f->covariance : nullptr,
                              f->constants, f->approx);
    if (!f->figure) throw std::runtime_error("no figure for " + keyword);
    try {
        f->figure->solve();
    } catch (const ke_exception_gmv& e) {
        throw std::runtime_error(keyword + ": " + e.where + ": " + e.description + " " +
                                 e.linalg_description);
    } catch (const ke_exception& e) {
        throw std::runtime_error(keyword + ": " + e.where + ": " + e.description);
    }
    return f;
}

// ---- geometry --------------------------------------------------------------------------------

inline V3 v3(const std::vector<double>& v, std::size_t from) {
    return {v[from], v[from + 1], v[from + 2]};
}
inline V3 v3(const Vec& v, linalg::Index from) { return {v(from), v(from + 1), v(from + 2)}; }

// The local x axis of the angles (omega, fi, kappa): the first row of Rk Rf Ro.
inline V3 local_x_of(double omega, double fi, double kappa) {
    const double so = std::sin(omega), co = std::cos(omega), sf = std::sin(fi),
                 cf = std::cos(fi), sk = std::sin(kappa), ck = std::cos(kappa);
    return {ck * cf, ck * sf * so + sk * co, -ck * sf * co + sk * so};
}

// ---- derivatives -----------------------------------------------------------------------------

// Checks what linearize(1) leaves (gradient, second derivatives, shape derivatives of F and
// of the gradient) against central differences of F_foot, at the local foot point x, with
// the figure's current shape. The figure (an open one) must have been through prepare_iteration.
template <class Figure>
void check_derivatives(Figure& f, const V3& x, double tol) {
    auto F_at = [&](const V3& q) {
        for (int j = 1; j <= 3; ++j) f.foot_local(1, j) = q[j - 1];
        f.linearize(1);
        return static_cast<double>(f.F_foot);
    };
    auto grad_at = [&](const V3& q) {
        F_at(q);
        return V3{f.gradient(1, 1), f.gradient(2, 1), f.gradient(3, 1)};
    };
    const double h = 1e-6;
    F_at(x);
    const V3 g = {f.gradient(1, 1), f.gradient(2, 1), f.gradient(3, 1)};
    Mat H = f.work1, W2 = f.work2;
    for (int j = 0; j < 3; ++j) {
        V3 up = x, down = x;
        up[j] += h;
        down[j] -= h;
        EXPECT_NEAR(g[j], (F_at(up) - F_at(down)) / (2 * h), tol) << "gradient " << j + 1;
        const V3 gu = grad_at(up), gd = grad_at(down);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(H(r + 1, j + 1), (gu[r] - gd[r]) / (2 * h), tol)
                << "second derivative " << r + 1 << "," << j + 1;
    }
    for (int s = 1; s <= f.a; ++s) {
        const double keep = f.shape(s);
        f.shape(s) = keep + h;
        const double Fu = F_at(x);
        const V3 gu = {f.gradient(1, 1), f.gradient(2, 1), f.gradient(3, 1)};
        f.shape(s) = keep - h;
        const double Fd = F_at(x);
        const V3 gd = {f.gradient(1, 1), f.gradient(2, 1), f.gradient(3, 1)};
        f.shape(s) = keep;
        EXPECT_NEAR(W2(1, s), (Fu - Fd) / (2 * h), tol) << "dF/dshape " << s;
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(W2(r + 2, s), (gu[r] - gd[r]) / (2 * h), tol)
                << "dgradient " << r + 1 << "/dshape " << s;
    }
    F_at(x);
}

// Sets the parameters of an open figure and sizes its matrices, as the solver does before
// iterating.
template <class Figure>
void prepare(Figure& f, const std::vector<double>& params) {
    for (int k = 1; k <= f.a; ++k) f.shape(k) = params[k - 1];
    for (int k = 1; k <= f.dim; ++k) f.shift(k) = params[f.a + k - 1];
    for (int k = 1; k <= f.c; ++k) f.angles(k) = params[f.a + f.dim + k - 1];
    f.prepare_iteration();
}

// An open figure of type Figure on the points of a fixture, without constants or approximate
// values.
template <class Figure>
struct on_fixture {
    explicit on_fixture(const std::string& relative)
        : points(read_points(relative)), figure(points, none, no_approx) {}
    Mat points;
    Vec none, no_approx;
    open_figure<Figure> figure;
};

// The start a figure of type Figure computes for itself on a fixture's points, beside the
// figure of `nested_keyword` fitted to the same points.
template <class Figure>
struct start_and_nested : on_fixture<Figure> {
    start_and_nested(const std::string& relative, const std::string& nested_keyword)
        : on_fixture<Figure>(relative) {
        this->figure.ApproxSolution();
        nested = fit(nested_keyword, this->points);
    }
    std::unique_ptr<fitted> nested;
};

// count points of the elliptic cylinder with the semi-axes a (along x) and b (along y) about
// the z axis, point k at the angle k turn and the height z0 + k rise, and last a point of the
// axis at the height h.
inline Mat section_and_axis_point(int count, double a, double b, double turn, double z0,
                                  double rise, double h) {
    Mat pts(static_cast<linalg::Index>(count + 1), 3);
    for (int k = 1; k <= count; ++k) {
        pts(k, 1) = a * std::cos(turn * k);
        pts(k, 2) = b * std::sin(turn * k);
        pts(k, 3) = z0 + rise * k;
    }
    pts(count + 1, 1) = 0;
    pts(count + 1, 2) = 0;
    pts(count + 1, 3) = h;
    return pts;
}

// ---- a point on the axis ---------------------------------------------------------------------

// A figure on `points` started from the given shape values with every other of its u
// parameters zero (the axis along z through the origin, so the local frame is the input
// frame), its matrices sized and in its first iteration. With `general`, unit variances send
// its foot points through the general search instead of the closed form.
template <class Figure>
struct started_on_axis {
    Vec none, approx;
    BandMat covariance;
    std::unique_ptr<open_figure<Figure>> figure;

    started_on_axis(const Mat& points, const std::vector<double>& shape, int u, bool general = false)
        : approx(static_cast<linalg::Index>(u)) {
        approx.set_zero();
        for (std::size_t k = 0; k < shape.size(); ++k)
            approx(static_cast<linalg::Index>(k + 1)) = shape[k];
        if (general) {
            covariance = diagonal_covariance(static_cast<int>(points.rows() * 3), 1);
            figure = std::make_unique<open_figure<Figure>>(points, covariance, none, approx);
        } else {
            figure = std::make_unique<open_figure<Figure>>(points, none, approx);
        }
        for (std::size_t k = 0; k < shape.size(); ++k)
            figure->shape(static_cast<linalg::Index>(k + 1)) = shape[k];
        figure->prepare_iteration();
        figure->iterations = 1;
    }
};

// Places the foot points once. The general search may find no answer for a point on the
// axis (it cannot leave it): the step must then fail with the search's text, never keep the
// point as its own foot. Returns whether the foot points were placed.
inline bool first_local_step(kelmo_base& f, bool general) {
    try {
        f.solve_in_local_frame();
        return true;
    } catch (const ke_exception& e) {
        EXPECT_TRUE(general) << "the closed form failed: " << e.description;
        EXPECT_EQ(e.description, "The nearest point couldn't be found, the maximum number of "
                                 "trial was exceeded");
        return false;
    }
}

// The heading of a figure with an axis: `head` and the `equation` lines before it is solved;
// once solved, `head`, then the axis printed as "The normal vector of <keyword> axis is: "
// with its size 3 1, and the equation lines further on.
inline void expect_axis_headings(kelmo_base& f, const std::string& keyword,
                                 const std::string& head, const std::string& equation) {
    const auto [before, after] = headings_around_solve(f);
    EXPECT_EQ(before, head + equation);
    EXPECT_EQ(after.rfind(head + "\nThe normal vector of " + keyword + " axis is: \n3 1\n", 0), 0u)
        << after;
    EXPECT_NE(after.find(equation), std::string::npos) << after;
}

// ---- reports ---------------------------------------------------------------------------------

// The parameter values of every solved block of a report, in order.
inline std::vector<std::vector<double>> report_parameters(const std::string& report) {
    std::vector<std::vector<double>> blocks;
    std::istringstream in(report);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.find("(Numbers smaller than 1e-50") != std::string::npos) {
            blocks.emplace_back();
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.rfind("Number of points", 0) == 0) {
            inside = false;
            continue;
        }
        std::istringstream ls(line);
        double value;
        while (ls >> value) blocks.back().push_back(value);
    }
    return blocks;
}

}  // namespace surface_test
