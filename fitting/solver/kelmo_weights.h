// Weights from the covariance matrix of the coordinates.
//
// The weight matrix P holds the elements of S^-1 (S the normalised covariance, a symmetric
// band matrix of width bw) within the band width bw + 1; farther elements are dropped.
//
// Two routes give the same P for a positive definite S:
// - the reference route expands S into a full N x N matrix and pseudo-inverts it
//   (O(N^3) time, O(N^2) memory: a few thousand coordinates at most); only tests and
//   benchmarks use it;
// - the band route, the one the solver takes, factors S = U^T D U (U unit upper band) and
//   takes the wanted elements of Z = S^-1 from the backward recurrence Z = D^-1 U^-T + (I - U) Z, row by row from the
//   last: Z(i,j) = [i == j]/d_i - sum_{k = i+1 .. i+bw} U(i,k) Z(k,j) for j >= i. Each row
//   needs only elements within width bw + 1 of rows below, so it costs O(N bw^2) time and
//   O(N bw) memory. It needs S positive definite: a covariance that is not (a zero
//   variance, a correlation of 1 or more) has no weights and is refused, found by the same
//   band factorisation in O(N bw^2).
#pragma once

#include <string>

#include "kelmo_base.h"

// 0 when S is safely positive definite, else the 1-based coordinate at which its band LDL^T
// meets a pivot not above 1e-10 times its diagonal element (or not finite).
long first_unsafe_pivot(const BandMat& S);
// The refusal text for such a covariance, naming that coordinate.
std::string not_positive_definite_text(long coordinate);

// Band route: writes P(l, l+k) = (S^-1)(l, l+k) for l = 1 .. N, k = 0 .. bw+1, l+k <= N,
// into P (order >= N, width >= bw + 1). Returns false, leaving P untouched, when S is not
// safely positive definite (a pivot not above 1e-10 times its diagonal element).
bool band_inverse_weights(const BandMat& S, BandMat& P);

// Reference route: the same elements from the pseudo-inverse of the full matrix.
void full_inverse_weights(const BandMat& S, BandMat& P);
