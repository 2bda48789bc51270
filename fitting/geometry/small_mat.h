// small_mat: a fixed-size matrix on the stack for the per-point arithmetic of the design
// rows (blocks of 2 to 4 rows and up to 16 columns, for every point of every iteration,
// where the matrix library's allocations and shared storage would dominate).
//
// Indices are 0-based. The products sum every element in one fixed order, from its first
// term on, so they give the same bits as the plain loops they stand for; a column count
// given at run time uses only the first `cols` columns (the rest stay unwritten). The
// elements are plain values owned by the object: any thread may use its own small_mat.
#pragma once

#include <cmath>
#include <utility>

#include "linalg.h"

// The loops are tiny (2 to 16 trips); at -O2 the compiler leaves most of them rolled.
// Unrolling keeps every sum in its order, so the results stay the same to the last bit.
#define KELMO_UNROLL _Pragma("GCC unroll 16")

template <int R, int C>
struct small_mat {
    static constexpr int rows = R;
    static constexpr int cols = C;
    linalg::Float e[R][C];

    linalg::Float& operator()(int r, int c) { return e[r][c]; }
    linalg::Float operator()(int r, int c) const { return e[r][c]; }
};

// A B, for the first `cols` columns of B.
template <int R, int K, int C>
small_mat<R, C> product(const small_mat<R, K>& A, const small_mat<K, C>& B, int cols = C) {
    small_mat<R, C> out;
    KELMO_UNROLL
    for (int r = 0; r < R; ++r)
        KELMO_UNROLL
        for (int j = 0; j < cols; ++j) {
            linalg::Float sum = 0;
            KELMO_UNROLL
            for (int l = 0; l < K; ++l) sum += A(r, l) * B(l, j);
            out(r, j) = sum;
        }
    return out;
}

// A^T B, for the first `cols` columns of B.
template <int K, int R, int C>
small_mat<R, C> transposed_product(const small_mat<K, R>& A, const small_mat<K, C>& B,
                                   int cols = C) {
    small_mat<R, C> out;
    KELMO_UNROLL
    for (int r = 0; r < R; ++r)
        KELMO_UNROLL
        for (int j = 0; j < cols; ++j) {
            linalg::Float sum = 0;
            KELMO_UNROLL
            for (int l = 0; l < K; ++l) sum += A(l, r) * B(l, j);
            out(r, j) = sum;
        }
    return out;
}

// S + A B (each sum starts from the element of S).
template <int R, int K, int C>
small_mat<R, C> plus_product(const small_mat<R, C>& S, const small_mat<R, K>& A,
                             const small_mat<K, C>& B) {
    small_mat<R, C> out;
    KELMO_UNROLL
    for (int r = 0; r < R; ++r)
        KELMO_UNROLL
        for (int j = 0; j < C; ++j) {
            linalg::Float sum = S(r, j);
            KELMO_UNROLL
            for (int l = 0; l < K; ++l) sum += A(r, l) * B(l, j);
            out(r, j) = sum;
        }
    return out;
}

// Determinant of a 2 x 2 or 3 x 3 matrix by expansion along the first column, as
// kelmo_base::determinant does, without its fresh minors.
template <int N>
linalg::Float determinant(const small_mat<N, N>& m) {
    static_assert(N == 2 || N == 3);
    if constexpr (N == 2) {
        return m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1);
    } else {
        return m(0, 0) * (m(1, 1) * m(2, 2) - m(2, 1) * m(1, 2)) -
               m(1, 0) * (m(0, 1) * m(2, 2) - m(2, 1) * m(0, 2)) +
               m(2, 0) * (m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2));
    }
}

// In-place inverse of a 2 x 2 or 3 x 3 matrix by Gauss-Jordan elimination with complete
// pivoting, as the matrix library's inverse. False when a pivot is exactly 0 (m is then
// unchanged).
template <int N>
bool invert(small_mat<N, N>& m) {
    // The elimination works on P, the matrix with its rows and columns in pivot order
    // (P[k][l] = m[row_of[k]][col_of[l]]): the same operations on the same values as
    // indexing m through the two orders, with the pivot always on the diagonal.
    int row_of[N], col_of[N];
    small_mat<N, N> P = m;
    KELMO_UNROLL
    for (int k = 0; k < N; ++k) row_of[k] = col_of[k] = k;
    KELMO_UNROLL
    for (int f = 0; f < N; ++f) {
        linalg::Float pivot = 0;
        int pk = f, pm = f;
        KELMO_UNROLL
        for (int k = f; k < N; ++k)
            KELMO_UNROLL
            for (int l = f; l < N; ++l) {
                // Selected without a branch: which element wins is different at every
                // point, and mispredicted jumps cost more than the whole comparison.
                const linalg::Float e = P(k, l);
                const bool larger = std::fabs(pivot) < std::fabs(e);
                pivot = larger ? e : pivot;
                pk = larger ? k : pk;
                pm = larger ? l : pm;
            }
        if (pivot == 0) return false;
        if (pk != f) {
            std::swap(row_of[f], row_of[pk]);
            KELMO_UNROLL
            for (int l = 0; l < N; ++l) std::swap(P(f, l), P(pk, l));
        }
        if (pm != f) {
            std::swap(col_of[f], col_of[pm]);
            KELMO_UNROLL
            for (int k = 0; k < N; ++k) std::swap(P(k, f), P(k, pm));
        }
        P(f, f) = 1;
        const linalg::Float inv = 1 / pivot;
        KELMO_UNROLL
        for (int l = 0; l < N; ++l) P(f, l) *= inv;
        KELMO_UNROLL
        for (int g = 0; g < N; ++g) {
            if (g == f) continue;
            const linalg::Float h = P(g, f);
            P(g, f) = 0;
            KELMO_UNROLL
            for (int l = 0; l < N; ++l) P(g, l) -= h * P(f, l);
        }
    }
    // The inverse's element (i, j) stands at row row_of[position of column i], column
    // col_of[position of row j]: element (col_of[f], row_of[g]) is P[f][g].
    KELMO_UNROLL
    for (int f = 0; f < N; ++f)
        KELMO_UNROLL
        for (int g = 0; g < N; ++g) m(col_of[f], row_of[g]) = P(f, g);
    return true;
}
