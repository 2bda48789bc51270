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

// Golub-Reinsch: Householder reduction of A to upper bidiagonal form (diagonal in W, super-
// diagonal in rv1), accumulation of the right and left transformations into V and U, then
// implicit-shift QR sweeps that chase the bulge down the bidiagonal until every super-diagonal
// element is negligible against the norm estimate anorm. Negligible means "adding it to anorm
// changes nothing", an exact IEEE comparison.
SVD& SVD::decompose() {
    if (decomposed) return *this;
    const Index m = M, n = N;

    // Work on a copy, so that a failed decomposition leaves U holding the input matrix.
    Mat work = Um;
    Float* a = work.wbegin();
    Float* vp = Vm.wbegin();
    Float* w0 = Wv.wbegin();
    Vec rv1_store(n);
    Float* rv0 = rv1_store.wbegin();
    auto w = [w0](Index i) -> Float& { return w0[i - 1]; };
    auto rv1 = [rv0](Index i) -> Float& { return rv0[i - 1]; };
    auto A = [a, n](Index i, Index j) -> Float& { return a[static_cast<std::size_t>(i - 1) * n + (j - 1)]; };
    auto V = [vp, n](Index i, Index j) -> Float& { return vp[static_cast<std::size_t>(i - 1) * n + (j - 1)]; };

    for (Index i = 1; i <= m; ++i)
        for (Index j = 1; j <= n; ++j)
            if (!std::isfinite(A(i, j))) no_convergence();

    Float g = 0, scale = 0, anorm = 0, s = 0, f = 0, h = 0;
    Index l = 0;

    // 1. Householder reduction to bidiagonal form.
    for (Index i = 1; i <= n; ++i) {
        l = i + 1;
        rv1(i) = scale * g;
        g = s = scale = 0;
        if (i <= m) {
            for (Index k = i; k <= m; ++k) scale += std::fabs(A(k, i));
            if (scale != 0) {
                for (Index k = i; k <= m; ++k) {
                    A(k, i) /= scale;
                    s += A(k, i) * A(k, i);
                }
                f = A(i, i);
                g = -with_sign(std::sqrt(s), f);
                h = f * g - s;
                A(i, i) = f - g;
                for (Index j = l; j <= n; ++j) {
                    s = 0;
                    for (Index k = i; k <= m; ++k) s += A(k, i) * A(k, j);
                    f = s / h;
                    for (Index k = i; k <= m; ++k) A(k, j) += f * A(k, i);
                }
                for (Index k = i; k <= m; ++k) A(k, i) *= scale;
            }
        }
        w(i) = scale * g;
        g = s = scale = 0;
        if (i <= m && i != n) {
            for (Index k = l; k <= n; ++k) scale += std::fabs(A(i, k));
            if (scale != 0) {
                for (Index k = l; k <= n; ++k) {
                    A(i, k) /= scale;
                    s += A(i, k) * A(i, k);
                }
                f = A(i, l);
                g = -with_sign(std::sqrt(s), f);
                h = f * g - s;
                A(i, l) = f - g;
                for (Index k = l; k <= n; ++k) rv1(k) = A(i, k) / h;
                for (Index j = l; j <= m; ++j) {
                    s = 0;
                    for (Index k = l; k <= n; ++k) s += A(j, k) * A(i, k);
                    for (Index k = l; k <= n; ++k) A(j, k) += s * rv1(k);
                }
                for (Index k = l; k <= n; ++k) A(i, k) *= scale;
            }
        }
        anorm = std::fmax(anorm, std::fabs(w(i)) + std::fabs(rv1(i)));
    }
    // Overflow in the reduction would make every split test meaningless.
    if (!std::isfinite(anorm)) no_convergence();

    // 2. Accumulation of the right-hand transformations.
    for (Index i = n; i >= 1; --i) {
        if (i < n) {
            if (g != 0) {
                // double division avoids a possible underflow
                for (Index j = l; j <= n; ++j) V(j, i) = (A(i, j) / A(i, l)) / g;
                for (Index j = l; j <= n; ++j) {
                    s = 0;
                    for (Index k = l; k <= n; ++k) s += A(i, k) * V(k, j);
                    for (Index k = l; k <= n; ++k) V(k, j) += s * V(k, i);
                }
            }
            for (Index j = l; j <= n; ++j) V(i, j) = V(j, i) = 0;
        }
        V(i, i) = 1;
        g = rv1(i);
        l = i;
    }

    // 3. Accumulation of the left-hand transformations.
    for (Index i = (m < n ? m : n); i >= 1; --i) {
        l = i + 1;
        g = w(i);
        for (Index j = l; j <= n; ++j) A(i, j) = 0;
        if (g != 0) {
            g = 1 / g;
            for (Index j = l; j <= n; ++j) {
                s = 0;
                for (Index k = l; k <= m; ++k) s += A(k, i) * A(k, j);
                f = (s / A(i, i)) * g;
                for (Index k = i; k <= m; ++k) A(k, j) += f * A(k, i);
            }
            for (Index j = i; j <= m; ++j) A(j, i) *= g;
        } else {
            for (Index j = i; j <= m; ++j) A(j, i) = 0;
        }
        ++A(i, i);
    }

    // 4. Diagonalisation of the bidiagonal form.
    for (Index k = n; k >= 1; --k) {
        for (int sweeps = 0;; ++sweeps) {
            // Split test. rv1(1) is 0 by construction, so l = 1 always splits; the search
            // never looks below it.
            bool cancel = true;
            Index nm = 0;
            for (l = k; l >= 1; --l) {
                if (l == 1 || std::fabs(rv1(l)) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                nm = l - 1;
                if (std::fabs(w(nm)) + anorm == anorm) break;
            }
            if (cancel) {
                // W(l-1) is negligible: cancel rv1(l) by rotations.
                Float c = 0;
                s = 1;
                for (Index i = l; i <= k; ++i) {
                    f = s * rv1(i);
                    rv1(i) = c * rv1(i);
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w(i);
                    h = pythag(f, g);
                    w(i) = h;
                    h = 1 / h;
                    c = g * h;
                    s = -f * h;
                    for (Index j = 1; j <= m; ++j) {
                        const Float y = A(j, nm);
                        const Float z = A(j, i);
                        A(j, nm) = y * c + z * s;
                        A(j, i) = z * c - y * s;
                    }
                }
            }
            Float z = w(k);
            if (l == k) {
                // Converged; the singular value is made non-negative.
                if (z < 0) {
                    w(k) = -z;
                    for (Index j = 1; j <= n; ++j) V(j, k) = -V(j, k);
                }
                break;
            }
            if (sweeps == 30) no_convergence();

            // Shift from the trailing 2 x 2 minor.
            Float x = w(l);
            nm = k - 1;
            Float y = w(nm);
            g = rv1(nm);
            h = rv1(k);
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
            g = pythag(f, 1);
            f = ((x - z) * (x + z) + h * ((y / (f + with_sign(g, f))) - h)) / x;

            // One QR sweep on rows l..k.
            Float c = 1;
            s = 1;
            for (Index j = l; j <= nm; ++j) {
                const Index i = j + 1;
                g = rv1(i);
                y = w(i);
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                rv1(j) = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (Index jj = 1; jj <= n; ++jj) {
                    const Float vx = V(jj, j);
                    const Float vz = V(jj, i);
                    V(jj, j) = vx * c + vz * s;
                    V(jj, i) = vz * c - vx * s;
                }
                z = pythag(f, h);
                w(j) = z;
                if (z != 0) {
                    z = 1 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (Index jj = 1; jj <= m; ++jj) {
                    const Float uy = A(jj, j);
                    const Float uz = A(jj, i);
                    A(jj, j) = uy * c + uz * s;
                    A(jj, i) = uz * c - uy * s;
                }
            }
            rv1(l) = 0;
            rv1(k) = f;
            w(k) = x;
        }
    }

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
