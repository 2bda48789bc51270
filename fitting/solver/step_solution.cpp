#include "step_solution.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "finite_values.h"
#include "kelmo_base.h"
#include "solver_limits.h"

namespace {

// Q rhs, summed in column order.
Vec product(const Mat& Q, const std::vector<Float>& rhs) {
    const int u = static_cast<int>(Q.rows());
    Vec d(static_cast<linalg::Index>(u));
    for (int k = 1; k <= u; ++k) {
        Float sum = 0;
        for (int j = 1; j <= u; ++j) sum += Q(k, j) * rhs[static_cast<std::size_t>(j - 1)];
        d(k) = sum;
    }
    return d;
}

// The inverse of M; false when it fails, holds a value that isn't finite or, with
// `positive_diagonal`, a diagonal that isn't positive (said in the log).
bool inverse_of(const Mat& M, bool positive_diagonal, Mat& inv) {
    std::ostream& log = kelmo_log();
    try {
        inv = linalg::inverse(M);
        bool bad = !all_finite(inv);
        for (linalg::Index k = 1; positive_diagonal && k <= inv.rows(); ++k) bad = bad || inv(k, k) < 0;
        if (!bad) return true;
        log << "\n\nKelmo exception was called from (class::method): kelmo_base::adjustment"
            << "\nThe desctription of exception: The matrix is nearly singular, pseudoinverse is used instead\n";
    } catch (const linalg::Exception::matvec& e) {
        log << "\nlinalg exception: " << e.code << "  " << e.description << "\n";
    }
    return false;
}

// The inverse of M, or its pseudo-inverse when the inverse fails (see inverse_of).
Mat inverse_or_pseudo(const Mat& M, bool positive_diagonal, bool& pseudo) {
    Mat inv;
    pseudo = !inverse_of(M, positive_diagonal, inv);
    return pseudo ? linalg::pseudo_inverse(M) : inv;
}

// The 1-norm condition of M after scaling rows and columns by `scale`, beyond the limit or
// not computable.
bool scaled_condition_too_large(const Mat& M, const std::vector<Float>& scale, std::size_t positive_diagonals) {
    const int m = static_cast<int>(M.rows());
    Mat Ms(static_cast<linalg::Index>(m), static_cast<linalg::Index>(m));
    for (int j = 1; j <= m; ++j)
        for (int k = 1; k <= m; ++k)
            Ms(j, k) = M(j, k) * (scale[static_cast<std::size_t>(j - 1)] * scale[static_cast<std::size_t>(k - 1)]);
    Mat Qs;
    try {
        Qs = linalg::inverse(Ms);
    } catch (const linalg::Exception::matvec&) {
        return true;
    }
    Float norm_m = 0, norm_q = 0;
    for (int k = 1; k <= m; ++k) {
        if (static_cast<std::size_t>(k) <= positive_diagonals && !(Qs(k, k) > 0)) return true;
        Float column_m = 0, column_q = 0;
        for (int j = 1; j <= m; ++j) {
            column_m += std::fabs(Ms(j, k));
            column_q += std::fabs(Qs(j, k));
        }
        norm_m = std::max(norm_m, column_m);
        norm_q = std::max(norm_q, column_q);
    }
    return !(norm_m * norm_q <= solver_limits::singular_condition);
}

}  // namespace

bool scaled_matrix_singular(const Mat& N) {
    const int u = static_cast<int>(N.rows());
    std::vector<Float> scale(static_cast<std::size_t>(u));
    for (int k = 1; k <= u; ++k) {
        if (!(N(k, k) > 0) || !std::isfinite(N(k, k))) return true;
        scale[static_cast<std::size_t>(k - 1)] = 1 / std::sqrt(N(k, k));
    }
    return scaled_condition_too_large(N, scale, static_cast<std::size_t>(u));
}

step_solution weighted_step(const Mat& N, const std::vector<Float>& rhs, const weighted_rows* rows) {
    step_solution s;
    const bool singular = scaled_matrix_singular(N);
    if (rows != nullptr && rows->P.bandwidth() == 0 && singular) {
        kelmo_log() << "\nThe normal matrix is numerically singular: the step is solved from the rows of the "
                       "design matrix";
        return row_step(rows->A, rows->P, rows->w);
    }
    bool pseudo = false;
    s.Q = inverse_or_pseudo(N, true, pseudo);
    s.dx = product(s.Q, rhs);
    s.singular = singular;
    s.held.assign(static_cast<std::size_t>(N.rows()), false);
    return s;
}

step_solution row_step(const Mat& A, const linalg::BandMat& P, const Vec& w) {
    const int rows = static_cast<int>(A.rows()), u = static_cast<int>(A.cols());
    const Float* p = P.begin();
    std::vector<Float> root(static_cast<std::size_t>(rows)), scale(static_cast<std::size_t>(u), 0.0);
    for (int i = 0; i < rows; ++i) root[static_cast<std::size_t>(i)] = std::sqrt(p[i]);
    for (int j = 1; j <= u; ++j) {
        Float sum = 0;
        for (int i = 1; i <= rows; ++i) {
            const Float e = root[static_cast<std::size_t>(i - 1)] * A(i, j);
            sum += e * e;
        }
        scale[static_cast<std::size_t>(j - 1)] = sum > 0 ? 1 / std::sqrt(sum) : 1;
    }
    // B = Q [R; 0] by Householder reflections, applied to b as they are made: the tall rows
    // come down to u x u, whose singular value decomposition is that of B (U of R, the same W
    // and V), and Q^T b's first u elements are all of b that a step can reach.
    std::vector<Float> B(static_cast<std::size_t>(rows) * static_cast<std::size_t>(u)), b(static_cast<std::size_t>(rows));
    const auto at = [&](int i, int j) -> Float& {
        return B[static_cast<std::size_t>(j) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(i)];
    };
    for (int i = 0; i < rows; ++i) {
        const Float r = root[static_cast<std::size_t>(i)];
        for (int j = 0; j < u; ++j) at(i, j) = r * A(i + 1, j + 1) * scale[static_cast<std::size_t>(j)];
        b[static_cast<std::size_t>(i)] = r * w(i + 1);
    }
    for (int j = 0; j < u && j < rows; ++j) {
        Float norm = 0;
        for (int i = j; i < rows; ++i) norm += at(i, j) * at(i, j);
        norm = std::sqrt(norm);
        if (!(norm > 0)) continue;
        const Float alpha = at(j, j) > 0 ? -norm : norm;
        // v = x - alpha e_j, stored over the column; H x = alpha e_j.
        at(j, j) -= alpha;
        const Float vv = -2 * alpha * at(j, j);  // |v|^2 = 2 norm (norm + |x_j|)
        const auto reflect = [&](auto&& element) {
            Float dot = 0;
            for (int i = j; i < rows; ++i) dot += at(i, j) * element(i);
            const Float f = 2 * dot / vv;
            for (int i = j; i < rows; ++i) element(i) -= f * at(i, j);
        };
        for (int k = j + 1; k < u; ++k) reflect([&](int i) -> Float& { return at(i, k); });
        reflect([&](int i) -> Float& { return b[static_cast<std::size_t>(i)]; });
        at(j, j) = alpha;
        for (int i = j + 1; i < rows; ++i) at(i, j) = 0;
    }
    Mat Rm(static_cast<linalg::Index>(u), static_cast<linalg::Index>(u));
    Vec c(static_cast<linalg::Index>(u));
    for (int j = 0; j < u; ++j) {
        for (int k = 0; k < u; ++k) Rm(j + 1, k + 1) = j < rows && k >= j ? at(j, k) : 0;
        c(j + 1) = j < rows ? b[static_cast<std::size_t>(j)] : 0;
    }
    linalg::SVD svd(Rm);
    const Vec W = svd.W();
    const Mat V = svd.V();
    Float largest = 0, smallest = 0;
    for (int k = 1; k <= u; ++k) largest = std::max(largest, W(k));
    smallest = largest;
    for (int k = 1; k <= u; ++k) smallest = std::min(smallest, W(k));
    Vec y;
    svd.solve(c, y);
    step_solution s;
    s.held.assign(static_cast<std::size_t>(u), false);
    s.dx.reset(static_cast<linalg::Index>(u));
    for (int j = 1; j <= u; ++j) s.dx(j) = scale[static_cast<std::size_t>(j - 1)] * y(j);
    s.Q.reset(static_cast<linalg::Index>(u), static_cast<linalg::Index>(u));
    s.Q.set_zero();
    const Float cutoff = svd.tol() * largest;
    for (int j = 1; j <= u; ++j)
        for (int k = 1; k <= u; ++k) {
            Float sum = 0;
            for (int m = 1; m <= u; ++m)
                if (W(m) > cutoff) sum += V(j, m) * V(k, m) / (W(m) * W(m));
            s.Q(j, k) = scale[static_cast<std::size_t>(j - 1)] * sum * scale[static_cast<std::size_t>(k - 1)];
        }
    // The deviations mean what they meant from N: N scaled to unit diagonal is B^T B, whose
    // condition is that of B squared.
    s.singular = !(smallest > 0) || !(largest / smallest * (largest / smallest) <= solver_limits::singular_condition);
    s.rows_hold_deviations = smallest > 0 && largest / smallest <= solver_limits::row_condition_limit;
    return s;
}

step_solution exact_step(const Mat& N, const std::vector<Float>& rhs, const Mat& A, const Vec& w, int first_row,
                         int count) {
    const int u = static_cast<int>(N.rows());
    step_solution s;
    s.held.assign(static_cast<std::size_t>(u), false);
    s.dx.reset(static_cast<linalg::Index>(u));
    s.dx.set_zero();
    // Rows that fix one parameter alone.
    std::vector<bool> row_used(static_cast<std::size_t>(count), false);
    for (int r = 0; r < count; ++r) {
        const int row = first_row + r;
        int only = 0, nonzero = 0;
        for (int k = 1; k <= u; ++k)
            if (A(row, k) != 0) ++nonzero, only = k;
        if (nonzero != 1 || s.held[static_cast<std::size_t>(only - 1)]) continue;
        s.held[static_cast<std::size_t>(only - 1)] = true;
        s.dx(only) = w(row) / A(row, only);
        row_used[static_cast<std::size_t>(r)] = true;
    }
    std::vector<int> free;
    for (int k = 1; k <= u; ++k)
        if (!s.held[static_cast<std::size_t>(k - 1)]) free.push_back(k);
    // The other rows on the free parameters; a row with no free entry is implied by the others.
    std::vector<int> rows;
    for (int r = 0; r < count; ++r) {
        if (row_used[static_cast<std::size_t>(r)]) continue;
        bool any = false;
        for (int k : free) any = any || A(first_row + r, k) != 0;
        if (any) rows.push_back(first_row + r);
    }
    const int f = static_cast<int>(free.size()), m = static_cast<int>(rows.size());
    Mat K(static_cast<linalg::Index>(f + m), static_cast<linalg::Index>(f + m));
    K.set_zero();
    std::vector<Float> b(static_cast<std::size_t>(f + m), 0.0);
    for (int i = 0; i < f; ++i) {
        Float sum = rhs[static_cast<std::size_t>(free[i] - 1)];
        for (int k = 1; k <= u; ++k)
            if (s.held[static_cast<std::size_t>(k - 1)]) sum -= N(free[i], k) * s.dx(k);
        b[static_cast<std::size_t>(i)] = sum;
        for (int j = 0; j < f; ++j) K(i + 1, j + 1) = N(free[i], free[j]);
    }
    for (int r = 0; r < m; ++r) {
        Float sum = w(rows[r]);
        for (int k = 1; k <= u; ++k)
            if (s.held[static_cast<std::size_t>(k - 1)]) sum -= A(rows[r], k) * s.dx(k);
        b[static_cast<std::size_t>(f + r)] = sum;
        for (int j = 0; j < f; ++j) K(f + r + 1, j + 1) = K(j + 1, f + r + 1) = A(rows[r], free[j]);
    }
    s.Q.reset(static_cast<linalg::Index>(u), static_cast<linalg::Index>(u));
    s.Q.set_zero();
    if (f + m == 0) return s;
    bool pseudo = false;
    const Mat Kinv = inverse_or_pseudo(K, false, pseudo);
    const Vec y = product(Kinv, b);
    for (int i = 0; i < f; ++i) {
        s.dx(free[i]) = y(i + 1);
        for (int j = 0; j < f; ++j) s.Q(free[i], free[j]) = Kinv(i + 1, j + 1);
    }
    // Singular: the pseudo-inverse was needed, a free parameter has no positive variance, or
    // the system scaled to unit diagonal (N) and unit rows (C) is too badly conditioned.
    std::vector<Float> scale(static_cast<std::size_t>(f + m), 1.0);
    bool singular = pseudo;
    for (int i = 0; i < f && !singular; ++i) {
        const Float d = N(free[i], free[i]);
        if (!(d > 0) || !std::isfinite(d) || !(s.Q(free[i], free[i]) > 0)) singular = true;
        else scale[static_cast<std::size_t>(i)] = 1 / std::sqrt(d);
    }
    for (int r = 0; r < m && !singular; ++r) {
        Float norm = 0;
        for (int j = 0; j < f; ++j) {
            const Float e = A(rows[r], free[j]) * scale[static_cast<std::size_t>(j)];
            norm += e * e;
        }
        scale[static_cast<std::size_t>(f + r)] = 1 / std::sqrt(norm);
    }
    s.singular = singular || scaled_condition_too_large(K, scale, 0);
    return s;
}
