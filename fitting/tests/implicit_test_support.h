// Helpers shared by the tests of the implicit figures: reading the reference data sets, the
// SciPy fixtures, and a figure that owns the data it refers to.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "figure_factory.h"
#include "kelmo_base.h"

namespace implicit_test {

inline std::string data_path(const std::string& relative) {
    return std::string(TEST_DATA_DIR) + "/" + relative;
}

inline std::vector<double> read_numbers(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<double> values;
    double v;
    while (in >> v) values.push_back(v);
    return values;
}

// A NIST .ds file: the count, then x y z per line.
inline Mat read_nist_points(const std::string& path) {
    const std::vector<double> v = read_numbers(path);
    const int n = static_cast<int>(v.at(0));
    EXPECT_EQ(v.size(), static_cast<std::size_t>(1 + 3 * n)) << path;
    Mat m(n, 3);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j) m(i + 1, j + 1) = v[1 + 3 * i + j];
    return m;
}

inline Mat make_points(const std::vector<std::vector<double>>& rows) {
    Mat m(static_cast<linalg::Index>(rows.size()),
          static_cast<linalg::Index>(rows.empty() ? 3 : rows[0].size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) m(i + 1, j + 1) = rows[i][j];
    return m;
}

inline Vec make_vec(const std::vector<double>& values) {
    Vec v(static_cast<linalg::Index>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) v(i + 1) = values[i];
    return v;
}

// A diagonal covariance (band width 0) of the given variance for n*dim coordinates.
inline BandMat diagonal_covariance(int coordinates, double variance) {
    BandMat S;
    S.reset(static_cast<linalg::Index>(coordinates), 0);
    S.set_zero();
    for (int i = 1; i <= coordinates; ++i) S(i, i) = variance;
    return S;
}

// A figure of one keyword with the data it refers to; solve() fits it.
struct owned_fit {
    Mat points;
    Vec constants;
    Vec approx;
    BandMat covariance;
    std::unique_ptr<kelmo_base> figure;

    owned_fit(const std::string& keyword, Mat pts, Vec consts = Vec(), bool with_covariance = false,
              double variance = 1.0, Vec approximate = Vec())
        : points(std::move(pts)), constants(std::move(consts)), approx(std::move(approximate)) {
        if (with_covariance)
            covariance = diagonal_covariance(static_cast<int>(points.rows() * points.cols()), variance);
        figure = create_figure(keyword, points, with_covariance ? &covariance : nullptr, constants,
                               approx);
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
    EXPECT_TRUE(in.good()) << path;
    return c;
}

}  // namespace implicit_test
