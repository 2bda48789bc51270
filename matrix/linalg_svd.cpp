#include "linalg_svd.h"

#include <cmath>

namespace linalg {

namespace {

// sqrt(a^2 + b^2) without overflow or destructive underflow.
Float pythag(Float a, Float b) {
    const Float aa = std::fabs(a), ab = std::fabs(b);
    if (ab < aa) {
        const Float q = ab / aa;
        return aa * std::sqrt(1 + q * q);
    }
    if (b == 0) return 0;
    const Float q = aa / ab;
    return ab * std::sqrt(1 + q * q);
}

Float with_sign(Float a, Float b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

// The smallest m with 1 + m != 1 in 64-bit arithmetic, by bisection. The sum goes through a
// volatile double so that no wider register takes part in the comparison.
Float machine_epsilon() {
    Float lo = 0, hi = 1e-5, m = 1e-5, previous;
    do {
        previous = m;
        m = (lo + hi) / 2;
        volatile Float sum = 1.0 + m;
        if (sum != 1.0)
            hi = m;
        else
            lo = m;
    } while (std::fabs(m - previous) / m > 0.1);
    return m;
}

[[noreturn]] void no_convergence() { throw Exception::matvec(4, "No convergence in SVD"); }

}  // namespace

SVD::SVD() = default;

SVD::SVD(const Mat& A)
    : M(A.rows()), N(A.cols()), Um(A), Wv(A.cols()), Vm(A.cols(), A.cols()), Winv(A.cols()) {}

void SVD::reset(const Mat& A) {
    if (A.rows() != Um.rows() || A.cols() != Um.cols()) {
        M = A.rows();
        N = A.cols();
        Wv.reset(N);
        Vm.reset(N, N);
        Winv.reset(N);
    }
    Um = A;
    decomposed = 0;
}

namespace {

// The arrays of one decomposition, 1-based as in the algorithm's description: the work copy
// A (M x N, row-major; it becomes U), the singular values w, the super-diagonal rv1 of the
// bidiagonal form and V (N x N).
struct svd_work {
    Index m, n;
    Float* a;
    Float* v;
    Float* w0;
    Float* rv0;

    Float& A(Index i, Index j) const { return a[static_cast<std::size_t>(i - 1) * n + (j - 1)]; }
    Float& V(Index i, Index j) const { return v[static_cast<std::size_t>(i - 1) * n + (j - 1)]; }
    Float& w(Index i) const { return w0[i - 1]; }
    Float& rv1(Index i) const { return rv0[i - 1]; }
};

// Phase 1: Householder reflections from the left (columns) and the right (rows) reduce A to
// upper bidiagonal form: the diagonal goes to w, the super-diagonal to rv1, and the
// reflection vectors stay in A for the accumulation. Returns the norm estimate
// max(|w(i)| + |rv1(i)|) that the split tests of the diagonalisation compare against.
Float bidiagonalise(const svd_work& t) {
    const Index m = t.m, n = t.n;
    Float g = 0, scale = 0, anorm = 0, s = 0, f = 0, h = 0;
    for (Index i = 1; i <= n; ++i) {
        const Index l = i + 1;
        t.rv1(i) = scale * g;
        g = s = scale = 0;
        if (i <= m) {
            for (Index k = i; k <= m; ++k) scale += std::fabs(t.A(k, i));
            if (scale != 0) {
                for (Index k = i; k <= m; ++k) {
                    t.A(k, i) /= scale;
                    s += t.A(k, i) * t.A(k, i);
                }
                f = t.A(i, i);
                g = -with_sign(std::sqrt(s), f);
                h = f * g - s;
                t.A(i, i) = f - g;
                for (Index j = l; j <= n; ++j) {
                    s = 0;
                    for (Index k = i; k <= m; ++k) s += t.A(k, i) * t.A(k, j);
                    f = s / h;
                    for (Index k = i; k <= m; ++k) t.A(k, j) += f * t.A(k, i);
                }
                for (Index k = i; k <= m; ++k) t.A(k, i) *= scale;
            }
        }
        t.w(i) = scale * g;
        g = s = scale = 0;
        if (i <= m && i != n) {
            for (Index k = l; k <= n; ++k) scale += std::fabs(t.A(i, k));
            if (scale != 0) {
                for (Index k = l; k <= n; ++k) {
                    t.A(i, k) /= scale;
                    s += t.A(i, k) * t.A(i, k);
                }
                f = t.A(i, l);
                g = -with_sign(std::sqrt(s), f);
                h = f * g - s;
                t.A(i, l) = f - g;
                for (Index k = l; k <= n; ++k) t.rv1(k) = t.A(i, k) / h;
                for (Index j = l; j <= m; ++j) {
                    s = 0;
                    for (Index k = l; k <= n; ++k) s += t.A(j, k) * t.A(i, k);
                    for (Index k = l; k <= n; ++k) t.A(j, k) += s * t.rv1(k);
                }
                for (Index k = l; k <= n; ++k) t.A(i, k) *= scale;
            }
        }
        anorm = std::fmax(anorm, std::fabs(t.w(i)) + std::fabs(t.rv1(i)));
    }
    return anorm;
}

// Phase 2: the products of the reflections: the right-hand ones into V, then the left-hand
// ones in place of A, which from here on holds U.
void accumulate_transformations(const svd_work& t) {
    const Index m = t.m, n = t.n;
    Float g = 0, s = 0, f = 0;
    Index l = 0;
    for (Index i = n; i >= 1; --i) {
        if (i < n) {
            if (g != 0) {
                // double division avoids a possible underflow
                for (Index j = l; j <= n; ++j) t.V(j, i) = (t.A(i, j) / t.A(i, l)) / g;
                for (Index j = l; j <= n; ++j) {
                    s = 0;
                    for (Index k = l; k <= n; ++k) s += t.A(i, k) * t.V(k, j);
                    for (Index k = l; k <= n; ++k) t.V(k, j) += s * t.V(k, i);
                }
            }
            for (Index j = l; j <= n; ++j) t.V(i, j) = t.V(j, i) = 0;
        }
        t.V(i, i) = 1;
        g = t.rv1(i);
        l = i;
    }

    for (Index i = (m < n ? m : n); i >= 1; --i) {
        l = i + 1;
        g = t.w(i);
        for (Index j = l; j <= n; ++j) t.A(i, j) = 0;
        if (g != 0) {
            g = 1 / g;
            for (Index j = l; j <= n; ++j) {
                s = 0;
                for (Index k = l; k <= m; ++k) s += t.A(k, i) * t.A(k, j);
                f = (s / t.A(i, i)) * g;
                for (Index k = i; k <= m; ++k) t.A(k, j) += f * t.A(k, i);
            }
            for (Index j = i; j <= m; ++j) t.A(j, i) *= g;
        } else {
            for (Index j = i; j <= m; ++j) t.A(j, i) = 0;
        }
        ++t.A(i, i);
    }
}

// Where the bidiagonal form splits above row k: the largest l <= k whose rv1(l) is
// negligible, or whose w(l-1) is (then `cancel` is set and rv1(l) must be rotated away
// first). rv1(1) is 0 by construction, so l = 1 always splits; the search never looks below.
Index split_row(const svd_work& t, Index k, Float anorm, bool& cancel) {
    cancel = true;
    Index l;
    for (l = k; l >= 1; --l) {
        if (l == 1 || std::fabs(t.rv1(l)) + anorm == anorm) {
            cancel = false;
            break;
        }
        if (std::fabs(t.w(l - 1)) + anorm == anorm) break;
    }
    return l;
}

// w(l-1) is negligible: rv1(l) .. rv1(k) are cancelled by Givens rotations of the columns
// l-1 and l .. k of U.
void cancel_super_diagonal(const svd_work& t, Index l, Index k, Float anorm) {
    const Index nm = l - 1;
    Float c = 0, s = 1;
    for (Index i = l; i <= k; ++i) {
        const Float f = s * t.rv1(i);
        t.rv1(i) = c * t.rv1(i);
        if (std::fabs(f) + anorm == anorm) break;
        const Float g = t.w(i);
        Float h = pythag(f, g);
        t.w(i) = h;
        h = 1 / h;
        c = g * h;
        s = -f * h;
        for (Index j = 1; j <= t.m; ++j) {
            const Float y = t.A(j, nm);
            const Float z = t.A(j, i);
            t.A(j, nm) = y * c + z * s;
            t.A(j, i) = z * c - y * s;
        }
    }
}

// One implicit-shift QR sweep on rows l..k of the bidiagonal form, the shift taken from its
// trailing 2 x 2 minor: the bulge is chased down by rotations that V and U take along.
void qr_sweep(const svd_work& t, Index l, Index k) {
    Float z = t.w(k);
    Float x = t.w(l);
    const Index nm = k - 1;
    Float y = t.w(nm);
    Float g = t.rv1(nm);
    Float h = t.rv1(k);
    Float f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
    g = pythag(f, 1);
    f = ((x - z) * (x + z) + h * ((y / (f + with_sign(g, f))) - h)) / x;

    Float c = 1, s = 1;
    for (Index j = l; j <= nm; ++j) {
        const Index i = j + 1;
        g = t.rv1(i);
        y = t.w(i);
        h = s * g;
        g = c * g;
        z = pythag(f, h);
        t.rv1(j) = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (Index jj = 1; jj <= t.n; ++jj) {
            const Float vx = t.V(jj, j);
            const Float vz = t.V(jj, i);
            t.V(jj, j) = vx * c + vz * s;
            t.V(jj, i) = vz * c - vx * s;
        }
        z = pythag(f, h);
        t.w(j) = z;
        if (z != 0) {
            z = 1 / z;
            c = f * z;
            s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (Index jj = 1; jj <= t.m; ++jj) {
            const Float uy = t.A(jj, j);
            const Float uz = t.A(jj, i);
            t.A(jj, j) = uy * c + uz * s;
            t.A(jj, i) = uz * c - uy * s;
        }
    }
    t.rv1(l) = 0;
    t.rv1(k) = f;
    t.w(k) = x;
}

// Phase 3: QR sweeps on the bidiagonal form, from the last singular value up, until every
// super-diagonal element above it is negligible against anorm; each value is made
// non-negative as it converges (with its column of V).
void diagonalise(const svd_work& t, Float anorm) {
    for (Index k = t.n; k >= 1; --k) {
        for (int sweeps = 0;; ++sweeps) {
            bool cancel = false;
            const Index l = split_row(t, k, anorm, cancel);
            if (cancel) cancel_super_diagonal(t, l, k, anorm);
            if (l == k) {
                const Float z = t.w(k);
                if (z < 0) {
                    t.w(k) = -z;
                    for (Index j = 1; j <= t.n; ++j) t.V(j, k) = -t.V(j, k);
                }
                break;
            }
            if (sweeps == 30) no_convergence();
            qr_sweep(t, l, k);
        }
    }
}

}  // namespace

// Golub-Reinsch: Householder reduction of A to upper bidiagonal form (diagonal in W, super-
// diagonal in rv1), accumulation of the right and left transformations into V and U, then
// implicit-shift QR sweeps that chase the bulge down the bidiagonal until every super-diagonal
// element is negligible against the norm estimate anorm. Negligible means "adding it to anorm
// changes nothing", an exact IEEE comparison.
SVD& SVD::decompose() {
    if (decomposed) return *this;

    // Work on a copy, so that a failed decomposition leaves U holding the input matrix.
    Mat work = Um;
    Vec rv1_store(N);
    const svd_work t{M, N, work.wbegin(), Vm.wbegin(), Wv.wbegin(), rv1_store.wbegin()};

    for (Index i = 1; i <= M; ++i)
        for (Index j = 1; j <= N; ++j)
            if (!std::isfinite(t.A(i, j))) no_convergence();

    const Float anorm = bidiagonalise(t);
    // Overflow in the reduction would make every split test meaningless.
    if (!std::isfinite(anorm)) no_convergence();
    accumulate_transformations(t);
    diagonalise(t, anorm);

    Um = work;
    decomposed = 1;
    set_inverted_values();
    return *this;
}

void SVD::set_inverted_values() {
    if (tolerance == 0) tolerance = 1000 * machine_epsilon();
    Float wmax = 0;
    for (Index i = 1; i <= N; ++i)
        if (Wv(i) > wmax) wmax = Wv(i);
    const Float threshold = tolerance * wmax;
    for (Index j = 1; j <= N; ++j) {
        const Float wj = static_cast<const Vec&>(Wv)(j);
        Winv(j) = std::fabs(wj) > threshold ? 1 / wj : 0;
    }
}

Mat SVD::U() {
    decompose();
    return Um;
}

Vec SVD::W() {
    decompose();
    return Wv;
}

Mat SVD::V() {
    decompose();
    return Vm;
}

void SVD::solve(const Vec& b, Vec& x) {
    decompose();
    const Float* u = Um.begin();
    const Float* bb = b.begin();
    const Float* wi = Winv.begin();
    Vec t(N);
    Float* tt = t.wbegin();
    for (Index i = 0; i < N; ++i) {
        Float s = 0;
        for (Index j = 0; j < M; ++j) s += u[static_cast<std::size_t>(j) * N + i] * bb[j];
        tt[i] = wi[i] * s;
    }
    if (x.dim() != N) x.reset(N);
    const Float* v = Vm.begin();
    Float* xx = x.wbegin();
    for (Index k = 0; k < N; ++k) {
        Float s = 0;
        for (Index l = 0; l < N; ++l) s += v[static_cast<std::size_t>(k) * N + l] * tt[l];
        xx[k] = s;
    }
}

Mat pseudo_inverse(const MatBase& A) {
    const Mat* dense = dynamic_cast<const Mat*>(&A);
    SVD svd(dense ? *dense : Mat(A));
    svd.decompose();
    const Mat U = svd.U();
    const Vec W = svd.W();
    const Mat V = svd.V();
    const Index m = U.rows(), n = U.cols();
    const Float tol = svd.tol();
    Vec t(n);
    for (Index r = 1; r <= n; ++r) t(r) = W(r) > tol ? 1 / W(r) : 0;
    Mat R(n, m);
    for (Index j = 1; j <= n; ++j)
        for (Index k = 1; k <= m; ++k) {
            Float s = 0;
            for (Index r = 1; r <= n; ++r) s += V(j, r) * t(r) * U(k, r);
            R(j, k) = s;
        }
    return R;
}

}  // namespace linalg
