#include "kelmo_implicit_base.h"

#include <cmath>
#include <algorithm>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int max_trials = 5;            // the fifth trial of one point throws
constexpr int max_newton_steps = 100;    // the 101st step gives up
constexpr Float foot_point_limit = 1e-5;
constexpr Float determinant_limit = 1e-30;
constexpr int max_parameters = 16;       // fixed work arrays of the outer iteration

// Sizes a matrix and zeroes it.
void zeroed(Mat& M, int rows, int cols) {
    M.reset(static_cast<linalg::Index>(rows), static_cast<linalg::Index>(cols));
    M.set_zero();
}

// Determinant of a 2 x 2 or 3 x 3 matrix by expansion along the first column, as
// kelmo_base::determinant does, without its fresh minors (this runs for every point).
Float small_determinant(const Float m[3][3], int order) {
    if (order == 2) return m[0][0] * m[1][1] - m[1][0] * m[0][1];
    return m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) -
           m[1][0] * (m[0][1] * m[2][2] - m[2][1] * m[0][2]) +
           m[2][0] * (m[0][1] * m[1][2] - m[1][1] * m[0][2]);
}

}  // namespace

kelmo_implicit_base::kelmo_implicit_base(Mat& points, Vec& constants, Vec& approx, int a,
                                         int dim, int c)
    : kelmo_base(points, constants, approx, a, dim, c) {
    fits_about_centroid = true;
}

kelmo_implicit_base::kelmo_implicit_base(Mat& points, BandMat& covariance, Vec& constants,
                                         Vec& approx, int a, int dim, int c)
    : kelmo_base(points, covariance, constants, approx, a, dim, c) {
    fits_about_centroid = true;
}

void kelmo_implicit_base::resize_work_matrices() {
    if (u > max_parameters)
        throw ke_exception("kelmo_implicit_base::resize_work_matrices",
                           "Too many parameters for an implicit figure");
    const int conditions = dim == 3 ? 4 : 2;
    zeroed(gradient, dim, 1);
    zeroed(work1, dim, dim);
    zeroed(work2, dim + 1, a);
    // Always recomputed per point; zeros rather than whatever a resize leaves.
    zeroed(work4, dim, u);
    zeroed(condition_dx, conditions, dim);
    zeroed(condition_dp, conditions, dim);
    zeroed(work5, conditions, u);
}

void kelmo_implicit_base::inner_iteration_cfs() {}

void kelmo_implicit_base::reference_point_of_points(Float* point) const {
    const Mat& pts = points;
    const int rows = static_cast<int>(pts.rows());
    const int cols = static_cast<int>(pts.cols());
    for (int j = 1; j <= cols; ++j) {
        Float sum = 0;
        for (int k = 1; k <= rows; ++k) sum += pts(k, j);
        point[j - 1] = rows > 0 ? sum / rows : 0;
    }
}

// ---- Foot points by Newton's method ---------------------------------------------------------

bool kelmo_implicit_base::foot_point_converged() const {
    Float sum = 0;
    for (int k = 1; k <= dim + 1; ++k) sum += newton_step(k) * newton_step(k);
    return std::sqrt(sum) <= foot_point_limit;
}

// Newton's method on the Lagrange system of the nearest point: with x the foot point, p the
// measured point, g = grad F(x), H the second derivatives and lambda the multiplier,
//     [ lambda H + 2 I   g ] [ dx      ]   [ 2 (p - x) - lambda g ]
//     [ g^T              0 ] [ dlambda ] = [ -F(x)                ].
bool kelmo_implicit_base::foot_point_search(int i) {
    std::ostream& log = kelmo_log();
    linearize(i);
    if (started_at_point) {
        Float gg = 0;
        for (int k = 1; k <= dim; ++k) gg += gradient(k, 1) * gradient(k, 1);
        if (gg == 0) return true;  // no direction to move in: the foot point stays p
        const Float t = F_foot / gg;
        for (int k = 1; k <= dim; ++k) foot_local(i, k) -= t * gradient(k, 1);
        linearize(i);
    }
    multiplier = F_foot >= 0 ? 1 : -1;

    for (int steps = 1;; ++steps) {
        const Mat& H = work1;
        const Mat& g = gradient;
        for (int r = 1; r <= dim; ++r) {
            for (int s = 1; s <= dim; ++s)
                newton_matrix(r, s) = multiplier * H(r, s) + 2 * distance_metric(r, s);
            newton_matrix(r, dim + 1) = g(r, 1);
            newton_matrix(dim + 1, r) = g(r, 1);
            Float metric_term = 0;
            for (int s = 1; s <= dim; ++s)
                metric_term += distance_metric(r, s) * (local_points(i, s) - foot_local(i, s));
            newton_rhs(r) = 2 * metric_term - multiplier * g(r, 1);
        }
        newton_matrix(dim + 1, dim + 1) = 0;
        newton_rhs(dim + 1) = -F_foot;

        try {
            newton_matrix.invert();
        } catch (const linalg::Exception::matvec& e) {
            log << "\nlinalg exception: " << e.code << "  " << e.description << "\n";
            // invert() may leave the matrix half transformed: build it again.
            for (int r = 1; r <= dim; ++r) {
                for (int s = 1; s <= dim; ++s)
                    newton_matrix(r, s) = multiplier * H(r, s) + 2 * distance_metric(r, s);
                newton_matrix(r, dim + 1) = g(r, 1);
                newton_matrix(dim + 1, r) = g(r, 1);
            }
            newton_matrix(dim + 1, dim + 1) = 0;
            newton_matrix = linalg::pseudo_inverse(newton_matrix);
        }
        const Mat& Ni = newton_matrix;
        for (int r = 1; r <= dim + 1; ++r) {
            Float sum = 0;
            for (int s = 1; s <= dim + 1; ++s) sum += Ni(r, s) * newton_rhs(s);
            newton_step(r) = sum;
        }
        for (int k = 1; k <= dim; ++k) foot_local(i, k) += newton_step(k);
        multiplier += newton_step(dim + 1);
        linearize(i);

        if (steps > max_newton_steps) {
            log << "\nThe nearest point couldn't be found, the maximum number of iteration was "
                   "exceeded!";
            for (int k = 1; k <= dim; ++k) foot_local(i, k) = local_points(i, k);
            return false;
        }
        if (foot_point_converged()) return true;
    }
}

bool kelmo_implicit_base::test_signs(int i) {
    for (int k = 1; k <= dim; ++k) {
        const Float f = sign_of(foot_local(i, k));
        const Float p = sign_of(local_points(i, k));
        if (f * p < 0) return true;
    }
    return false;
}

bool kelmo_implicit_base::test_normal_direction(int i) {
    linearize(i);
    Float gg = 0, qq = 0, gq = 0;
    for (int k = 1; k <= dim; ++k) {
        const Float g = gradient(k, 1);
        const Float q = local_points(i, k) - foot_local(i, k);
        gg += g * g;
        qq += q * q;
        gq += g * q;
    }
    if (gg == 0 || qq == 0) return false;
    const Float cosine = gq / (std::sqrt(gg) * std::sqrt(qq));
    return std::fabs(cosine - sign_of(F_point)) > 1.5;
}

void kelmo_implicit_base::inner_iteration_no_cfs() {
    std::ostream& log = kelmo_log();
    newton_step.reset(static_cast<linalg::Index>(dim + 1));
    newton_step.set_zero();
    newton_rhs.reset(static_cast<linalg::Index>(dim + 1));
    newton_rhs.set_zero();
    zeroed(newton_matrix, dim + 1, dim + 1);
    zeroed(distance_metric, dim, dim);

    const bool restart = iterations <= 8 || iterations % 5 == 0;
    for (int i = 1; i <= n; ++i) {
        for (int k = 1; k <= dim; ++k) distance_metric(k, k) = 1;
        started_at_point = false;
        int trials = 0;
        bool found = true;
        if (restart) {
            for (int k = 1; k <= dim; ++k) foot_local(i, k) = local_points(i, k);
            started_at_point = true;
            found = foot_point_search(i);
        }
        for (;;) {
            ++trials;
            if (trials == max_trials)
                throw ke_exception("kelmo_implicit_base::inner_iteration_no_cfs",
                                   "The nearest point couldn't be found, the maximum number of "
                                   "trial was exceeded");
            if (!started_at_point) found = foot_point_search(i);
            started_at_point = false;
            // A search that gave up left the measured point as its foot point: that is no
            // foot point (it would pass both tests with a zero misclosure), so try again.
            if (!found) continue;
            if (!covariance_known && test_signs(i)) {
                log << "\n" << i << "   test_signs";
                for (int k = 1; k <= dim; ++k)
                    if (sign_of(foot_local(i, k)) != sign_of(local_points(i, k)))
                        foot_local(i, k) = -foot_local(i, k);
                continue;
            }
            if (test_normal_direction(i)) {
                log << "\n" << i << "   test_normal_direction";
                for (int k = 1; k <= dim; ++k)
                    foot_local(i, k) =
                        local_points(i, k) + (foot_local(i, k) - local_points(i, k)) / 2;
                continue;
            }
            break;
        }
    }
}

// ---- Design rows ----------------------------------------------------------------------------

namespace {

// The per-point loops below are tiny (2 to 16 trips) and run for every point of every
// iteration; at -O2 the compiler leaves most of them rolled. Unrolling keeps every sum in
// its order, so the results stay the same to the last bit.
#define KELMO_UNROLL _Pragma("GCC unroll 16")

// In-place inverse of a 2 x 2 or 3 x 3 matrix by Gauss-Jordan elimination with complete
// pivoting, as the matrix library's inverse (this runs for every point of every iteration,
// where the library's allocations would dominate). False when a pivot is exactly 0.
template <int order>
bool invert_small(Float m[3][3]) {
    // The elimination works on P, the matrix with its rows and columns in pivot order
    // (P[k][l] = m[row_of[k]][col_of[l]]): the same operations on the same values as
    // indexing m through the two orders, with the pivot always on the diagonal.
    int row_of[3] = {0, 1, 2}, col_of[3] = {0, 1, 2};
    Float P[3][3];
    KELMO_UNROLL
    for (int k = 0; k < order; ++k)
        KELMO_UNROLL
        for (int l = 0; l < order; ++l) P[k][l] = m[k][l];
    KELMO_UNROLL
    for (int f = 0; f < order; ++f) {
        Float pivot = 0;
        int pk = f, pm = f;
        KELMO_UNROLL
        for (int k = f; k < order; ++k)
            KELMO_UNROLL
            for (int l = f; l < order; ++l) {
                // Selected without a branch: which element wins is different at every
                // point, and mispredicted jumps cost more than the whole comparison.
                const Float e = P[k][l];
                const bool larger = std::fabs(pivot) < std::fabs(e);
                pivot = larger ? e : pivot;
                pk = larger ? k : pk;
                pm = larger ? l : pm;
            }
        if (pivot == 0) return false;
        if (pk != f) {
            std::swap(row_of[f], row_of[pk]);
            KELMO_UNROLL
            for (int l = 0; l < order; ++l) std::swap(P[f][l], P[pk][l]);
        }
        if (pm != f) {
            std::swap(col_of[f], col_of[pm]);
            KELMO_UNROLL
            for (int k = 0; k < order; ++k) std::swap(P[k][f], P[k][pm]);
        }
        P[f][f] = 1;
        const Float inv = 1 / pivot;
        KELMO_UNROLL
        for (int l = 0; l < order; ++l) P[f][l] *= inv;
        KELMO_UNROLL
        for (int g = 0; g < order; ++g) {
            if (g == f) continue;
            const Float h = P[g][f];
            P[g][f] = 0;
            KELMO_UNROLL
            for (int l = 0; l < order; ++l) P[g][l] -= h * P[f][l];
        }
    }
    // The inverse's element (i, j) stands at row row_of[position of column i], column
    // col_of[position of row j]: element (col_of[f], row_of[g]) is P[f][g].
    KELMO_UNROLL
    for (int f = 0; f < order; ++f)
        KELMO_UNROLL
        for (int g = 0; g < order; ++g) m[col_of[f]][row_of[g]] = P[f][g];
    return true;
}

// What the rows of every point share within one iteration (read only while they are built).
struct design_data {
    int n = 0, a = 0, c = 0, u = 0;
    int shift_col = 0;  // columns shift_col+1 .. shift_col+dim
    int angle_col = 0;  // columns angle_col+1 .. angle_col+c
    Float rot[3][3] = {}, dRm[3][3][3] = {}, shift[3] = {};
    const Float* pts = nullptr;
    const Float* local = nullptr;
    const Float* foot = nullptr;
    Float* rows = nullptr;
};

// What the rows of one point need for themselves; one per thread.
//
// Thread safety: matrices and vectors share storage under a plain reference count, so no
// handle may be copied, assigned or destroyed on two threads at once. The worker threads
// of design_rows touch no matrix of the figure: they read plain arrays (design_data's
// copies and raw pointers, the gathered outputs of linearize) and write disjoint rows of A
// through a raw pointer. The only handles they use are this struct's: each is made with
// storage of its own (never a copy of another handle), belongs to exactly one thread from
// its construction on, and the handles it shares storage with (the SVD's copy of a local
// matrix) are made on that thread too. The main thread reads them again only after join.
struct design_scratch {
    explicit design_scratch(const Mat& work3, int conditions, int dim)
        : w3(work3.begin(), work3.end()),
          column(static_cast<linalg::Index>(conditions)),
          solution(static_cast<linalg::Index>(dim)) {}
    std::vector<Float> w3;  // work3: dim x u; the angle columns are the current point's
    linalg::SVD svd;
    Vec column, solution;
    // The blocks of point n, which the family's matrices keep.
    bool has_last = false;
    Float G[4][3], Cdx[4][3], W5[4][max_parameters], J[3][max_parameters];
};

// The rows of point k (1-based) of A from linearize's outputs g (gradient), H (work1) and
// W2 (work2), with the dimension fixed at compile time so that the many small loops per
// point unroll; U is the number of parameters when it is fixed as well (the common
// figures), 0 when it is only known at run time.
template <int dim, int U>
void point_rows(const design_data& d, design_scratch& sc, int k, const Float* gp,
                const Float* H, const Float* W2) {
    const int a = d.a;
    const int u = U > 0 ? U : d.u;
    const int shift_col = d.shift_col, angle_col = d.angle_col;
    constexpr int conditions = dim == 3 ? 4 : 2;
    Float* w3 = sc.w3.data();
    Float B[4][3], G[4][3], Cdx[4][3], W5[4][max_parameters], O[4][max_parameters],
        J[3][max_parameters];
    Float g[3], p[3], x[3];
    KELMO_UNROLL
    for (int j = 0; j < dim; ++j) {
        g[j] = gp[j];
        p[j] = d.local[(k - 1) * dim + j];
        x[j] = d.foot[(k - 1) * dim + j];
    }

    // B: derivatives of the parallel conditions by the gradient; G: by the foot point
    // through p - x (first row: dF/dx = g).
    if constexpr (dim == 3) {
        const Float b[4][3] = {{0, 0, 0},
                               {p[1] - x[1], x[0] - p[0], 0},
                               {x[2] - p[2], 0, p[0] - x[0]},
                               {0, p[2] - x[2], x[1] - p[1]}};
        const Float gm[4][3] = {
            {g[0], g[1], g[2]}, {g[1], -g[0], 0}, {-g[2], 0, g[0]}, {0, g[2], -g[1]}};
        KELMO_UNROLL
        for (int r = 0; r < 4; ++r)
            KELMO_UNROLL
            for (int s = 0; s < 3; ++s) {
                B[r][s] = b[r][s];
                G[r][s] = gm[r][s];
            }
    } else {
        B[0][0] = 0;
        B[0][1] = 0;
        B[1][0] = p[1] - x[1];
        B[1][1] = x[0] - p[0];
        G[0][0] = g[0];
        G[0][1] = g[1];
        G[1][0] = g[1];
        G[1][1] = -g[0];
    }

    // condition_dx = B H + G.
    KELMO_UNROLL
    for (int r = 0; r < conditions; ++r)
        KELMO_UNROLL
        for (int s = 0; s < dim; ++s) {
            Float sum = G[r][s];
            KELMO_UNROLL
            for (int l = 0; l < dim; ++l) sum += B[r][l] * H[l * dim + s];
            Cdx[r][s] = sum;
        }

    // work5 = [e1 | B] [work2 | 0]: only the shape columns are non-zero.
    KELMO_UNROLL
    for (int r = 0; r < conditions; ++r)
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) {
            Float sum = 0;
            if (j < a) {
                sum = r == 0 ? W2[j] : 0;
                KELMO_UNROLL
                for (int l = 0; l < dim; ++l) sum += B[r][l] * W2[(l + 1) * a + j];
            }
            W5[r][j] = sum;
        }

    // Rotation columns of the local measured point: dR_m (X - shift).
    if (d.c > 0) {
        Float dp[3];
        KELMO_UNROLL
        for (int j = 0; j < dim; ++j) dp[j] = d.pts[(k - 1) * dim + j] - d.shift[j];
        for (int m = 0; m < d.c; ++m)
            KELMO_UNROLL
            for (int r = 0; r < dim; ++r) {
                Float sum = 0;
                KELMO_UNROLL
                for (int l = 0; l < dim; ++l) sum += d.dRm[m][r][l] * dp[l];
                w3[r * u + angle_col + m] = sum;
            }
    }

    // O = -(condition_dp work3 + work5), condition_dp = -G with its first row 0.
    KELMO_UNROLL
    for (int r = 0; r < conditions; ++r)
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) {
            Float sum = W5[r][j];
            if (r > 0)
                KELMO_UNROLL
                for (int l = 0; l < dim; ++l) sum -= G[r][l] * w3[l * u + j];
            O[r][j] = -sum;
        }

    // J = least-squares solution of condition_dx J = O: through (Cdx^T Cdx)^-1 when that
    // is clearly regular, else by the singular value decomposition. The SVD route also
    // serves small figures, whose normal matrices have tiny determinants although they
    // are well conditioned; no point ever borrows the previous point's derivatives.
    Float M[3][3];
    KELMO_UNROLL
    for (int r = 0; r < dim; ++r)
        KELMO_UNROLL
        for (int s = 0; s < dim; ++s) {
            Float sum = 0;
            KELMO_UNROLL
            for (int l = 0; l < conditions; ++l) sum += Cdx[l][r] * Cdx[l][s];
            M[r][s] = sum;
        }
    bool use_svd = !(std::fabs(small_determinant(M, dim)) >= determinant_limit);
    if (!use_svd) use_svd = !invert_small<dim>(M);
    if (use_svd) {
        try {
            Mat cdx(static_cast<linalg::Index>(conditions), static_cast<linalg::Index>(dim));
            for (int r = 0; r < conditions; ++r)
                for (int s = 0; s < dim; ++s) cdx(r + 1, s + 1) = Cdx[r][s];
            sc.svd.reset(cdx);
            sc.svd.decompose();
            for (int j = 0; j < u; ++j) {
                for (int r = 0; r < conditions; ++r) sc.column(r + 1) = O[r][j];
                sc.svd.solve(sc.column, sc.solution);
                for (int r = 0; r < dim; ++r) J[r][j] = sc.solution(r + 1);
            }
        } catch (const linalg::Exception::matvec& e) {
            throw ke_exception_gmv("kelmo_implicit_base::outer_iteration()", "Inversion",
                                   e.code, e.description);
        }
    } else {
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) {
            Float ct_o[3];
            KELMO_UNROLL
            for (int r = 0; r < dim; ++r) {
                Float sum = 0;
                KELMO_UNROLL
                for (int l = 0; l < conditions; ++l) sum += Cdx[l][r] * O[l][j];
                ct_o[r] = sum;
            }
            KELMO_UNROLL
            for (int r = 0; r < dim; ++r) {
                Float sum = 0;
                KELMO_UNROLL
                for (int l = 0; l < dim; ++l) sum += M[r][l] * ct_o[l];
                J[r][j] = sum;
            }
        }
    }

    // Rows of A: derivatives of R^T x + shift, i.e. R^T work4 plus the shift columns
    // and, for the angles, dR_m^T x.
    Float* row = d.rows + static_cast<std::size_t>(k - 1) * dim * u;
    KELMO_UNROLL
    for (int r = 0; r < dim; ++r) {
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) {
            Float sum = 0;
            KELMO_UNROLL
            for (int l = 0; l < dim; ++l) sum += d.rot[l][r] * J[l][j];
            row[r * u + j] = sum;
        }
        row[r * u + shift_col + r] += 1;
        for (int m = 0; m < d.c; ++m) {
            Float sum = 0;
            KELMO_UNROLL
            for (int l = 0; l < dim; ++l) sum += d.dRm[m][l][r] * x[l];
            row[r * u + angle_col + m] += sum;
        }
    }

    if (k == d.n) {
        sc.has_last = true;
        for (int r = 0; r < conditions; ++r) {
            for (int col = 0; col < dim; ++col) {
                sc.G[r][col] = G[r][col];
                sc.Cdx[r][col] = Cdx[r][col];
            }
            for (int j = 0; j < u; ++j) sc.W5[r][j] = W5[r][j];
        }
        for (int r = 0; r < dim; ++r)
            for (int j = 0; j < u; ++j) sc.J[r][j] = J[r][j];
    }
}

// Below this many points the rows are built on the calling thread alone.
constexpr int parallel_minimum = 20000;
// Points whose linearize outputs are gathered before the threads build their rows.
constexpr int block_points = 65536;

// The rows of all points. linearize works on the figure's own members, so it runs for one
// point after the other on this thread; with many points its outputs are gathered for a
// block, whose rows the threads then build side by side (each point's arithmetic is the
// same, so the rows are the same to the last bit).
template <int dim, int U>
void design_rows(kelmo_implicit_base& f) {
    design_data d;
    d.n = f.n;
    d.a = f.a;
    d.c = f.c;
    d.u = U > 0 ? U : f.u;
    d.shift_col = f.a;
    d.angle_col = f.a + dim;
    const int n = d.n, a = d.a, c = d.c, u = d.u;
    Mat& R = f.R;
    Mat& work3 = f.work3;
    constexpr int conditions = dim == 3 ? 4 : 2;
    const Mat* dR_space[3] = {&f.dR_domega, &f.dR_dfi, &f.dR_dkappa};

    // The local measured point R (X - shift) depends on the shift through -R.
    for (int k = 1; k <= dim; ++k)
        for (int j = 1; j <= dim; ++j) work3(k, d.shift_col + j) = -R(k, j);

    // Small fixed matrices of this iteration, read directly.
    for (int r = 0; r < dim; ++r) {
        d.shift[r] = std::as_const(f.shift)(r + 1);
        for (int s = 0; s < dim; ++s) {
            d.rot[r][s] = std::as_const(R)(r + 1, s + 1);
            for (int m = 0; m < c; ++m) {
                const Mat& dR = dim == 3 ? *dR_space[m] : std::as_const(f.dR2);
                d.dRm[m][r][s] = dR(r + 1, s + 1);
            }
        }
    }
    d.pts = f.points.begin();
    d.local = f.local_points.begin();
    d.foot = f.foot_local.begin();
    d.rows = f.A.wbegin();

    const int threads = n >= parallel_minimum ? std::max(1, kelmo_threads()) : 1;
    std::vector<design_scratch> scratch;
    scratch.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) scratch.emplace_back(std::as_const(work3), conditions, dim);

    if (threads == 1) {
        design_scratch& s = scratch[0];
        for (int k = 1; k <= n; ++k) {
            f.linearize(k);
            point_rows<dim, U>(d, s, k, std::as_const(f.gradient).begin(),
                               std::as_const(f.work1).begin(), std::as_const(f.work2).begin());
        }
    } else {
        // Per point: gradient (dim), work1 (dim x dim), work2 ((dim+1) x a).
        const std::size_t h_at = dim, w2_at = dim + dim * dim;
        const std::size_t stride = w2_at + static_cast<std::size_t>((dim + 1) * a);
        // Every element is written before it is read: no zeroing needed.
        const std::unique_ptr<Float[]> gathered(
            new Float[stride * static_cast<std::size_t>(std::min(n, block_points))]);
        for (int first = 1; first <= n; first += block_points) {
            const int last = std::min(n, first + block_points - 1);
            for (int k = first; k <= last; ++k) {
                f.linearize(k);
                Float* out = gathered.get() + stride * static_cast<std::size_t>(k - first);
                const Float* g = std::as_const(f.gradient).begin();
                const Float* H = std::as_const(f.work1).begin();
                const Float* W2 = std::as_const(f.work2).begin();
                std::copy(g, g + dim, out);
                std::copy(H, H + dim * dim, out + h_at);
                std::copy(W2, W2 + (dim + 1) * a, out + w2_at);
            }
            // Thread t builds the rows of its share of the block; a failure is kept with
            // its point, and the first point's failure is the one passed on.
            const int count = last - first + 1;
            std::vector<std::exception_ptr> failure(static_cast<std::size_t>(threads));
            auto work = [&](int t) {
                const int from = first + static_cast<int>(static_cast<long long>(count) * t / threads);
                const int to = first + static_cast<int>(static_cast<long long>(count) * (t + 1) / threads);
                try {
                    for (int k = from; k < to; ++k) {
                        const Float* in = gathered.get() + stride * static_cast<std::size_t>(k - first);
                        point_rows<dim, U>(d, scratch[static_cast<std::size_t>(t)], k, in, in + h_at,
                                           in + w2_at);
                    }
                } catch (...) {
                    failure[static_cast<std::size_t>(t)] = std::current_exception();
                }
            };
            // scratch[t] is thread t's alone (see design_scratch); the vector was reserved
            // up front, so no element moves while the threads run.
            std::vector<std::thread> helpers;
            for (int t = 1; t < threads; ++t) helpers.emplace_back(work, t);
            work(0);
            for (std::thread& helper : helpers) helper.join();
            for (const std::exception_ptr& e : failure)
                if (e) std::rethrow_exception(e);
        }
    }

    for (const design_scratch& s : scratch) {
        if (!s.has_last) continue;
        // The family's matrices keep the last point's blocks, work3 its angle columns.
        for (int r = 0; r < conditions; ++r) {
            for (int col = 0; col < dim; ++col) {
                f.condition_dx(r + 1, col + 1) = s.Cdx[r][col];
                f.condition_dp(r + 1, col + 1) = r == 0 ? 0 : -s.G[r][col];
            }
            for (int j = 0; j < u; ++j) f.work5(r + 1, j + 1) = s.W5[r][j];
        }
        for (int r = 0; r < dim; ++r)
            for (int j = 0; j < u; ++j) f.work4(r + 1, j + 1) = s.J[r][j];
        if (c > 0) {
            Float* w3 = work3.wbegin();
            for (int r = 0; r < dim; ++r)
                for (int m = 0; m < c; ++m)
                    w3[r * u + d.angle_col + m] = s.w3[static_cast<std::size_t>(r * u + d.angle_col + m)];
        }
    }
}

#undef KELMO_UNROLL

// The parameter counts of the implicit figures get their own unrolled copy.
template <int dim>
void design_rows_for(kelmo_implicit_base& f) {
    switch (f.u) {
        case 3: return design_rows<dim, 3>(f);
        case 4: return design_rows<dim, 4>(f);
        case 5: return design_rows<dim, 5>(f);
        case 6: return design_rows<dim, 6>(f);
        case 7: return design_rows<dim, 7>(f);
        case 8: return design_rows<dim, 8>(f);
        default: return design_rows<dim, 0>(f);
    }
}

}  // namespace

void kelmo_implicit_base::outer_iteration() {
    if (dim == 3)
        design_rows_for<3>(*this);
    else
        design_rows_for<2>(*this);
}
