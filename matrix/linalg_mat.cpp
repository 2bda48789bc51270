#include "linalg_mat.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace linalg {

namespace {

// r * c as a storage size; a shape whose element count does not fit an Index would wrap to
// a tiny allocation, so it is refused.
Index checked_size(std::uint64_t r, std::uint64_t c, const char* where) {
    constexpr std::uint64_t limit = std::numeric_limits<Index>::max();
    if (r > limit || c > limit || (c != 0 && r > limit / c)) throw Exception::matvec(0, where);
    return static_cast<Index>(r * c);
}

}  // namespace

// ---- MatBase ---------------------------------------------------------------------------------

MatBase::MatBase(Index r, Index c)
    : MatVecBase(checked_size(r, c, "MatBase::reset(Index r, Index c)")), nrows(r), ncols(c) {}

void MatBase::reset(Index r, Index c) {
    if (r == nrows && c == ncols) return;
    const Index n = checked_size(r, c, "MatBase::reset(Index r, Index c)");
    resize(n);
    nrows = r;
    ncols = c;
}

void MatBase::transpose() { throw Exception::matvec(7, "MatBase::transpose()"); }

void MatBase::invert() { throw Exception::matvec(7, "MatBase::invert()"); }

std::istream& MatBase::read(std::istream& in) {
    // Signed and wide, so that "-1" or a huge count is seen instead of wrapping.
    std::int64_t r = 0, c = 0;
    in >> r >> c;
    if (!in) return in;
    if (r < 0 || c < 0) throw Exception::matvec(0, "MatBase::read(std::istream&)");
    checked_size(static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(c),
                 "MatBase::read(std::istream&)");
    reset(static_cast<Index>(r), static_cast<Index>(c));
    for (Index i = 1; i <= nrows; ++i)
        for (Index j = 1; j <= ncols; ++j) {
            Float& e = (*this)(i, j);
            if (!(in >> e)) return in;  // the rest stays unwritten; the caller sees the failure
        }
    return in;
}

std::ostream& MatBase::write(std::ostream& out) const {
    const std::streamsize w = out.width();
    out.width(w);
    out << nrows << ' ';
    out.width(w);
    out << ncols << "\n\n";
    for (Index i = 1; i <= nrows; ++i) {
        for (Index j = 1; j <= ncols; ++j) {
            out.width(w);
            out << (*this)(i, j) << ' ';
        }
        out << '\n';
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const MatBase& M) { return M.write(out); }

// ---- Mat -------------------------------------------------------------------------------------

Mat::Mat(Index r, Index c) : MatBase(r, c) {}

Mat::Mat(const MatBase& source) : MatBase(source.rows(), source.cols()) {
    Float* p = wbegin();
    for (Index i = 1; i <= nrows; ++i)
        for (Index j = 1; j <= ncols; ++j) *p++ = source(i, j);
}

void Mat::transpose() {
    Mat T(ncols, nrows);
    const Float* s = begin();
    Float* t = T.wbegin();
    for (Index i = 0; i < nrows; ++i)
        for (Index j = 0; j < ncols; ++j) t[j * nrows + i] = s[i * ncols + j];
    *this = T;
}

// Puts item p[j] at place j for every j by walking the permutation's cycles, so each item
// moves through swaps only (no copy of the matrix); `done` is scratch of n flags.
template <class Swap>
static void apply_permutation(const Index* p, Index* done, Index n, Swap swap_items) {
    for (Index j = 0; j < n; ++j) done[j] = 0;
    for (Index s = 0; s < n; ++s) {
        if (done[s]) continue;
        Index j = s;
        for (;;) {
            done[j] = 1;
            const Index k = p[j];
            if (k == s) break;
            swap_items(j, k);
            j = k;
        }
    }
}

// Gauss-Jordan elimination with complete pivoting, in place. Rows and columns are never
// exchanged during the elimination: the pivot positions are kept in a row order and a column
// order, and the inverse is sorted into place by whole-row and whole-column exchanges at the
// end, so no second n x n matrix is needed.
void Mat::invert() {
    if (nrows != ncols) throw Exception::matvec(0, "Mat<>::invert()");
    const Index n = nrows;
    if (n == 0) return;
    elements = wbegin();
    Float* a = elements;

    // Six index arrays: on the stack for the small matrices that foot-point searches invert
    // by the thousand, where allocating them cost more than the inversion.
    constexpr Index on_stack = 8;
    Index small[6 * on_stack];
    std::vector<Index> large(n <= on_stack ? 0 : 6 * static_cast<std::size_t>(n));
    Index* const indices = n <= on_stack ? small : large.data();
    Index* ro = indices;
    Index* co = indices + n;
    for (Index i = 0; i < n; ++i) ro[i] = co[i] = i;

    for (Index f = 0; f < n; ++f) {
        // The first element of largest magnitude in a row-by-row scan wins.
        Float pivot = 0;
        Index pk = f, pm = f;
        for (Index k = f; k < n; ++k) {
            const Float* row = a + static_cast<std::size_t>(ro[k]) * n;
            for (Index m = f; m < n; ++m) {
                const Float e = row[co[m]];
                if (std::fabs(pivot) < std::fabs(e)) {
                    pivot = e;
                    pk = k;
                    pm = m;
                }
            }
        }
        if (pivot == 0) throw Exception::matvec(2, "Mat<>::invert()");
        if (pk != f) std::swap(ro[f], ro[pk]);
        if (pm != f) std::swap(co[f], co[pm]);

        const Index R = ro[f];
        const Index C = co[f];
        Float* rowR = a + static_cast<std::size_t>(R) * n;
        rowR[C] = 1;
        const Float inv = 1 / pivot;
        for (Index l = 0; l < n; ++l) rowR[l] *= inv;

        for (Index g = 0; g < n; ++g) {
            const Index G = ro[g];
            if (G == R) continue;
            Float* rowG = a + static_cast<std::size_t>(G) * n;
            const Float h = rowG[C];
            rowG[C] = 0;
            for (Index l = 0; l < n; ++l) rowG[l] -= h * rowR[l];
        }
    }

    // Element (i, j) of the inverse stands at row ro[ci[i]], column co[ri[j]] (ri, ci the
    // inverse permutations): rows are sorted first, then columns, along permutation cycles.
    Index* ri = indices + 2 * n;
    Index* ci = indices + 3 * n;
    Index* p = indices + 4 * n;
    Index* d = indices + 5 * n;
    for (Index i = 0; i < n; ++i) {
        ri[ro[i]] = i;
        ci[co[i]] = i;
    }

    // new row g = old row p[g]
    for (Index g = 0; g < n; ++g) p[g] = ro[ci[g]];
    apply_permutation(p, d, n, [&](Index j, Index k) {
        Float* x = a + static_cast<std::size_t>(j) * n;
        Float* y = a + static_cast<std::size_t>(k) * n;
        for (Index l = 0; l < n; ++l) std::swap(x[l], y[l]);
    });

    // new column l = old column p[l]
    for (Index l = 0; l < n; ++l) p[l] = co[ri[l]];
    apply_permutation(p, d, n, [&](Index j, Index k) {
        for (Index g = 0; g < n; ++g) {
            Float* row = a + static_cast<std::size_t>(g) * n;
            std::swap(row[j], row[k]);
        }
    });
}

Mat Mat::operator*(Float f) const {
    Mat R(nrows, ncols);
    mul(f, R);
    return R;
}

Mat Mat::operator+(const Mat& M) const {
    if (nrows != M.nrows || ncols != M.ncols)
        throw Exception::matvec(0, "Mat::operator+(const Mat& M) const");
    Mat R(nrows, ncols);
    add(M, R);
    return R;
}

Mat Mat::operator-(const Mat& M) const {
    if (nrows != M.nrows || ncols != M.ncols)
        throw Exception::matvec(0, "Mat::operator-(const Mat& M) const");
    Mat R(nrows, ncols);
    sub(M, R);
    return R;
}

Mat inverse(const Mat& A) {
    Mat R(A);  // shares until the inversion writes: A stays unchanged
    R.invert();
    return R;
}

// ---- TransMat --------------------------------------------------------------------------------

TransMat::TransMat(const Mat& source) {
    static_cast<MatVecBase&>(*this) = source;
    nrows = source.cols();
    ncols = source.rows();
}

TransMat transposed(const MatBase& M) {
    if (const Mat* dense = dynamic_cast<const Mat*>(&M)) return TransMat(*dense);
    return TransMat(Mat(M));
}

// ---- Products --------------------------------------------------------------------------------
// Every element is summed over k ascending starting from 0; the loops run along the
// contiguous rows of both operands.

Mat operator*(const Mat& A, const Mat& B) {
    if (A.cols() != B.rows()) throw Exception::matvec(0, "Mat operator*(const Mat&, const Mat&)");
    const Index n = A.rows(), K = A.cols(), m = B.cols();
    Mat C(n, m);
    C.set_zero();
    Float* c = C.wbegin();
    const Float* a = A.begin();
    const Float* b = B.begin();
    for (Index i = 0; i < n; ++i) {
        Float* crow = c + static_cast<std::size_t>(i) * m;
        const Float* arow = a + static_cast<std::size_t>(i) * K;
        for (Index k = 0; k < K; ++k) {
            const Float aik = arow[k];
            const Float* brow = b + static_cast<std::size_t>(k) * m;
            for (Index j = 0; j < m; ++j) crow[j] += aik * brow[j];
        }
    }
    return C;
}

namespace {

// C (n x m) += A^T B over the K rows of A (K x n) and B (K x m), k ascending for every
// element. With the widths known at compile time (the fitting engine's u <= 8) the inner
// loops are unrolled and vectorised.
template <Index NC, Index MC>
void accumulate_at_b(Index n_run, Index m_run, Index K, const Float* __restrict a,
                     const Float* __restrict b, Float* __restrict c) {
    const Index n = NC ? NC : n_run;
    const Index m = MC ? MC : m_run;
    Index k = 0;
    // Four rows at a time: ((((c + t0) + t1) + t2) + t3) rounds exactly as four single
    // steps do, but loads and stores the running sums once.
    for (; k + 4 <= K; k += 4) {
        const Float* a0 = a + static_cast<std::size_t>(k) * n;
        const Float* b0 = b + static_cast<std::size_t>(k) * m;
        for (Index i = 0; i < n; ++i) {
            const Float x0 = a0[i], x1 = a0[n + i], x2 = a0[2 * n + i], x3 = a0[3 * n + i];
            Float* crow = c + static_cast<std::size_t>(i) * m;
            for (Index j = 0; j < m; ++j) {
                Float sum = crow[j];
                sum += x0 * b0[j];
                sum += x1 * b0[m + j];
                sum += x2 * b0[2 * m + j];
                sum += x3 * b0[3 * m + j];
                crow[j] = sum;
            }
        }
    }
    for (; k < K; ++k) {
        const Float* arow = a + static_cast<std::size_t>(k) * n;
        const Float* brow = b + static_cast<std::size_t>(k) * m;
        for (Index i = 0; i < n; ++i) {
            const Float aki = arow[i];
            Float* crow = c + static_cast<std::size_t>(i) * m;
            for (Index j = 0; j < m; ++j) crow[j] += aki * brow[j];
        }
    }
}

template <Index W>
bool accumulate_square(Index n, Index m, Index K, const Float* a, const Float* b, Float* c) {
    if constexpr (W == 0) {
        return false;
    } else {
        if (n == W && m == W) {
            accumulate_at_b<W, W>(n, m, K, a, b, c);
            return true;
        }
        return accumulate_square<W - 1>(n, m, K, a, b, c);
    }
}

}  // namespace

Mat operator*(const TransMat& T, const Mat& B) {
    if (T.cols() != B.rows())
        throw Exception::matvec(0, "Mat operator*(const TransMat&, const Mat&)");
    // T = A^T with A of K x n stored row-major: T(i, k) = A(k, i). One pass down both tall
    // operands; the small result takes the running sums.
    const Index n = T.rows(), K = T.cols(), m = B.cols();
    Mat C(n, m);
    C.set_zero();
    Float* c = C.wbegin();
    if (!accumulate_square<8>(n, m, K, T.begin(), B.begin(), c))
        accumulate_at_b<0, 0>(n, m, K, T.begin(), B.begin(), c);
    return C;
}

Mat operator*(const Mat& A, const TransMat& T) {
    if (A.cols() != T.rows())
        throw Exception::matvec(0, "Mat operator*(const Mat&, const TransMat&)");
    // T = B^T with B of m x K stored row-major: (A T)(i, j) = row i of A . row j of B.
    const Index n = A.rows(), K = A.cols(), m = T.cols();
    Mat C(n, m);
    Float* c = C.wbegin();
    const Float* a = A.begin();
    const Float* b = T.begin();
    for (Index i = 0; i < n; ++i) {
        const Float* arow = a + static_cast<std::size_t>(i) * K;
        for (Index j = 0; j < m; ++j) {
            const Float* brow = b + static_cast<std::size_t>(j) * K;
            Float s = 0;
            for (Index k = 0; k < K; ++k) s += arow[k] * brow[k];
            c[static_cast<std::size_t>(i) * m + j] = s;
        }
    }
    return C;
}

Vec operator*(const Mat& A, const Vec& v) {
    if (A.cols() != v.dim()) throw Exception::matvec(0, "Vec operator*(const Mat&, const Vec&)");
    const Index n = A.rows(), K = A.cols();
    Vec r(n);
    Float* out = r.wbegin();
    const Float* a = A.begin();
    const Float* x = v.begin();
    for (Index i = 0; i < n; ++i) {
        const Float* arow = a + static_cast<std::size_t>(i) * K;
        Float s = 0;
        for (Index k = 0; k < K; ++k) s += arow[k] * x[k];
        out[i] = s;
    }
    return r;
}

Mat operator*(Float f, const MatBase& M) {
    if (const Mat* dense = dynamic_cast<const Mat*>(&M)) return *dense * f;
    // Views and band matrices keep their elements in their own layouts: go through the
    // value access so that the result is the scaled matrix they stand for.
    Mat R(M.rows(), M.cols());
    Float* p = R.wbegin();
    for (Index i = 1; i <= M.rows(); ++i)
        for (Index j = 1; j <= M.cols(); ++j) *p++ = f * M(i, j);
    return R;
}

}  // namespace linalg
