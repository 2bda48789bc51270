// Shared helpers of the tests of the surfaces with an axis (cylinders, cones, elliptic
// cylinder, torus): point-set and fit-file readers, fitting through the keyword factory,
// the geometry of a fitted parameter vector, and a check of a figure's derivatives against
// finite differences.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "figure_factory.h"
#include "job_file.h"
#include "kelmo_implicit_base.h"

namespace surface_test {

using V3 = std::array<double, 3>;

inline std::string data_path(const std::string& relative) {
    return std::string(TEST_DATA_DIR) + "/" + relative;
}

// A point set: the point count, then x y z per line (blanks or tabs).
inline Mat read_ds(const std::string& relative) {
    std::ifstream in(data_path(relative));
    if (!in) throw std::runtime_error("cannot open " + data_path(relative));
    int count = 0;
    in >> count;
    Mat m(static_cast<linalg::Index>(count), 3);
    for (int k = 1; k <= count; ++k)
        for (int j = 1; j <= 3; ++j)
            if (!(in >> m(k, j))) throw std::runtime_error("short point set " + relative);
    return m;
}

inline std::vector<double> read_fit(const std::string& relative) {
    std::ifstream in(data_path(relative));
    if (!in) throw std::runtime_error("cannot open " + data_path(relative));
    std::vector<double> values;
    double value;
    while (in >> value) values.push_back(value);
    return values;
}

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
    if (with_covariance) {
        // Unit variances: the same adjustment, but the foot points of the general search.
        const linalg::Index order = points.rows() * 3;
        f->covariance.reset(order, 0);
        f->covariance.set_zero();
        for (linalg::Index k = 1; k <= order; ++k) f->covariance(k, k) = 1;
    }
    f->figure = create_figure(keyword, f->points, with_covariance ? &f->covariance : nullptr,
                              f->constants, f->approx);
    if (!f->figure) throw std::runtime_error("no figure for " + keyword);
    try {
        f->figure->solve();
    } catch (const ke_exception& e) {
        throw std::runtime_error(keyword + ": " + e.where + ": " + e.description);
    } catch (const ke_exception_gmv& e) {
        throw std::runtime_error(keyword + ": " + e.where + ": " + e.description + " " +
                                 e.linalg_description);
    }
    return f;
}

// ---- geometry --------------------------------------------------------------------------------

inline double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 scale(const V3& a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
inline double norm(const V3& a) { return std::sqrt(dot(a, a)); }
inline V3 v3(const std::vector<double>& v, std::size_t from) {
    return {v[from], v[from + 1], v[from + 2]};
}
inline V3 v3(const Vec& v, linalg::Index from) { return {v(from), v(from + 1), v(from + 2)}; }

// The local z axis of the angles (omega, fi) in input coordinates.
inline V3 axis_of(double omega, double fi) {
    return {std::sin(fi), -std::sin(omega) * std::cos(fi), std::cos(omega) * std::cos(fi)};
}

// The local x axis of the angles (omega, fi, kappa): the first row of Rk Rf Ro.
inline V3 local_x_of(double omega, double fi, double kappa) {
    const double so = std::sin(omega), co = std::cos(omega), sf = std::sin(fi),
                 cf = std::cos(fi), sk = std::sin(kappa), ck = std::cos(kappa);
    return {ck * cf, ck * sf * so + sk * co, -ck * sf * co + sk * so};
}

// The angle between two lines' directions (signs ignored).
inline double direction_gap(const V3& a, const V3& b) {
    const double c = std::fabs(dot(a, b)) / (norm(a) * norm(b));
    const V3 cr = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                   a[0] * b[1] - a[1] * b[0]};
    return std::atan2(norm(cr) / (norm(a) * norm(b)), c);
}

// ---- derivatives -----------------------------------------------------------------------------

// Checks what linearize(1) leaves (gradient, second derivatives, shape derivatives of F and
// of the gradient) against central differences of F_foot, at the local foot point x, with
// the figure's current shape. The figure must have been through prepare_iteration.
inline void check_derivatives(kelmo_implicit_base& f, const V3& x, double tol) {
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

// Sets the figure's parameters and sizes its matrices, as the solver does before iterating.
inline void prepare(kelmo_base& f, const std::vector<double>& params) {
    for (int k = 1; k <= f.a; ++k) f.shape(k) = params[k - 1];
    for (int k = 1; k <= f.dim; ++k) f.shift(k) = params[f.a + k - 1];
    for (int k = 1; k <= f.c; ++k) f.angles(k) = params[f.a + f.dim + k - 1];
    f.prepare_iteration();
}

// ---- job files -------------------------------------------------------------------------------

// A job block: the keyword, the points, optional constants.
inline std::string job_block(const std::string& keyword, const Mat& points,
                             const std::vector<double>& constants = {}) {
    std::ostringstream s;
    s.precision(17);
    s << keyword << "\n";
    for (linalg::Index k = 1; k <= points.rows(); ++k) {
        for (linalg::Index j = 1; j <= points.cols(); ++j) s << points(k, j) << " ";
        s << "\n";
    }
    if (!constants.empty()) {
        s << "constants";
        for (double c : constants) s << " " << c;
        s << "\n";
    }
    return s.str();
}

// Runs a job text through the main routine; the report is written with 17 digits.
inline std::string run_job_text(const std::string& text) {
    job_reader reader(text);
    std::ostringstream out;
    out.precision(17);
    run_job(reader, out);
    return out.str();
}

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
