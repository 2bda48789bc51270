// The band route to the weight matrix agrees with the full pseudo-inverse route.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kelmo_weights.h"

namespace {

// A random symmetric band matrix made positive definite by a dominant diagonal (or, with
// `definite` false, given a negative eigenvalue direction by a negative diagonal element).
BandMat random_band(int N, int bw, std::mt19937& gen, bool definite = true) {
    std::uniform_real_distribution<double> off(-1.0, 1.0);
    BandMat S;
    S.reset(N, bw);
    S.set_zero();
    for (int i = 1; i <= N; ++i)
        for (int k = i + 1; k <= std::min(N, i + bw); ++k) S(i, k) = off(gen);
    for (int i = 1; i <= N; ++i) S(i, i) = 2.0 * bw + 0.5 + std::fabs(off(gen));
    if (!definite) S(N / 2, N / 2) = -1.0;
    return S;
}

double max_rel_difference(const BandMat& P, const BandMat& Q) {
    double largest = 0, diff = 0;
    for (linalg::Index l = 1; l <= P.rows(); ++l)
        for (linalg::Index k = l; k <= P.rows() && k - l <= P.bandwidth(); ++k) {
            largest = std::max(largest, std::fabs(Q(l, k)));
            diff = std::max(diff, std::fabs(P(l, k) - Q(l, k)));
        }
    return diff / largest;
}

TEST(Weights, BandRouteAgreesWithTheFullRoute) {
    std::mt19937 gen(12345);
    struct Case {
        int N, bw;
    };
    for (const Case c : {Case{1, 0}, Case{6, 0}, Case{9, 1}, Case{30, 2}, Case{45, 5}, Case{12, 11}}) {
        const BandMat S = random_band(c.N, c.bw, gen);
        BandMat band, full;
        band.reset(c.N + 2, c.bw + 1);  // two constraint rows below, as in the solver
        band.set_zero();
        full.reset(c.N + 2, c.bw + 1);
        full.set_zero();
        ASSERT_TRUE(band_inverse_weights(S, band)) << c.N << " " << c.bw;
        full_inverse_weights(S, full);
        EXPECT_LT(max_rel_difference(band, full), 1e-10) << "N=" << c.N << " bw=" << c.bw;
        EXPECT_EQ(band(c.N + 1, c.N + 1), 0);  // rows past the covariance stay untouched
    }
}

TEST(Weights, KeepsExactlyOneMoreDiagonalThanTheCovariance) {
    // S = tridiagonal [2 -1; -1 2 -1; ...] of order 5; numpy.linalg.inv gives
    // inv[0] = [5, 4, 3, 2, 1] / 6.
    BandMat S;
    S.reset(5, 1);
    for (int i = 1; i <= 5; ++i) S(i, i) = 2;
    for (int i = 1; i < 5; ++i) S(i, i + 1) = -1;
    BandMat P;
    P.reset(5, 2);
    P.set_zero();
    ASSERT_TRUE(band_inverse_weights(S, P));
    EXPECT_NEAR(P(1, 1), 5.0 / 6, 1e-14);
    EXPECT_NEAR(P(1, 2), 4.0 / 6, 1e-14);
    EXPECT_NEAR(P(1, 3), 3.0 / 6, 1e-14);
    const BandMat& read_only = P;
    EXPECT_EQ(read_only(1, 4), 0);  // beyond width 2: dropped
    EXPECT_NEAR(P(3, 3), 9.0 / 6, 1e-14);
}

TEST(Weights, CovarianceThatIsNotPositiveDefiniteHasNoBandWeights) {
    std::mt19937 gen(7);
    const BandMat S = random_band(10, 2, gen, false);
    BandMat P;
    P.reset(10, 3);
    P.set_zero();
    EXPECT_FALSE(band_inverse_weights(S, P));
    EXPECT_EQ(P(1, 1), 0);  // untouched
    EXPECT_NE(first_unsafe_pivot(S), 0);

    // The coordinate named is the first whose pivot fails: a zero variance at 4, or at 2 the
    // off-diagonal twice the variances of a width-1 band (numpy: eigenvalues -1 and 3).
    struct Case {
        const char* what;
        int bw;
        Float diagonal, off_diagonal;
        int zero_variance_at;
        long expected;
    };
    const Case cases[] = {
        {"positive definite tridiagonal", 1, 2, -1, 0, 0},
        {"one zero variance", 0, 1e-6, 0, 4, 4},
        {"off-diagonal twice the variances", 1, 1, 2, 0, 2},
    };
    for (const Case& c : cases) {
        BandMat T;
        T.reset(6, static_cast<linalg::Index>(c.bw));
        T.set_zero();
        for (int i = 1; i <= 6; ++i) T(i, i) = i == c.zero_variance_at ? 0 : c.diagonal;
        if (c.bw > 0)
            for (int i = 1; i < 6; ++i) T(i, i + 1) = c.off_diagonal;
        EXPECT_EQ(first_unsafe_pivot(T), c.expected) << c.what;
    }
}

}  // namespace
