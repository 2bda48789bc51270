// Dense matrices and transposed views: shapes and their codes, products and inversion against
// NumPy, the pivot rule, sharing, and the text form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "fixtures.h"
#include "linalg.h"

using namespace linalg;
using namespace fixtures;

TEST(Mat, ShapeFaultsThrowTheirCodes) {
    const Mat a23(2, 3), a32(3, 2), a22 = mat({{1, 2}, {3, 4}});
    const struct {
        const char* what;
        std::function<void()> f;
        int code;
        const char* description;
    } cases[] = {
        {"2x3 times 2x3", [&] { (void)(a23 * a23); }, 0, "Mat operator*(const Mat&, const Mat&)"},
        {"view 2x3 times 2x2", [&] { (void)(transposed(a32) * a22); }, 0,
         "Mat operator*(const TransMat&, const Mat&)"},
        {"2x3 times view 2x2", [&] { (void)(a23 * transposed(a22)); }, 0,
         "Mat operator*(const Mat&, const TransMat&)"},
        {"2x3 times vector of 2", [&] { (void)(a23 * Vec(2)); }, 0,
         "Vec operator*(const Mat&, const Vec&)"},
        // same element count, other shape: the sizes alone would match
        {"2x3 plus 3x2", [&] { (void)(a23 + a32); }, 0, "Mat::operator+(const Mat& M) const"},
        {"2x3 minus 3x2", [&] { (void)(a23 - a32); }, 0, "Mat::operator-(const Mat& M) const"},
        {"invert 2x3", [&] { Mat m(2, 3); m.invert(); }, 0, "Mat<>::invert()"},
        {"inverse of 3x2", [&] { (void)inverse(a32); }, 0, "Mat<>::invert()"},
        {"singular [[1,2],[2,4]]", [&] { (void)inverse(mat({{1, 2}, {2, 4}})); }, 2,
         "Mat<>::invert()"},
        {"singular zero 3x3", [&] { Mat z(3, 3); z.set_zero(); z.invert(); }, 2, "Mat<>::invert()"},
        {"transpose a view", [&] { TransMat t = transposed(a22); t.transpose(); }, 7,
         "MatBase::transpose()"},
        {"invert a view", [&] { TransMat t = transposed(a22); t.invert(); }, 7,
         "MatBase::invert()"},
        {"invert a band matrix", [&] { BandMat b; b.reset(2, 0); b.invert(); }, 7,
         "MatBase::invert()"},
        {"transpose a band matrix through the base", [&] {
             BandMat b;
             MatBase& m = b;
             m.transpose();
         }, 7, "MatBase::transpose()"},
        {"shape whose element count overflows", [&] { Mat m(65536, 65536); }, 0,
         "MatBase::reset(Index r, Index c)"},
        {"reset to such a shape", [&] { Mat m; m.reset(100000, 100000); }, 0,
         "MatBase::reset(Index r, Index c)"},
    };
    for (const auto& c : cases) expect_matvec(c.f, c.code, c.description, c.what);
}

TEST(Mat, InverseMatchesNumPy) {
    for (const auto& c : fixtures::read_cases("inverse.txt")) {
        const Mat& A = c.blocks.at(0);
        const Mat& expected = c.blocks.at(1);
        const Float before = A(1, 1);
        const Mat X = inverse(A);
        EXPECT_EQ(A(1, 1), before) << c.name << ": the argument must stay unchanged";
        const Float n = A.rows();
        const Float kappa = n * max_abs(A) * max_abs(expected);
        EXPECT_LE(max_diff(X, expected), 1e-15 * n * kappa * max_abs(expected)) << c.name;

        // and in place
        Mat B = A;
        B.invert();
        EXPECT_EQ(max_diff(B, X), 0) << c.name;
    }
}

TEST(Mat, InversionEdgeCases) {
    Mat empty;
    EXPECT_NO_THROW(empty.invert());
    EXPECT_EQ(empty.rows(), 0u);

    EXPECT_EQ(inverse(mat({{2}}))(1, 1), 0.5);
    const Mat x = inverse(mat({{0, 1}, {1, 0}}));
    EXPECT_EQ(max_diff(x, mat({{0, 1}, {1, 0}})), 0);

    // A singular pivot leaves the matrix partly transformed; the state shows which element was
    // the first pivot: of equal magnitudes the first in the row-by-row scan, here (1, 1).
    Mat s = mat({{1, -1}, {-1, 1}});
    expect_matvec([&] { s.invert(); }, 2, "Mat<>::invert()", "[[1,-1],[-1,1]]");
    EXPECT_EQ(max_diff(s, mat({{1, -1}, {1, 0}})), 0);

    // [[1,2],[2,4]]: the first pivot is 4 at (2, 2), the second comes out exactly 0.
    Mat t = mat({{1, 2}, {2, 4}});
    expect_matvec([&] { t.invert(); }, 2, "Mat<>::invert()", "[[1,2],[2,4]]");
}

TEST(Mat, ProductsMatchNumPy) {
    for (const auto& c : fixtures::read_cases("products.txt")) {
        const Mat& a = c.blocks.at(0);
        const Mat& b = c.blocks.at(1);
        const Mat& expected = c.blocks.at(2);
        const std::string kind = c.name.substr(0, c.name.find('_'));
        Mat got;
        if (kind == "ab") got = a * b;
        else if (kind == "atb") got = transposed(a) * b;
        else if (kind == "abt") got = a * transposed(b);
        else if (kind == "av") {
            const Vec r = a * fixtures::as_vec(b);
            got = Mat(r.dim(), 1);
            for (Index i = 1; i <= r.dim(); ++i) got(i, 1) = r(i);
        } else {
            ADD_FAILURE() << "unknown case " << c.name;
            continue;
        }
        EXPECT_LE(max_diff(got, expected), 1e-14 * (1 + max_abs(expected)) * a.cols()) << c.name;
    }
}

TEST(Mat, ScalarSumAndDifference) {
    const Mat a = mat({{1, 2, 3}, {4, 5, 6}});
    const Mat b = mat({{0.5, 0, -1}, {2, 2, 2}});
    EXPECT_EQ(max_diff(a + b, mat({{1.5, 2, 2}, {6, 7, 8}})), 0);
    EXPECT_EQ(max_diff(a - b, mat({{0.5, 2, 4}, {2, 3, 4}})), 0);
    EXPECT_EQ(max_diff(a * 2.0, mat({{2, 4, 6}, {8, 10, 12}})), 0);
    EXPECT_EQ(max_diff(2.0 * a, mat({{2, 4, 6}, {8, 10, 12}})), 0);
}

TEST(Mat, ScalarTimesAnyKindOfMatrixScalesWhatItStandsFor) {
    const Mat a = mat({{1, 2, 3}, {4, 5, 6}});
    const Mat at = 2.0 * transposed(a);
    EXPECT_EQ(max_diff(at, mat({{2, 8}, {4, 10}, {6, 12}})), 0);

    const Mat bb = 3.0 * band_from("3 1  1 2  3 4  5");
    EXPECT_EQ(max_diff(bb, mat({{3, 6, 0}, {6, 9, 12}, {0, 12, 15}})), 0);
}

TEST(Mat, DenseCopiesOfOtherKinds) {
    const Mat a = mat({{1, 2, 3}, {4, 5, 6}});
    const Mat t = transposed(a);  // a dense copy of the view
    EXPECT_EQ(max_diff(t, mat({{1, 4}, {2, 5}, {3, 6}})), 0);

    Mat b = a;
    b.transpose();
    EXPECT_EQ(max_diff(b, t), 0);
    EXPECT_EQ(a(1, 2), 2);

    const BandMat band = band_from("2 1 4 1 9");
    EXPECT_EQ(max_diff(Mat(band), mat({{4, 1}, {1, 9}})), 0);
    // a view of a band matrix views its dense form, never the band storage
    EXPECT_EQ(max_diff(Mat(transposed(band)), mat({{4, 1}, {1, 9}})), 0);
    EXPECT_EQ(max_diff(Mat(transposed(transposed(a))), a), 0);
}

TEST(TransMat, ViewsShareAndNeverWriteTheSource) {
    Mat a = mat({{1, 2, 3}, {4, 5, 6}});
    TransMat t = transposed(a);
    EXPECT_EQ(t.rows(), 3u);
    EXPECT_EQ(t.cols(), 2u);
    EXPECT_EQ(t.begin(), a.begin());
    EXPECT_EQ(static_cast<const TransMat&>(t)(3, 2), 6);

    t(3, 2) = 60;  // the view takes a private copy
    EXPECT_EQ(a(2, 3), 6);
    EXPECT_EQ(static_cast<const TransMat&>(t)(3, 2), 60);

    TransMat u = transposed(a);
    a(1, 1) = 10;  // the matrix takes a private copy; the view keeps the old values
    EXPECT_EQ(static_cast<const TransMat&>(u)(1, 1), 1);
}

TEST(TransMat, NormalMatrixProductsTouchNoCopyOfTheOperands) {
    Mat A(4, 3);
    for (Index i = 1; i <= 4; ++i)
        for (Index j = 1; j <= 3; ++j) A(i, j) = std::sin(Float(i * 3 + j));
    const Float* storage = A.begin();
    BandMat P;
    P.reset(4, 0);
    P.set_all(2);

    const Mat N = transposed(A) * (P * A);
    EXPECT_EQ(N.rows(), 3u);
    EXPECT_EQ(N.cols(), 3u);
    EXPECT_EQ(A.begin(), storage);
    EXPECT_EQ(A.use_count(), 1);
    for (Index i = 1; i <= 3; ++i)
        for (Index j = 1; j <= 3; ++j) {
            Float s = 0;
            for (Index k = 1; k <= 4; ++k) s += A(k, i) * 2 * A(k, j);
            EXPECT_NEAR(N(i, j), s, 1e-15) << i << "," << j;
        }
}

TEST(Mat, ResetKeepsContentOnlyForTheSameShape) {
    Mat a = mat({{1, 2}, {3, 4}});
    const Float* storage = a.begin();
    a.reset(2, 2);
    EXPECT_EQ(a.begin(), storage);
    EXPECT_EQ(a(2, 1), 3);
    a.reset(1, 4);  // same element count, other shape: a new block
    EXPECT_EQ(a.rows(), 1u);
    EXPECT_EQ(a.cols(), 4u);
    EXPECT_EQ(a.size(), 4u);
}

TEST(MatText, Write) {
    Mat ones(2, 2);
    ones.set_all(1);
    const Mat m = mat({{1.5, -2, 3}, {0.25, 1e20, 7}});
    const struct {
        const char* what;
        const MatBase& m;
        int precision, width;
        const char* text;
    } cases[] = {
        {"ones, width 0", ones, 6, 0, "2 2\n\n1 1 \n1 1 \n"},
        {"2x3, width 0", m, 6, 0, "2 3\n\n1.5 -2 3 \n0.25 1e+20 7 \n"},
        {"2x3, width 6 before every number", m, 3, 6,
         "     2      3\n\n   1.5     -2      3 \n  0.25  1e+20      7 \n"},
        {"empty", Mat(), 6, 0, "0 0\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of(c.m, c.precision, c.width), c.text) << c.what;

    // a view is written as the matrix it stands for
    EXPECT_EQ(text_of(transposed(mat({{1, 2}}))), "2 1\n\n1 \n2 \n");
}

TEST(MatText, ReadAndRoundTrip) {
    const Mat m = mat({{0.1, -1.0 / 3}, {1e-300, 6.02214076e23}, {-0.0, 42}});
    EXPECT_EQ(max_diff(fixtures::text_round_trip(m), m), 0);

    // a short text: the elements that are there are read, the failure is left to the caller
    const Mat partial = fixtures::read_text<Mat>("2 2\n1 2 3", false);
    EXPECT_EQ(partial.rows(), 2u);
    EXPECT_EQ(static_cast<const Mat&>(partial)(2, 1), 3);
}

TEST(MatText, BadSizesLeaveTheMatrixUnchanged) {
    const fixtures::BadSize cases[] = {
        // refused with code 0 when marked true; otherwise only the stream fails
        {"", false},
        {"2", false},
        {"x 2", false},
        {"-1 2", true},
        {"2 -3", true},
        {"65536 65536", true},          // 2^32 elements do not fit the element count
        {"4294967297 1", true},         // a row count beyond 32 bits must not wrap to 1
        {"99999999999999999999 1", false},  // beyond 64 bits: the stream fails
    };
    fixtures::expect_bad_sizes_refused([] { return mat({{5, 6}}); }, cases, "MatBase::read(std::istream&)");
}

TEST(MatText, ZeroRowsOrColumns) {
    const Mat m = fixtures::read_text<Mat>("0 5");
    EXPECT_EQ(m.rows(), 0u);
    EXPECT_EQ(m.cols(), 5u);
    EXPECT_EQ(m.size(), 0u);
}

TEST(Mat, ProductsSumInAscendingOrderFromZero) {
    // Every element is 0 + t1 + t2 + ... in this order, whatever the shapes: compare bit for
    // bit with the plain loop (values of mixed magnitude make any other order round apart).
    const struct {
        Index K, n, m;
    } shapes[] = {{7, 8, 8}, {9, 3, 5}, {13, 2, 2}, {4, 8, 8}, {1, 6, 6}, {6, 9, 9}};
    for (const auto& s : shapes) {
        Mat A(s.K, s.n), B(s.K, s.m), C(s.n, s.K);
        for (Index k = 1; k <= s.K; ++k) {
            for (Index i = 1; i <= s.n; ++i) A(k, i) = std::sin(Float(k * 7 + i)) * std::pow(10.0, Float(k % 5) * 4 - 8);
            for (Index j = 1; j <= s.m; ++j) B(k, j) = std::cos(Float(k * 3 + j * 11)) * std::pow(10.0, Float(j % 3) * 5);
        }
        for (Index i = 1; i <= s.n; ++i)
            for (Index k = 1; k <= s.K; ++k) C(i, k) = A(k, i);
        const Mat AtB = transposed(A) * B;
        const Mat CB = C * B;
        for (Index i = 1; i <= s.n; ++i)
            for (Index j = 1; j <= s.m; ++j) {
                Float sum = 0;
                for (Index k = 1; k <= s.K; ++k) sum += A(k, i) * B(k, j);
                EXPECT_EQ(AtB(i, j), sum) << s.K << "x" << s.n << " " << i << "," << j;
                EXPECT_EQ(CB(i, j), sum) << s.K << "x" << s.n << " " << i << "," << j;
            }
    }
}
