// Readers for the point sets (.ds: the point count, then one point per line) and fit files
// (.fit: one number per line) of the curve tests, and small vector helpers.
#pragma once

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "job_file.h"
#include "kelmo_base.h"

namespace curve_test {

inline std::string data_path(const std::string& relative) {
    return std::string(TEST_DATA_DIR) + "/" + relative;
}

// The rows of a point set; every row keeps all its columns.
inline std::vector<std::vector<double>> read_ds(const std::string& relative) {
    std::ifstream in(data_path(relative));
    if (!in) throw std::runtime_error("cannot open " + data_path(relative));
    std::string line;
    std::getline(in, line);
    const int count = std::stoi(line);
    std::vector<std::vector<double>> rows;
    while (static_cast<int>(rows.size()) < count && std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<double> row;
        double value;
        while (ls >> value) row.push_back(value);
        rows.push_back(row);
    }
    if (static_cast<int>(rows.size()) != count)
        throw std::runtime_error("short point set " + relative);
    return rows;
}

inline std::vector<double> read_fit(const std::string& relative) {
    std::ifstream in(data_path(relative));
    if (!in) throw std::runtime_error("cannot open " + data_path(relative));
    std::vector<double> values;
    double value;
    while (in >> value) values.push_back(value);
    return values;
}

// An n x columns.size() points matrix from the chosen columns (0-based) of the rows.
inline Mat to_points(const std::vector<std::vector<double>>& rows, std::vector<int> columns) {
    Mat m(static_cast<linalg::Index>(rows.size()), static_cast<linalg::Index>(columns.size()));
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (std::size_t j = 0; j < columns.size(); ++j)
            m(static_cast<linalg::Index>(k + 1), static_cast<linalg::Index>(j + 1)) =
                rows[k][static_cast<std::size_t>(columns[j])];
    return m;
}

using V3 = std::array<double, 3>;

inline double dot(const V3& p, const V3& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }
inline V3 cross(const V3& p, const V3& q) {
    return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}
inline V3 sub(const V3& p, const V3& q) { return {p[0] - q[0], p[1] - q[1], p[2] - q[2]}; }
inline double norm(const V3& p) { return std::sqrt(dot(p, p)); }
inline V3 unit(const V3& p) {
    const double l = norm(p);
    return {p[0] / l, p[1] / l, p[2] / l};
}

// The unit vector (sin fi, -sin omega cos fi, cos omega cos fi): the local z axis of the
// angles omega, fi in input coordinates.
inline V3 local_z(double omega, double fi) {
    return {std::sin(fi), -std::sin(omega) * std::cos(fi), std::cos(omega) * std::cos(fi)};
}

// The angle between two directions taken as lines (sign ignored), in radians; for small
// angles this is the size of the difference between the unit vectors.
inline double line_angle(const V3& p, const V3& q) {
    return norm(cross(unit(p), unit(q)));
}

// A diagonal covariance band matrix of order size with every variance equal to s2.
inline BandMat diagonal_covariance(int size, double s2) {
    BandMat cov;
    cov.reset(static_cast<linalg::Index>(size), 0);
    for (int k = 1; k <= size; ++k)
        cov(static_cast<linalg::Index>(k), static_cast<linalg::Index>(k)) = s2;
    return cov;
}

// Runs a job text through the main routine and returns what it writes to "output.txt".
inline std::string run_job_text(const std::string& job) {
    job_reader in(job);
    std::ostringstream out;
    run_job(in, out);
    return out.str();
}

// The parameter values of the result block that starts at `from` in a report: the first
// number of each of the u lines after the "(Numbers smaller ...)" line.
inline std::vector<double> reported_parameters(const std::string& report, int u,
                                               std::size_t from = 0) {
    const std::string marker = "will be displayed as \"0\")\n";
    std::size_t pos = report.find(marker, from);
    if (pos == std::string::npos) return {};
    std::istringstream in(report.substr(pos + marker.size()));
    std::vector<double> values;
    std::string line;
    while (static_cast<int>(values.size()) < u && std::getline(in, line)) {
        std::istringstream ls(line);
        double value;
        if (ls >> value) values.push_back(value);
    }
    return values;
}

// A job block: keyword, optional markers, the points row by row, optional covariance with
// equal variances s2 (band width 0).
inline std::string job_block(const std::string& keyword, const Mat& pts, double s2 = 0) {
    std::ostringstream out;
    out.precision(17);
    out << keyword << (s2 > 0 ? " cm" : "") << '\n';
    for (linalg::Index k = 1; k <= pts.rows(); ++k) {
        for (linalg::Index j = 1; j <= pts.cols(); ++j) out << pts(k, j) << ' ';
        out << '\n';
    }
    if (s2 > 0) {
        const linalg::Index size = pts.rows() * pts.cols();
        out << "matrix " << size << " 0\n";
        for (linalg::Index k = 1; k <= size; ++k) out << s2 << '\n';
    }
    return out.str();
}

}  // namespace curve_test
