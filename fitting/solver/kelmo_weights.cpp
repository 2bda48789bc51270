/*
 * Weights for the fit from the normalised covariance S of the coordinates. A band LDL^T
 * factorisation of S serves two callers. One reports the first coordinate whose pivot is not
 * safely positive, and the refusal text names it. The other runs a backward recurrence over the
 * factors to get the elements of S^-1 within width bw + 1. The full route writes the same elements
 * from a pseudo-inverse of S expanded to a full matrix.
 */
#include "kelmo_weights.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Band LDL^T of S: U(i, i+k) at U[i*(bw+1) + k] (0-based row i), d_i in d[i]. Returns 0, or
// the 1-based coordinate whose pivot is not safely positive (the factors are then partial).
long band_ldlt(const BandMat& S, std::vector<Float>& U, std::vector<Float>& d) {
    const long N = static_cast<long>(S.rows());
    const long bw = static_cast<long>(S.bandwidth());
    U.assign(static_cast<std::size_t>(N * (bw + 1)), 0.0);
    d.assign(static_cast<std::size_t>(N), 0.0);
    // U(i, j) for j - i <= bw sits in row i at offset j - i, so each row holds bw + 1 values with
    // the unit diagonal at offset 0.
    auto u_at = [&](long i, long j) -> Float& { return U[static_cast<std::size_t>(i * (bw + 1) + (j - i))]; };
    for (long j = 0; j < N; ++j) {
        const Float sjj = S(static_cast<linalg::Index>(j + 1), static_cast<linalg::Index>(j + 1));
        Float dj = sjj;
        for (long k = std::max(0L, j - bw); k < j; ++k) {
            const Float l = u_at(k, j);
            dj -= l * l * d[static_cast<std::size_t>(k)];
        }
        // Example: S = [[1,1],[1,1]] gives d_0 = 1, U(0,1) = 1, then d_1 = 1 - 1 = 0, which is not
        // above 1e-10, so 2 is returned.
        if (!(sjj > 0) || !(dj > 1e-10 * sjj) || !std::isfinite(dj)) return j + 1;
        d[static_cast<std::size_t>(j)] = dj;
        for (long i = j + 1; i <= std::min(N - 1, j + bw); ++i) {
            Float sum = S(static_cast<linalg::Index>(i + 1), static_cast<linalg::Index>(j + 1));
            for (long k = std::max(0L, i - bw); k < j; ++k)
                sum -= u_at(k, i) * u_at(k, j) * d[static_cast<std::size_t>(k)];
            u_at(j, i) = sum / dj;
        }
    }
    return 0;
}

}  // namespace

long first_unsafe_pivot(const BandMat& S) {
    std::vector<Float> U, d;
    return band_ldlt(S, U, d);
}

std::string not_positive_definite_text(long coordinate) {
    return "The covariance matrix isn't positive definite (its decomposition fails at "
           "coordinate " + std::to_string(coordinate) + ")";
}

bool band_inverse_weights(const BandMat& S, BandMat& P) {
    const long N = static_cast<long>(S.rows());
    const long bw = static_cast<long>(S.bandwidth());
    const long W = bw + 1;  // width of the wanted part of the inverse
    std::vector<Float> U, d;
    // Returning here, before any write, is what leaves P untouched on failure.
    if (band_ldlt(S, U, d) != 0) return false;
    auto u_at = [&](long i, long j) -> Float& { return U[static_cast<std::size_t>(i * (bw + 1) + (j - i))]; };

    // Z(i, i+k) for k = 0 .. W, stored at Z[i*(W+1) + k].
    std::vector<Float> Z(static_cast<std::size_t>(N * (W + 1)), 0.0);
    auto z_at = [&](long i, long j) -> Float& {  // i <= j, j - i <= W
        return Z[static_cast<std::size_t>(i * (W + 1) + (j - i))];
    };
    auto z_sym = [&](long i, long j) -> Float { return i <= j ? z_at(i, j) : z_at(j, i); };
    // Rows go from the last, because row i reads only rows below it.
    for (long i = N - 1; i >= 0; --i) {
        const long kmax = std::min(N - 1, i + bw);
        // The off-diagonal elements of row i come first, since its diagonal below needs them.
        for (long j = std::min(N - 1, i + W); j > i; --j) {
            Float sum = 0;
            for (long k = i + 1; k <= kmax; ++k) sum += u_at(i, k) * z_sym(k, j);
            z_at(i, j) = -sum;
        }
        Float sum = 0;
        for (long k = i + 1; k <= kmax; ++k) sum += u_at(i, k) * z_at(i, k);
        z_at(i, i) = 1.0 / d[static_cast<std::size_t>(i)] - sum;
    }
    // Offsets 0 .. W, which is bw + 1 beyond the diagonal.
    for (long l = 0; l < N; ++l)
        for (long k = 0; k <= W && l + k < N; ++k)
            P(static_cast<linalg::Index>(l + 1), static_cast<linalg::Index>(l + k + 1)) = z_at(l, l + k);
    return true;
}

void full_inverse_weights(const BandMat& S, BandMat& P) {
    const linalg::Index N = S.rows();
    const linalg::Index bw = S.bandwidth();
    Mat M(N, N);
    M.set_zero();
    for (linalg::Index j = 1; j <= N; ++j)
        for (linalg::Index k = j; k <= N && k - j <= bw; ++k) M(j, k) = M(k, j) = S(j, k);
    const Mat Mi = linalg::pseudo_inverse(M);
    for (linalg::Index l = 1; l <= N; ++l)
        for (linalg::Index k = 0; k <= bw + 1 && l + k <= N; ++k) P(l, l + k) = Mi(l, l + k);
}
