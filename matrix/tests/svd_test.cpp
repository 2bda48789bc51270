// Singular value decomposition: singular values, reconstruction and orthogonality against
// NumPy, pseudo-inverse and minimum-norm solve against SciPy's pinv, the two zero tests, and
// the failure code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fixtures.h"
#include "linalg.h"

using namespace linalg;
using namespace fixtures;

namespace {

Mat diag(const Vec& w) {
    Mat d(w.dim(), w.dim());
    d.set_zero();
    for (Index i = 1; i <= w.dim(); ++i) d(i, i) = w(i);
    return d;
}

Mat identity(Index n) {
    Mat I(n, n);
    I.set_zero();
    for (Index i = 1; i <= n; ++i) I(i, i) = 1;
    return I;
}

std::vector<Float> sorted_descending(const Vec& w) {
    std::vector<Float> s(w.begin(), w.end());
    std::sort(s.begin(), s.end(), [](Float a, Float b) { return a > b; });
    return s;
}

}  // namespace

TEST(SVD, MatchesNumPyAndSciPy) {
    for (const auto& c : fixtures::read_cases("svd.txt")) {
        const Mat& A = c.blocks.at(0);
        const Vec s_ref = fixtures::as_vec(c.blocks.at(1));  // descending, min(M, N) values
        const Mat& pinv_ref = c.blocks.at(2);
        const Vec b = fixtures::as_vec(c.blocks.at(3));
        const Vec x_ref = fixtures::as_vec(c.blocks.at(4));
        const Index M = A.rows(), N = A.cols();
        const Float smax = s_ref.dim() ? s_ref(1) : 0;

        SVD svd(A);
        const Mat U = svd.U();
        const Vec W = svd.W();
        const Mat V = svd.V();
        ASSERT_EQ(U.rows(), M) << c.name;
        ASSERT_EQ(U.cols(), N) << c.name;
        ASSERT_EQ(W.dim(), N) << c.name;
        ASSERT_EQ(V.rows(), N) << c.name;
        EXPECT_EQ(svd.tol(), 1.1823431123048067e-13) << c.name;
        EXPECT_EQ(A(1, 1), c.blocks.at(0)(1, 1));

        // singular values: NumPy gives min(M, N); for M < N the rest are zero
        const std::vector<Float> w = sorted_descending(W);
        for (Index i = 0; i < N; ++i) {
            const Float expected = i < s_ref.dim() ? s_ref(i + 1) : 0;
            EXPECT_NEAR(w[i], expected, 1e-14 * (1 + smax)) << c.name << " value " << i;
            EXPECT_GE(W(i + 1), 0) << c.name;
        }

        // A = U diag(W) V^T; V orthogonal; U's columns orthonormal
        EXPECT_LE(max_diff(U * diag(W) * transposed(V), A), 1e-14 * (1 + smax) * N) << c.name;
        EXPECT_LE(max_diff(transposed(V) * V, identity(N)), 1e-14 * N) << c.name;
        const Mat UtU = transposed(U) * U;
        // (columns of singular values at rounding level may be anything, zero included)
        const Float kept = svd.tol() * smax;
        for (Index i = 1; i <= N; ++i)
            for (Index j = 1; j <= N; ++j)
                if (W(i) > kept && W(j) > kept) {
                    EXPECT_NEAR(UtU(i, j), i == j ? 1 : 0, 1e-14 * M) << c.name;
                }

        // pseudo-inverse (absolute threshold) and minimum-norm solve (relative threshold),
        // each to the accuracy that the condition of its kept singular values allows
        auto condition = [&](Float threshold) {
            Float smallest = smax;
            for (Index i = 1; i <= s_ref.dim(); ++i)
                if (s_ref(i) > threshold) smallest = std::min(smallest, s_ref(i));
            return smallest > 0 ? smax / smallest : 1;
        };
        const Float pinv_tol = std::min(0.05, 1e-13 * (1 + condition(svd.tol())));
        const Mat P = pseudo_inverse(A);
        ASSERT_EQ(P.rows(), N) << c.name;
        ASSERT_EQ(P.cols(), M) << c.name;
        EXPECT_LE(max_diff(P, pinv_ref), pinv_tol * max_abs(pinv_ref)) << c.name;
        Vec x;
        svd.solve(b, x);
        const Float solve_tol = 1e-13 * (1 + condition(svd.tol() * smax));
        EXPECT_LE(max_diff(x, x_ref), solve_tol * (1 + max_abs(x_ref))) << c.name;
    }
}

TEST(SVD, UnsortedValuesInTheOrderOfTheIteration) {
    const struct {
        Mat A;
        Vec W;
    } cases[] = {
        {mat({{-2, 0}, {0, 3}}), vec({2, 3})},
        {mat({{1, 2}, {3, 4}, {5, 6}}), vec({0.51430058065864, 9.5255180915651})},
    };
    for (const auto& c : cases) {
        SVD svd(c.A);
        const Vec W = svd.W();
        ASSERT_EQ(W.dim(), c.W.dim());
        for (Index i = 1; i <= W.dim(); ++i) EXPECT_NEAR(W(i), c.W(i), 1e-12) << i;
    }
}

TEST(SVD, TheTwoZeroTests) {
    // solve: relative to the largest singular value; pseudo_inverse: absolute
    const struct {
        const char* what;
        Mat A;
        Vec x;     // solve with b = (1, 1)
        Mat pinv;
    } cases[] = {
        {"1e-14 beside 1: zero for both", mat({{1, 0}, {0, 1e-14}}), vec({1, 0}),
         mat({{1, 0}, {0, 0}})},
        {"1e-12 beside 100: zero for solve, inverted by pseudo_inverse",
         mat({{100, 0}, {0, 1e-12}}), vec({0.01, 0}), mat({{0.01, 0}, {0, 1e12}})},
        {"[[1,0],[0,0]]", mat({{1, 0}, {0, 0}}), vec({1, 0}), mat({{1, 0}, {0, 0}})},
        {"[4]", mat({{4}}), vec({0.25}), mat({{0.25}})},
        {"zero matrix", mat({{0, 0}, {0, 0}}), vec({0, 0}), mat({{0, 0}, {0, 0}})},
    };
    for (const auto& c : cases) {
        SVD svd(c.A);
        Vec x;
        const Vec b = c.x.dim() == 1 ? vec({1}) : vec({1, 1});
        svd.solve(b, x);
        EXPECT_EQ(max_diff(x, c.x), 0) << c.what;
        EXPECT_EQ(max_diff(pseudo_inverse(c.A), c.pinv), 0) << c.what;
    }

    SVD svd(mat({{2, 0}, {0, 0}}));
    Vec x(5);  // resized to N
    svd.solve(vec({2, 5}), x);
    EXPECT_EQ(max_diff(x, vec({1, 0})), 0);

    EXPECT_EQ(pseudo_inverse(Mat(3, 2) * 0.0).rows(), 2u);
    // any kind of matrix: a band matrix is decomposed as the dense matrix it stands for
    BandMat band;
    band.reset(2, 1);
    band(1, 1) = 2;
    band(1, 2) = 1;
    band(2, 2) = 2;
    EXPECT_LE(max_diff(pseudo_inverse(band), inverse(Mat(band))), 1e-15);
}

TEST(SVD, DecomposesOnceAndResets) {
    const Mat A = mat({{1, 2}, {3, 4}, {5, 6}});
    SVD svd;
    EXPECT_EQ(svd.tol(), 0);
    svd.reset(A);
    EXPECT_EQ(svd.tol(), 0);
    const Mat U1 = svd.U();
    EXPECT_EQ(svd.tol(), 1.1823431123048067e-13);
    svd.decompose();
    EXPECT_EQ(svd.U().begin(), U1.begin());  // the second time does nothing

    svd.reset(mat({{3, 0, 0, 4}}));
    EXPECT_EQ(svd.W().dim(), 4u);
    EXPECT_EQ(svd.V().rows(), 4u);
    EXPECT_EQ(svd.U().rows(), 1u);
    EXPECT_NEAR(sorted_descending(svd.W())[0], 5, 1e-15);
    Vec x;
    svd.solve(vec({5}), x);
    EXPECT_LE(max_diff(x, vec({0.6, 0, 0, 0.8})), 1e-15);
}

TEST(SVD, NonFiniteInputEndsWithNoConvergence) {
    const Float nan = std::numeric_limits<Float>::quiet_NaN();
    const Float inf = std::numeric_limits<Float>::infinity();
    const Mat cases[] = {
        mat({{nan}}),
        mat({{1, 2}, {nan, 4}}),
        mat({{1, inf}, {3, 4}, {5, 6}}),
        mat({{-inf, 0, 0}}),
        mat({{1e300, 1e300}, {1e300, -1e300}, {1e300, 1e300}}),  // overflows in the reduction
    };
    for (const Mat& A : cases) {
        SVD svd(A);
        expect_matvec([&] { svd.decompose(); }, 4, "No convergence in SVD", "non-finite");
        expect_matvec([&] { (void)pseudo_inverse(A); }, 4, "No convergence in SVD", "pinv");
        Vec x;
        expect_matvec([&] { svd.solve(Vec(A.rows()), x); }, 4, "No convergence in SVD", "solve");
        // not marked decomposed: the accessors try again and fail again
        expect_matvec([&] { (void)svd.U(); }, 4, "No convergence in SVD", "U");
    }
}
