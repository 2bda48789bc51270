// Reader of the NumPy/SciPy reference files in data/ (written by make_fixtures.py) and small
// comparison helpers shared by the matrix tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "linalg.h"

namespace fixtures {

using linalg::Float;
using linalg::Index;
using linalg::Mat;
using linalg::Vec;

struct Case {
    std::string name;
    std::vector<Mat> blocks;  // vectors come as n x 1 matrices
};

inline std::vector<Case> read_cases(const std::string& file) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + file);
    EXPECT_TRUE(in.good()) << "missing fixture " << file;
    std::vector<Case> cases;
    std::string line;
    std::getline(in, line);  // provenance comment
    std::string word;
    while (in >> word) {
        EXPECT_EQ(word, "case");
        Case c;
        in >> c.name;
        // matrices follow until the next "case" or the end
        for (;;) {
            in >> std::ws;
            if (in.eof() || in.peek() == 'c') break;
            Mat m;
            m.read(in);
            EXPECT_TRUE(static_cast<bool>(in)) << file << ": " << c.name;
            c.blocks.push_back(m);
        }
        cases.push_back(std::move(c));
    }
    EXPECT_FALSE(cases.empty()) << file;
    return cases;
}

inline Vec as_vec(const Mat& m) {
    Vec v(m.rows() * m.cols());
    for (Index i = 1; i <= v.dim(); ++i) v(i) = m.begin()[i - 1];
    return v;
}

inline Mat mat(std::initializer_list<std::initializer_list<Float>> rows) {
    const Index r = static_cast<Index>(rows.size());
    const Index c = r ? static_cast<Index>(rows.begin()->size()) : 0;
    Mat m(r, c);
    Index i = 1;
    for (const auto& row : rows) {
        Index j = 1;
        for (Float x : row) m(i, j++) = x;
        ++i;
    }
    return m;
}

inline Vec vec(std::initializer_list<Float> xs) {
    Vec v(static_cast<Index>(xs.size()));
    Index i = 1;
    for (Float x : xs) v(i++) = x;
    return v;
}

inline Float max_abs(const linalg::MatBase& m) {
    Float r = 0;
    for (Index i = 1; i <= m.rows(); ++i)
        for (Index j = 1; j <= m.cols(); ++j) r = std::max(r, std::fabs(m(i, j)));
    return r;
}

inline Float max_abs(const Vec& v) {
    Float r = 0;
    for (Index i = 1; i <= v.dim(); ++i) r = std::max(r, std::fabs(v(i)));
    return r;
}

// Largest element-wise difference, or infinity when the shapes differ.
inline Float max_diff(const linalg::MatBase& a, const linalg::MatBase& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return INFINITY;
    Float r = 0;
    for (Index i = 1; i <= a.rows(); ++i)
        for (Index j = 1; j <= a.cols(); ++j) r = std::max(r, std::fabs(a(i, j) - b(i, j)));
    return r;
}

inline Float max_diff(const Vec& a, const Vec& b) {
    if (a.dim() != b.dim()) return INFINITY;
    Float r = 0;
    for (Index i = 1; i <= a.dim(); ++i) r = std::max(r, std::fabs(a(i) - b(i)));
    return r;
}

inline std::string text_of(const linalg::MatBase& m, int precision = 6, int width = 0) {
    std::ostringstream out;
    out.precision(precision);
    out.width(width);
    out << m;
    return out.str();
}

// The matrix (Mat, BandMat) read from its text form; `complete` says whether the text holds it
// whole, i.e. whether the stream must be left good.
template <class M>
M read_text(const std::string& text, bool complete = true) {
    M m;
    std::istringstream in(text);
    m.read(in);
    EXPECT_EQ(in.fail(), !complete) << text;
    return m;
}

inline linalg::BandMat band_from(const std::string& text) { return read_text<linalg::BandMat>(text); }

// m written at full precision and read back.
template <class M>
M text_round_trip(const M& m) {
    std::stringstream io;
    io.precision(17);
    io << m;
    M back;
    back.read(io);
    EXPECT_FALSE(io.fail());
    return back;
}

// Runs f, expecting a matrix exception with this code and description.
template <class F>
void expect_matvec(F f, int code, const std::string& description, const std::string& what) {
    try {
        f();
        ADD_FAILURE() << what << ": no exception";
    } catch (const linalg::Exception::matvec& e) {
        EXPECT_EQ(e.code, code) << what;
        EXPECT_EQ(e.description, description) << what;
    }
}

// A size line that read() must refuse: with code 0 when it throws, otherwise by failing the stream.
struct BadSize {
    const char* text;
    bool throws;
};

// Reads each text into a fresh make(); the matrix must stay as made either way.
template <class Make>
void expect_bad_sizes_refused(Make make, std::span<const BadSize> cases, const std::string& description) {
    const std::string before = text_of(make());
    for (const BadSize& c : cases) {
        auto m = make();
        std::istringstream in(c.text);
        if (c.throws) {
            expect_matvec([&] { m.read(in); }, 0, description, c.text);
        } else {
            m.read(in);
            EXPECT_TRUE(in.fail()) << c.text;
        }
        EXPECT_EQ(text_of(m), before) << c.text;
    }
}

}  // namespace fixtures
