// One step from the normal equations, and from the rows where those cannot be inverted.
#include "step_solution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "normal_equations.h"

using linalg::BandMat;
using linalg::Float;
using linalg::Mat;
using linalg::Vec;

TEST(StepSolution, WhereTheNormalMatrixIsSingularTheRowsStillGiveTheStep) {
    // Two columns that differ by 1e-9 t_i: the rows fix both parameters to about 1e-7, but in
    // N = A^T A the difference is below the rounding of its entries and N is singular. The
    // rows of w = 5 a1 - 3 a2 give back (5, -3); a pseudo-inverse of N would drop the
    // direction in which the columns differ and give about (1, 1).
    const int n = 21;
    const Float e = 1e-9;
    Mat A(n, 2);
    Vec w(n);
    BandMat P;
    P.reset(n, 0);
    for (int i = 1; i <= n; ++i) {
        const Float t = i - 11;
        A(i, 1) = 1;
        A(i, 2) = 1 + e * t;
        w(i) = 5 * A(i, 1) - 3 * A(i, 2);
        P(i, i) = 1;
    }
    Mat N(2, 2);
    std::vector<Float> rhs(2, 0.0);
    ASSERT_TRUE(normal_equations(P, A, w, N, rhs));
    const weighted_rows rows{A, P, w};
    const step_solution s = weighted_step(N, rhs, &rows);
    EXPECT_NEAR(s.dx(1), 5, 1e-5);
    EXPECT_NEAR(s.dx(2), -3, 1e-5);
    // So badly conditioned that no deviation means anything.
    EXPECT_TRUE(s.singular);
    // Without the rows, the pseudo-inverse: the direction along (1, 1) alone.
    const step_solution p = weighted_step(N, rhs);
    EXPECT_NEAR(p.dx(1), 1, 1e-5);
    EXPECT_NEAR(p.dx(2), 1, 1e-5);
}
