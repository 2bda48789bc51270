// Helpers of the tests of the implicit figures: points and vectors from lists, the SciPy
// fixtures, and a figure that owns the data it refers to.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "figure_factory.h"
#include "fit_test_support.h"
#include "kelmo_base.h"

namespace implicit_test {

using namespace fit_test;

// Copies the lists into a matrix indexed from 1, so list entry [i][j] lands at (i + 1, j + 1); the
// column count comes from the first row, and an empty list gives 0 rows and 3 columns.
inline Mat make_points(const std::vector<std::vector<double>>& rows) {
    Mat m(static_cast<linalg::Index>(rows.size()),
          static_cast<linalg::Index>(rows.empty() ? 3 : rows[0].size()));
    for (linalg::Index i = 0; i < rows.size(); ++i)
        for (linalg::Index j = 0; j < rows[i].size(); ++j) m(i + 1, j + 1) = rows[i][j];
    return m;
}

// Copies the values into a vector indexed from 1, so values[0] becomes v(1).
inline Vec make_vec(const std::vector<double>& values) {
    Vec v(static_cast<linalg::Index>(values.size()));
    for (linalg::Index i = 0; i < values.size(); ++i) v(i + 1) = values[i];
    return v;
}

// A figure of one keyword with the data it refers to; solve() fits it.
struct owned_fit {
    Mat points;
    Vec constants;
    Vec approx;
    BandMat covariance;
    // Declared after the data it refers to, so it is built after them and destroyed before them.
    std::unique_ptr<kelmo_base> figure;

    owned_fit(const std::string& keyword, Mat pts, Vec consts = Vec(), bool with_covariance = false,
              double variance = 1.0, Vec approximate = Vec())
        : points(std::move(pts)), constants(std::move(consts)), approx(std::move(approximate)) {
        // One variance per coordinate: 12 points in space give a diagonal of 3 * 12 = 36 entries,
        // each equal to `variance`; without it the figure gets nullptr.
        if (with_covariance)
            covariance = diagonal_covariance(static_cast<int>(points.rows() * points.cols()), variance);
        figure = create_figure(keyword, points, with_covariance ? &covariance : nullptr, constants,
                               approx);
        // A keyword the factory doesn't know fails the test here, with the keyword named.
        EXPECT_TRUE(figure != nullptr) << keyword;
    }
    kelmo_base& operator*() { return *figure; }
    kelmo_base* operator->() { return figure.get(); }
    Vec solve() {
        figure->solve();
        return figure->get_solution();
    }
};

// A SciPy fixture (scipy_fit.py).
struct scipy_case {
    std::string keyword;
    std::vector<double> constants;
    Mat points;
    std::vector<double> params;
    double sig0apo = 0;
};

// Each section starts with a label word that is read into `word` and ignored: the keyword, a count
// and the constants, n and dim and the points, a count and the parameters, then sig0apo.
inline scipy_case read_scipy_case(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    scipy_case c;
    std::string word;
    int count = 0, n = 0, dim = 0;
    in >> word >> c.keyword;
    in >> word >> count;
    c.constants.resize(static_cast<std::size_t>(count));
    for (double& k : c.constants) in >> k;
    in >> word >> n >> dim;
    c.points = Mat(n, dim);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= dim; ++j) in >> c.points(i, j);
    in >> word >> count;
    c.params.resize(static_cast<std::size_t>(count));
    for (double& p : c.params) in >> p;
    in >> word >> c.sig0apo;
    // A failed read anywhere above leaves the stream failed, so this one check covers every read.
    EXPECT_TRUE(in.good()) << path;
    return c;
}

}  // namespace implicit_test
