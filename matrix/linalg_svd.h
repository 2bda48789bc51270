// Singular value decomposition A = U diag(W) V^T of a dense M x N matrix (Golub-Reinsch:
// Householder bidiagonalisation, then implicit-shift QR sweeps on the bidiagonal form), and
// the minimum-norm least-squares solve and pseudo-inverse built on it.
// Include "linalg.h", not this file.
//
// The singular values are left in the order in which the iteration delivers them (unsorted).
// Two different zero tests: `solve` drops a singular value not above tol() times the largest
// one (relative); `pseudo_inverse` drops one not above tol() itself (absolute). The tolerance
// is 1000 times the machine epsilon found by bisection (about 1.18e-13) unless set otherwise.
#pragma once

#include "linalg_mat.h"

namespace linalg {

class SVD {
public:
    SVD();
    explicit SVD(const Mat& A);
    virtual ~SVD() = default;

    // A new matrix to decompose (shared, never changed); the tolerance is kept.
    void reset(const Mat& A);
    // Decomposes once; code 4 "No convergence in SVD" when a singular value needs more than
    // 30 sweeps or the matrix holds a value that is not finite.
    SVD& decompose();

    Mat U();  // M x N left singular vectors (decomposes first)
    Vec W();  // N singular values (decomposes first)
    Mat V();  // N x N right singular vectors (decomposes first)
    Float tol() const { return tolerance; }

    // Minimum-norm least-squares solution x of A x = b; b needs at least M elements.
    void solve(const Vec& b, Vec& x);

private:
    void set_inverted_values();

    Index M = 0;
    Index N = 0;
    Mat Um;
    Vec Wv;
    Mat Vm;
    std::int32_t decomposed = 0;
    Float tolerance = 0;
    Vec Winv;
};

// N x M pseudo-inverse of an M x N matrix of any kind.
Mat pseudo_inverse(const MatBase& A);

}  // namespace linalg
