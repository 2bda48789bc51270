// The normal equations of one step and the sums of squares of its rows.
//
// With A the design matrix (the derivatives of the foot points by the parameters, then the
// constraint rows), P the weight matrix and w the misclosures, one Gauss-Newton step solves
//     (A^T P A) dx = A^T P w.
// Without a covariance P is diagonal and the normal matrix comes from one pass over the rows
// of A; with one, P is a band matrix and goes through the product P A.
#pragma once

#include <vector>

#include "linalg.h"

// N = A^T P A and atpw = A^T P w (atpw starts at 0) when A and w are finite; false otherwise,
// N and atpw are then meaningless.
bool normal_equations(const linalg::BandMat& P, const linalg::Mat& A, const linalg::Vec& w, linalg::Mat& N,
                      std::vector<linalg::Float>& atpw);

// v = w - A dx and, for a diagonal P, sum_v = v^T P v over all rows and sum_w = w^T P w over
// the first `coordinates` rows (both 0 for a band P: see unit_weight_error).
void residuals(const linalg::BandMat& P, const linalg::Mat& A, const linalg::Vec& w, const linalg::Vec& dx,
               linalg::Vec& v, int coordinates, linalg::Float& sum_v, linalg::Float& sum_w);

// sqrt(q / r), or sqrt(q) without redundancy, with q = z^T P z for the vector z that equals
// `vec` in its first `used` rows and 0 below them.
linalg::Float unit_weight_error(const linalg::BandMat& P, const linalg::Vec& vec, int used, int redundancy);

// w^T P w over all rows: the sum the adjustment minimises, constraint rows included. Its
// coordinate rows alone go to `coordinate_sum`.
linalg::Float weighted_square_sum(const linalg::BandMat& P, const linalg::Vec& w, int coordinates,
                                  linalg::Float& coordinate_sum);
