// The correction of one Gauss-Newton step and its cofactor matrix Q (the parameters'
// covariance is Q s^2), with the figure's constraint rows in one of two ways.
//
// Weighted: the rows are among the rows of A with a large weight, so N = A^T P A holds them
// and dx = N^-1 A^T P w. A row that only fixes where the parameters sit on an unchanged figure
// (an axis point, a plane's shift) is held this way to rounding, since nothing pulls against
// it.
//
// Exact: conditions the data pull against (a horizontal plane's A = B = 0 over a site of
// hundreds of metres, a cone's fixed apex angle) would give way to a weight as the normal
// matrix grows with the points and their extent (n L^2). They are held exactly instead: a row
// that fixes one parameter alone (its only non-zero entry) eliminates it, dx_k = w_r / a_rk,
// taken in full; the other rows, c dx = w_c, enter with Lagrange multipliers,
//     [ N_ff  C^T ] [ dx_f   ]   [ A_f^T P w - N_fh dx_h ]
//     [ C     0   ] [ lambda ] = [ w_c - C_h dx_h        ],
// and Q of the free parameters is the upper left block of the inverse: the covariance of the
// constrained problem. Eliminated parameters have no variance. Rows left without a free entry
// are implied by the others and dropped.
//
// From the rows: where the normal matrix is too badly conditioned to be inverted to any digit
// (a sphere or cylinder whose radius is thousands of times the extent of its points: the
// radius and the position of the centre along the normal then change the fit only in the
// fourth power of extent / radius), N = A^T P A has squared the condition of the rows and
// lost the direction along which the fit still moves. The step is then found from the rows
// themselves: with a diagonal P and the columns of P^1/2 A scaled to unit length,
//     B = P^1/2 A S,  B = U W V^T,  y = V W^-1 U^T P^1/2 w,  dx = S y,  Q = S V W^-2 V^T S,
// whose condition is that of the rows, the square root of N's.
#pragma once

#include <vector>

#include "linalg.h"

struct step_solution {
    linalg::Vec dx;
    linalg::Mat Q;
    // The inverse had to be the pseudo-inverse, or the normal matrix is numerically singular:
    // its deviations mean nothing.
    bool singular = false;
    // Q came from the rows of a singular N, whose own condition leaves its deviations their
    // digits: they are reported.
    bool rows_hold_deviations = false;
    // Parameters a constraint row fixes alone: they take their whole correction.
    std::vector<bool> held;
};

// The rows N is made of, for the step from the rows.
struct weighted_rows {
    const linalg::Mat& A;
    const linalg::BandMat& P;
    const linalg::Vec& w;
};

// Constraint rows weighted into N. Where N is numerically singular, the step from `rows` when
// they are given and P is diagonal; else where N cannot be inverted, from its pseudo-inverse.
step_solution weighted_step(const linalg::Mat& N, const std::vector<linalg::Float>& rhs,
                            const weighted_rows* rows = nullptr);

// The weighted step from the rows of A and w, for a diagonal P.
step_solution row_step(const linalg::Mat& A, const linalg::BandMat& P, const linalg::Vec& w);

// N and rhs of the coordinate rows alone; rows first_row .. first_row + count - 1 of A and w are
// the constraint rows, held exactly.
step_solution exact_step(const linalg::Mat& N, const std::vector<linalg::Float>& rhs, const linalg::Mat& A,
                         const linalg::Vec& w, int first_row, int count);

// N scaled to unit diagonal, Ns = D^-1/2 N D^-1/2 (which takes a heavy weight out of the
// picture), is singular when it cannot be inverted, its inverse has a diagonal that is not
// positive, or its 1-norm condition is beyond the limit; a diagonal of N that is not positive
// is singular outright.
bool scaled_matrix_singular(const linalg::Mat& N);
