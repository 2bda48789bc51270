// What every fitting test needs: the paths and readers of the fixture files, small vector
// helpers, a job text through the main routine or through the built kelmo program, and the
// checks that recur for every figure.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "job_file.h"
#include "kelmo_base.h"

namespace fit_test {

// ---- fixture files ---------------------------------------------------------------------------

inline std::string data_path(const std::string& relative) {
    return std::string(TEST_DATA_DIR) + "/" + relative;
}

// Every number of a file, in order.
inline std::vector<double> read_numbers(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<double> values;
    double value;
    while (in >> value) values.push_back(value);
    return values;
}

// A fit file of the test data (one number per line).
inline std::vector<double> read_fit(const std::string& relative) {
    return read_numbers(data_path(relative));
}

// A point set of the test data: the point count, then x y z per line (blanks or tabs); a
// count that does not match the points is a broken fixture.
inline Mat read_points(const std::string& relative) {
    const std::vector<double> v = read_numbers(data_path(relative));
    if (v.empty()) throw std::runtime_error("empty point set " + relative);
    const int count = static_cast<int>(v[0]);
    if (v.size() != static_cast<std::size_t>(1 + 3 * count))
        throw std::runtime_error("point count does not match the points in " + relative);
    Mat m(static_cast<linalg::Index>(count), 3);
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < 3; ++j) m(k + 1, j + 1) = v[static_cast<std::size_t>(1 + 3 * k + j)];
    return m;
}

// The points of a job file of the test data with one block of 3-D points: the keyword line,
// then x y z per line.
inline Mat read_job_points(const std::string& relative) {
    std::ifstream in(data_path(relative));
    if (!in) throw std::runtime_error("cannot open " + relative);
    std::string keyword;
    std::getline(in, keyword);
    std::vector<double> v;
    for (double value; in >> value;) v.push_back(value);
    if (v.empty() || v.size() % 3 != 0) throw std::runtime_error("not a block of 3-D points: " + relative);
    Mat m(static_cast<linalg::Index>(v.size() / 3), 3);
    for (std::size_t k = 0; k < v.size(); ++k) m(k / 3 + 1, k % 3 + 1) = v[k];
    return m;
}

// Runs `check` on the points and the reference of every named fixture pair
// (<folder>/<name>.ds, <folder>/<name>.fit), each under its name in the failure messages.
inline void for_each_fixture(
    const std::string& folder, std::initializer_list<const char*> names,
    const std::function<void(const Mat& points, const std::vector<double>& ref)>& check) {
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string stem = folder + "/" + name;
        check(read_points(stem + ".ds"), read_fit(stem + ".fit"));
    }
}

// ---- vectors ---------------------------------------------------------------------------------

using V3 = std::array<double, 3>;

inline double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 scale(const V3& a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
inline double norm(const V3& a) { return std::sqrt(dot(a, a)); }
inline V3 unit(const V3& a) {
    const double l = norm(a);
    return {a[0] / l, a[1] / l, a[2] / l};
}

// The local z axis of the angles (omega, fi) in input coordinates:
// (sin fi, -sin omega cos fi, cos omega cos fi).
inline V3 axis_of(double omega, double fi) {
    return {std::sin(fi), -std::sin(omega) * std::cos(fi), std::cos(omega) * std::cos(fi)};
}

// The angle between two directions taken as lines (signs ignored), in radians.
inline double line_angle(const V3& a, const V3& b) {
    const double ab = norm(a) * norm(b);
    return std::atan2(norm(cross(a, b)) / ab, std::fabs(dot(a, b)) / ab);
}

// The three numbers after `marker` in a report, past the "3 1" size line of a printed
// vector (e.g. "The normal vector of cone axis is: \n3 1\n...").
inline V3 printed_vector(const std::string& text, const std::string& marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) throw std::runtime_error("no \"" + marker + "\" in " + text);
    std::istringstream in(text.substr(at + marker.size()));
    int rows = 0, cols = 0;
    V3 d{};
    in >> rows >> cols >> d[0] >> d[1] >> d[2];
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(cols, 1);
    return d;
}

// ---- figures ---------------------------------------------------------------------------------

// A diagonal covariance (band width 0) of `size` coordinates, every variance the same.
inline BandMat diagonal_covariance(int size, double variance) {
    BandMat cov;
    cov.reset(static_cast<linalg::Index>(size), 0);
    cov.set_zero();
    for (int k = 1; k <= size; ++k)
        cov(static_cast<linalg::Index>(k), static_cast<linalg::Index>(k)) = variance;
    return cov;
}

// Expects `call` to fail with the engine's exception, from `where` with `description`.
inline void expect_ke(const std::function<void()>& call, const std::string& where,
                      const std::string& description) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << description;
    } catch (const ke_exception& e) {
        EXPECT_EQ(e.where, where);
        EXPECT_EQ(e.description, description);
    }
}

// Solves the figure and expects a result: no exception, every parameter and sig0apo finite.
inline void expect_finite_solution(kelmo_base& f) {
    try {
        f.solve();
    } catch (const ke_exception& e) {
        ADD_FAILURE() << e.where << ": " << e.description;
        return;
    }
    const Vec x = f.get_solution();
    for (linalg::Index k = 1; k <= static_cast<linalg::Index>(x.dim()); ++k)
        EXPECT_TRUE(std::isfinite(x(k))) << "parameter " << k;
    EXPECT_TRUE(std::isfinite(f.get_apo()));
}

// The heading a figure writes before it is solved and after; the figure is solved between.
inline std::pair<std::string, std::string> headings_around_solve(kelmo_base& f) {
    std::ostringstream before, after;
    f.write_heading(before);
    f.solve();
    f.write_heading(after);
    return {before.str(), after.str()};
}

// ---- job files -------------------------------------------------------------------------------

// A job block: the keyword, the points row by row, optional constants and an optional
// covariance with equal variances s2 (band width 0).
inline std::string job_block(const std::string& keyword, const Mat& points,
                             const std::vector<double>& constants = {}, double s2 = 0) {
    std::ostringstream out;
    out.precision(17);
    out << keyword << (s2 > 0 ? " cm" : "") << '\n';
    for (linalg::Index k = 1; k <= points.rows(); ++k) {
        for (linalg::Index j = 1; j <= points.cols(); ++j) out << points(k, j) << ' ';
        out << '\n';
    }
    if (!constants.empty()) {
        out << "constants";
        for (double c : constants) out << ' ' << c;
        out << '\n';
    }
    if (s2 > 0) {
        const linalg::Index size = points.rows() * points.cols();
        out << "matrix " << size << " 0\n";
        for (linalg::Index k = 1; k <= size; ++k) out << s2 << '\n';
    }
    return out.str();
}

// Runs a job text through the main routine and returns what it writes to "output.txt",
// numbers with `digits` significant digits (6 is what the program itself writes).
inline std::string run_job_text(const std::string& job, std::streamsize digits = 6) {
    job_reader in(job);
    std::ostringstream out;
    out.precision(digits);
    run_job(in, out);
    return out.str();
}

// What the built kelmo program left: its exit status (-1 unless it exited) and output.txt.
struct program_run {
    int status = -1;
    std::string output;
};

// Runs the built kelmo program in a fresh temporary folder with `job` as its input.txt.
inline program_run run_kelmo_program(const std::string& job) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "kelmo-fit-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    const fs::path dir = pattern;
    std::ofstream(dir / "input.txt", std::ios::binary) << job;
    const std::string command = "cd '" + dir.string() + "' && '" TEST_BIN_DIR "/kelmo'";
    const int status = std::system(command.c_str());
    program_run run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(dir / "output.txt", std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    fs::remove_all(dir);
    return run;
}

}  // namespace fit_test
