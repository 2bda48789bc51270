// The solver: orthogonal-distance least squares by a damped Gauss-Newton iteration.
//
// Each iteration finds the foot point of every measured point on the current figure (in
// the figure's local frame), lets the family build the design matrix A of the foot points'
// derivatives by the parameters, and solves the weighted normal equations
//     (A^T P A) dx = A^T P w,   w = measured points - foot points,
// where extra rows of A hold conditions among the parameters with the weight 1e7. The
// parameters move by 0.9 dx; the iteration stops when |dx| <= 1e-5.
//
// Gauss-Newton trusts the linearisation. Where the data hardly fix the figure (short noisy
// arcs, whose best circle and a nearly straight one differ by less than the noise) a full
// step can raise the weighted sum of squares, and a run of such steps walks off to a flat
// figure. So for the sphere and the circle (the figures that ask for it, see kelmo_base.h) a
// step is kept only when a sum at its parameters is not above the one it left;
// the sums are those of w of the next iteration, whose foot points are computed anyway.
// Otherwise the parameters go back and the step is made again from the normal equations
// there, damped as Levenberg and Marquardt do (N + lambda diag(N)): shorter, and turned
// towards steepest descent, which a curved valley needs. Kept steps shrink lambda back to 0.
// Two sums count: that of the coordinate rows (the fit itself) and that of all rows. Many
// constraint rows only fix where the parameters sit on an unchanged figure (a shift held
// nearest to the centroid, a unit normal); their weight 1e7 lets a good step raise the whole
// sum. Others hold a parameter at a given value and may start unmet; meeting them can raise
// the coordinate sum. A step that lowers either sum is kept.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "coordinate_reduction.h"
#include "kelmo_base.h"
#include "kelmo_weights.h"

namespace {

constexpr int max_iterations = 200;
constexpr int subset_size = 100;
constexpr Float step_factor = 0.9;
constexpr Float convergence_limit = 1e-5;
// A rise of the weighted sum below this fraction of it is rounding (foot points found by
// iteration carry their own small errors), not a worse step.
constexpr Float sum_rise_tolerance = 1e-10;
// A rise that stays below this fraction when the step is already shorter than the
// convergence limit means the parameters sit at the least sum within rounding.
constexpr Float settled_rise = 1e-6;
// Levenberg-Marquardt damping of a step that raised the sum: its first value, its factor
// per rise (and per kept step back down), and the value below which it is dropped.
constexpr Float damping_start = 1e-2;
constexpr Float damping_factor = 10;
constexpr Float damping_floor = 1e-6;
// Beyond this condition of the normal matrix scaled to unit diagonal the inverse has no
// correct digit left in the smaller variances: the deviations are not reported.
constexpr Float singular_condition = 1e14;

// Resizes a matrix; a new shape starts zeroed, an unchanged one keeps its content.
void resize_matrix(Mat& M, int rows, int cols) {
    if (static_cast<int>(M.rows()) == rows && static_cast<int>(M.cols()) == cols) return;
    M.reset(static_cast<linalg::Index>(rows), static_cast<linalg::Index>(cols));
    M.set_zero();
}

void resize_vector(Vec& V, int length) {
    if (static_cast<int>(V.dim()) == length) return;
    V.reset(static_cast<linalg::Index>(length));
    V.set_zero();
}

bool all_finite(const Vec& V) {
    for (linalg::Index k = 1; k <= V.dim(); ++k)
        if (!std::isfinite(V(k))) return false;
    return true;
}

bool all_finite(const Mat& M) {
    for (linalg::Index r = 1; r <= M.rows(); ++r)
        for (linalg::Index s = 1; s <= M.cols(); ++s)
            if (!std::isfinite(M(r, s))) return false;
    return true;
}

// sqrt(q / r), or sqrt(q) without redundancy, with q = z^T P z for the vector z that equals
// `vec` in its first `used` rows and 0 below them.
Float unit_weight_error(const BandMat& P, const Vec& vec, int used, int redundancy) {
    const int order = static_cast<int>(P.rows());
    Float sum = 0;
    if (P.bandwidth() == 0) {
        const Float* p = P.begin();  // width 0: the diagonal, one element per row
        const Float* z = vec.begin();
        for (int k = 0; k < used; ++k) sum += z[k] * p[k] * z[k];
    } else {
        Vec z(static_cast<linalg::Index>(order));
        for (int k = 1; k <= order; ++k) z(k) = k <= used ? vec(k) : 0.0;
        const Vec Pz = P * z;
        for (int k = 1; k <= order; ++k) sum += z(k) * Pz(k);
    }
    return redundancy < 1 ? std::sqrt(sum) : std::sqrt(sum / redundancy);
}

// w^T P w over all rows: the sum the adjustment minimises, constraint rows included. Its
// coordinate rows alone go to `coordinate_sum`.
Float weighted_square_sum(const BandMat& P, const Vec& w, int coordinates, Float& coordinate_sum) {
    const int order = static_cast<int>(P.rows());
    Float sum = 0;
    if (P.bandwidth() == 0) {
        const Float* p = P.begin();
        const Float* z = w.begin();
        for (int k = 0; k < coordinates; ++k) sum += z[k] * p[k] * z[k];
        coordinate_sum = sum;
        for (int k = coordinates; k < order; ++k) sum += z[k] * p[k] * z[k];
        return sum;
    }
    // Band P: the constraint rows have only their diagonal (setup_weights).
    Vec z(static_cast<linalg::Index>(order));
    for (int k = 1; k <= order; ++k) z(k) = k <= coordinates ? w(k) : 0.0;
    const Vec Pz = P * z;
    for (int k = 1; k <= order; ++k) sum += z(k) * Pz(k);
    coordinate_sum = sum;
    for (int k = coordinates + 1; k <= order; ++k) sum += w(k) * P(k, k) * w(k);
    return sum;
}

// The Levenberg-Marquardt step (N + lambda diag(N)) d = rhs; false when the matrix cannot be
// inverted or d is not finite.
bool damped_step(const Mat& N, const std::vector<Float>& rhs, Float lambda, Vec& d) {
    const int u = static_cast<int>(N.rows());
    Mat M = N;
    M.wbegin();  // storage of its own
    for (int k = 1; k <= u; ++k) M(k, k) = N(k, k) * (1 + lambda);
    Mat Minv;
    try {
        Minv = linalg::inverse(M);
    } catch (const linalg::Exception::matvec&) {
        return false;
    }
    d.reset(static_cast<linalg::Index>(u));
    for (int k = 1; k <= u; ++k) {
        Float sum = 0;
        for (int j = 1; j <= u; ++j) sum += Minv(k, j) * rhs[static_cast<std::size_t>(j - 1)];
        d(k) = sum;
    }
    return all_finite(d);
}

// The seed of the point subset: FNV-1a over the bytes of the coordinates, so that one job
// always draws the same subset.
std::uint32_t seed_of(const Mat& points) {
    std::uint64_t hash = 14695981039346656037ull;
    for (linalg::Index i = 1; i <= points.rows(); ++i)
        for (linalg::Index j = 1; j <= points.cols(); ++j) {
            const Float value = points(i, j);
            unsigned char bytes[sizeof(Float)];
            std::memcpy(bytes, &value, sizeof bytes);
            for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
        }
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// The small loops over the parameters run for every row of A; at -O2 they stay rolled
// unless told. Unrolling keeps every sum in its order, so the results stay the same.
#define KELMO_UNROLL _Pragma("GCC unroll 16")

// Without covariance P is diagonal: N = A^T P A and atpw = A^T P w come from one pass over
// the rows of A (O(rows u^2), nothing of the size of A is built), and the same pass checks
// that A and w are finite. U is the number of parameters when fixed at compile time (0:
// only known at run time). False when some element of A or w is not finite; N and atpw
// are then meaningless.
template <int U>
bool diagonal_normal_equations(const BandMat& P, const Mat& A, const Vec& w, Mat& N,
                               std::vector<Float>& atpw) {
    const int rows = static_cast<int>(A.rows());
    const int u = U > 0 ? U : static_cast<int>(A.cols());
    // With U fixed the sums live in local arrays, which the compiler knows apart from A and
    // keeps in registers; otherwise on the heap.
    constexpr int fixed = U > 0 ? U : 1;
    Float fixed_acc[fixed * fixed] = {}, fixed_atpw[fixed] = {};
    std::vector<Float> heap_acc(U > 0 ? 0 : static_cast<std::size_t>(u) * static_cast<std::size_t>(u), 0.0);
    Float* const accp = U > 0 ? fixed_acc : heap_acc.data();
    Float* const atpwp = U > 0 ? fixed_atpw : atpw.data();
    const Float* p = P.begin();
    const Float* arow = A.begin();
    const Float* wp = w.begin();
    // x - x is 0 for every finite x and NaN otherwise: one probe for the whole pass.
    Float probe = 0;
    // Leading rows of weight 1 (every coordinate without covariance): their terms
    // (1 a_ij) a_ik and (1 a_ik) a_ij are the same double, so while only such rows have
    // been summed, N is symmetric to the last bit and its upper triangle is enough.
    int i = 0;
    for (; i < rows && p[i] == 1; ++i, arow += u) {
        const Float wi = wp[i];
        probe += wi - wi;
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) {
            probe += arow[j] - arow[j];
            const Float paj = 1 * arow[j];
            Float* accrow = accp + static_cast<std::size_t>(j) * static_cast<std::size_t>(u);
            KELMO_UNROLL
            for (int k = j; k < u; ++k) accrow[k] += paj * arow[k];
            atpwp[j] += paj * wi;
        }
    }
    for (int j = 0; j < u; ++j)
        for (int k = 0; k < j; ++k)
            accp[static_cast<std::size_t>(j) * static_cast<std::size_t>(u) + static_cast<std::size_t>(k)] =
                accp[static_cast<std::size_t>(k) * static_cast<std::size_t>(u) + static_cast<std::size_t>(j)];
    // The other rows (constraints, or weights from a covariance) in full.
    for (; i < rows; ++i, arow += u) {
        const Float pi = p[i];
        const Float wi = wp[i];
        probe += wi - wi;
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) {
            probe += arow[j] - arow[j];
            // No test for a zero factor: for finite values a zero term leaves every sum as
            // it is (a sum that starts at +0 is never -0), and sums over values that are not
            // finite are thrown away below. Without the branch the loop stays straight.
            const Float paj = pi * arow[j];
            Float* accrow = accp + static_cast<std::size_t>(j) * static_cast<std::size_t>(u);
            KELMO_UNROLL
            for (int k = 0; k < u; ++k) accrow[k] += paj * arow[k];
            atpwp[j] += paj * wi;
        }
    }
    if (!(probe == 0)) return false;
    for (int j = 1; j <= u; ++j) {
        for (int k = 1; k <= u; ++k)
            N(j, k) = accp[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(u) + static_cast<std::size_t>(k - 1)];
        // The caller's sums start at 0 as these did.
        if (U > 0) atpw[static_cast<std::size_t>(j - 1)] = fixed_atpw[j - 1];
    }
    return true;
}

// v = w - A dx and, for a diagonal P, both sums of the standard errors in the same pass:
// sum_v = v^T P v over all rows, sum_w = w^T P w over the first `coordinates` rows (each
// summed in row order, as unit_weight_error does).
template <int U>
void residuals(const BandMat& P, const Mat& A, const Vec& w, const Vec& dx, Vec& v,
               int coordinates, Float& sum_v, Float& sum_w) {
    const int rows = static_cast<int>(A.rows());
    const int u = U > 0 ? U : static_cast<int>(A.cols());
    const bool diagonal = P.bandwidth() == 0;
    const Float* p = P.begin();
    const Float* arow = A.begin();
    const Float* wp = w.begin();
    const Float* dxp = dx.begin();
    Float* vp = v.wbegin();
    Float sv = 0, sw = 0;
    for (int i = 0; i < rows; ++i, arow += u) {
        Float sum = 0;
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) sum += arow[j] * dxp[j];
        const Float vi = wp[i] - sum;
        vp[i] = vi;
        if (diagonal) {
            sv += vi * p[i] * vi;
            if (i < coordinates) sw += wp[i] * p[i] * wp[i];
        }
    }
    sum_v = sv;
    sum_w = sw;
}

#undef KELMO_UNROLL

// The parameter counts of the figures get their own unrolled copies.
template <template <int> class Kernel, class... Args>
auto by_parameter_count(int u, Args&&... args) {
    switch (u) {
        case 2: return Kernel<2>::run(std::forward<Args>(args)...);
        case 3: return Kernel<3>::run(std::forward<Args>(args)...);
        case 4: return Kernel<4>::run(std::forward<Args>(args)...);
        case 5: return Kernel<5>::run(std::forward<Args>(args)...);
        case 6: return Kernel<6>::run(std::forward<Args>(args)...);
        case 7: return Kernel<7>::run(std::forward<Args>(args)...);
        case 8: return Kernel<8>::run(std::forward<Args>(args)...);
        default: return Kernel<0>::run(std::forward<Args>(args)...);
    }
}

template <int U>
struct diagonal_normal_equations_kernel {
    template <class... Args>
    static bool run(Args&&... args) { return diagonal_normal_equations<U>(std::forward<Args>(args)...); }
};

template <int U>
struct residuals_kernel {
    template <class... Args>
    static void run(Args&&... args) { residuals<U>(std::forward<Args>(args)...); }
};

// N = A^T P A and atpw = A^T P w when A and w are finite (false otherwise). A band P goes
// through the product P A, since (P A)^T w = A^T P w for a symmetric P.
bool normal_equations(const BandMat& P, const Mat& A, const Vec& w, Mat& N,
                      std::vector<Float>& atpw) {
    const int rows = static_cast<int>(A.rows()), u = static_cast<int>(A.cols());
    if (P.bandwidth() == 0)
        return by_parameter_count<diagonal_normal_equations_kernel>(u, P, A, w, N, atpw);
    if (!all_finite(w) || !all_finite(A)) return false;
    const Mat PA = P * A;
    N = linalg::transposed(A) * PA;
    for (int i = 1; i <= rows; ++i) {
        const Float wi = w(i);
        for (int j = 1; j <= u; ++j) atpw[static_cast<std::size_t>(j - 1)] += PA(i, j) * wi;
    }
    return true;
}

// local = R (X - shift) for every point (rows of n x dim arrays), summed as the matrix
// product does: from 0, over the columns in order.
template <int dim>
void to_local(const Float* pts, Float* local, const Float (&rot)[3][3], const Float (&origin)[3],
              int n) {
    for (int i = 0; i < n; ++i, pts += dim, local += dim) {
        Float d[dim];
        for (int j = 0; j < dim; ++j) d[j] = pts[j] - origin[j];
        for (int r = 0; r < dim; ++r) {
            Float sum = 0;
            for (int j = 0; j < dim; ++j) sum += rot[r][j] * d[j];
            local[r] = sum;
        }
    }
}

// global = R^T foot + shift for every point.
template <int dim>
void to_global(const Float* foot, Float* global, const Float (&rot)[3][3],
               const Float (&origin)[3], int n) {
    for (int i = 0; i < n; ++i, foot += dim, global += dim)
        for (int r = 0; r < dim; ++r) {
            Float sum = 0;
            for (int j = 0; j < dim; ++j) sum += rot[j][r] * foot[j];
            global[r] = sum + origin[r];
        }
}

}  // namespace

// The parameters and everything the report and finish() read of one converged attempt.
struct kelmo_attempt_state {
    Vec shape, shift, angles, x, dx, w, v;
    Mat Cxx, A, local_points, foot_local, foot_global;
    Mat R, R_omega, R_fi, R_kappa, R2;
    Float sig0apo = 0;
    std::int32_t iterations = 0;
    bool deviations_unknown = false;
};

namespace {

const char* const no_convergence_text =
    "Bad approximate solution, The solution couldn't be found, the maximum number of "
    "iteration was exceeded";

// A copy with storage of its own: the engine's matrices share storage on copy, and the live
// ones are written through raw pointers.
template <class M>
M own_copy(const M& source) {
    M copy = source;
    copy.wbegin();
    return copy;
}

// The root mean square distance of the points from their centroid.
Float spread_of(const Mat& points) {
    const int n = static_cast<int>(points.rows()), dim = static_cast<int>(points.cols());
    if (n == 0) return 0;
    Float sum = 0;
    for (int j = 1; j <= dim; ++j) {
        Float mean = 0;
        for (int k = 1; k <= n; ++k) mean += points(k, j);
        mean /= n;
        for (int k = 1; k <= n; ++k) sum += (points(k, j) - mean) * (points(k, j) - mean);
    }
    return std::sqrt(sum / n);
}

}  // namespace

kelmo_attempt_state kelmo_base::saved_attempt() const {
    return {own_copy(shape), own_copy(shift), own_copy(angles), own_copy(x), own_copy(dx),
            own_copy(w), own_copy(v), own_copy(Cxx), own_copy(A), own_copy(local_points),
            own_copy(foot_local), own_copy(foot_global), own_copy(R), own_copy(R_omega),
            own_copy(R_fi), own_copy(R_kappa), own_copy(R2), sig0apo, iterations,
            deviations_unknown};
}

void kelmo_base::restore_attempt(const kelmo_attempt_state& best) {
    shape = best.shape, shift = best.shift, angles = best.angles, x = best.x, dx = best.dx;
    w = best.w, v = best.v, Cxx = best.Cxx, A = best.A;
    local_points = best.local_points, foot_local = best.foot_local, foot_global = best.foot_global;
    R = best.R, R_omega = best.R_omega, R_fi = best.R_fi, R_kappa = best.R_kappa, R2 = best.R2;
    sig0apo = best.sig0apo;
    iterations = best.iterations;
    deviations_unknown = best.deviations_unknown;
}

bool kelmo_base::run_attempt() {
    if (approx.dim() != 0) {
        if (static_cast<int>(approx.dim()) != u)
            throw ke_exception("kelmo_base::solve", "The number of approximate values isn't correct");
        take_parameters(approx);
    } else if (n > subset_size &&
               (attempts_made == 1 || !own_starts_beyond_subset || covariance_known)) {
        // 100 distinct points, drawn with a seed taken from the points (as this solve sees
        // them, a fixed function of the job's coordinates): one job, one result.
        std::mt19937 generator(static_cast<std::mt19937::result_type>(seed_of(points)));
        std::vector<int> chosen;
        chosen.reserve(subset_size);
        while (static_cast<int>(chosen.size()) < subset_size) {
            const int pick = static_cast<int>(generator() % static_cast<unsigned>(n)) + 1;
            bool taken = false;
            for (int earlier : chosen) taken = taken || earlier == pick;
            if (!taken) chosen.push_back(pick);
        }
        Mat subset(subset_size, static_cast<linalg::Index>(dim));
        const Mat& pts = points;
        for (int k = 1; k <= subset_size; ++k)
            for (int j = 1; j <= dim; ++j) subset(k, j) = pts(chosen[k - 1], j);
        ApproxSolution_general(subset, constants);
    } else if (covariance_known) {
        ApproxSolution_general(points, constants);
    } else if (start_route > 0) {
        if (!other_start(start_route)) {
            start_missing = true;
            return false;
        }
    } else {
        ApproxSolution();
    }

    write_table_header();
    prepare_iteration();
    start_step_control();
    iterations = 0;
    step_not_finite = false;
    bool converged = false;
    do {
        ++iterations;
        iteration_clock_start = kelmo_elapsed_ms();
        solve_in_local_frame();
        outer_iteration();
        adjustment();
        if (step_not_finite) break;  // a NaN never counts as convergence
        // A shortened step is a retry, never the end; a held one ends at the kept parameters.
        converged = last_step == step_outcome::held ||
                    (last_step == step_outcome::taken && !is_not_converged() &&
                     !(steps_lower_the_sum && !(undamped_correction_norm <= convergence_limit)));
    } while (!converged && iterations < max_iterations);
    return converged;
}

void kelmo_base::solve() {
    if (redundancy() < 0)
        throw ke_exception("kelmo_base::solve", "There is no enough points to create the asked figure");
    check_configuration();
    start_time = std::time(nullptr);
    clock_start = kelmo_elapsed_ms();
    std::ostream& log = kelmo_log();
    log << "\n" << kelmo_separator;
    log.precision(8);
    write_heading(log);
    // Fit about the centroid of the points; the caller's points come back on every exit.
    coordinate_reduction reduction(*this);

    // Only the figure's own starts differ from attempt to attempt; beyond 100 points the
    // first start comes from the subset's fit and, for a figure that asks for it, its own
    // ones follow on all points.
    const bool run_all = keep_best_attempt && approx.dim() == 0 && !covariance_known &&
                         (n <= subset_size || own_starts_beyond_subset);
    const int attempts_allowed =
        run_all && other_starts_allowed ? max_attempts : std::min(max_attempts, established_attempts);
    if (!run_all) {
        for (;;) {
            ++attempts_made;
            bool converged = run_attempt();
            const bool own_start =
                approx.dim() == 0 && n <= subset_size && !covariance_known && other_starts_allowed;
            if (own_start && (!converged || ends_degenerate())) converged = try_other_starts(converged);
            if (converged) {
                attempt_kept = attempts_made;
                reduction.to_job_coordinates();
                finish();
                clock_end = kelmo_elapsed_ms();
                solved = true;
                return;
            }
            if (attempts_made >= attempts_allowed) throw ke_exception("kelmo_base::solve", no_convergence_text);
        }
    }

    // Every start; a failed one is skipped, and all failed end in the last failure.
    kelmo_attempt_state best;
    bool have_best = false;
    std::exception_ptr last_failure;
    // Below this a difference of sig0apo is rounding: a noise-free figure met again.
    const Float same_optimum_floor = 1e-9 * spread_of(points);
    const auto failed = [&](const std::exception_ptr& failure, const std::string& what) {
        last_failure = failure;
        log << "\n\nAttempt " << attempts_made << " " << what;
    };
    while (attempts_made < attempts_allowed) {
        ++attempts_made;
        bool converged = false;
        try {
            converged = run_attempt();
        } catch (const ke_exception& e) {
            failed(std::current_exception(), "failed in " + e.where + ": " + e.description);
            continue;
        } catch (const ke_exception_gmv& e) {
            failed(std::current_exception(), "failed in " + e.where + ": " + e.description);
            continue;
        } catch (const linalg::Exception::matvec& e) {
            failed(std::current_exception(), "failed in the matrix library: " + e.description);
            continue;
        }
        if (!converged) {
            failed(std::make_exception_ptr(ke_exception("kelmo_base::solve", no_convergence_text)),
                   "did not converge");
            continue;
        }
        if (attempts_made == 1 && first_fit_is_final()) {
            attempt_kept = 1;
            reduction.to_job_coordinates();
            finish();
            clock_end = kelmo_elapsed_ms();
            solved = true;
            return;
        }
        log << "\n\nAttempt " << attempts_made << " converged, sig0apo " << sig0apo;
        const bool any_lower = attempts_made <= established_attempts;  // an established start
        const Float margin = any_lower ? 0 : best.sig0apo * same_optimum_share + same_optimum_floor;
        if (have_best && !(sig0apo < best.sig0apo - margin)) continue;
        have_best = true;
        attempt_kept = attempts_made;
        best = saved_attempt();
    }
    if (!have_best) std::rethrow_exception(last_failure);
    restore_attempt(best);
    log << "\n\nKept attempt " << attempt_kept << " of " << attempts_allowed
        << ": the converged attempt with the smallest sig0apo";
    reduction.to_job_coordinates();
    finish();
    clock_end = kelmo_elapsed_ms();
    solved = true;
}

bool kelmo_base::try_other_starts(bool converged) {
    std::ostream& log = kelmo_log();
    kelmo_attempt_state best;
    bool have_best = false;
    const auto keep = [&] {
        have_best = true;
        best = saved_attempt();
    };
    if (converged) keep();
    log << "\n\nThe fit from the figure's own start "
        << (converged ? "ended on a degenerate figure" : "did not converge")
        << ": the fit is made again from other starts";
    for (int k = 1;; ++k) {
        start_route = k;
        start_missing = false;
        bool ok = false;
        try {
            ok = run_attempt();
        } catch (const ke_exception&) {
            ok = false;
        } catch (const ke_exception_gmv&) {
            ok = false;
        } catch (const linalg::Exception::matvec&) {
            ok = false;
        }
        start_route = 0;
        if (start_missing) break;  // no k-th start: the list has ended
        if (!ok) {
            log << "\n\nStart " << k << " did not converge";
            continue;
        }
        log << "\n\nStart " << k << " converged, sig0apo " << sig0apo;
        if (!have_best || sig0apo < best.sig0apo) keep();
    }
    if (!have_best) return false;
    restore_attempt(best);
    log << "\n\nKept the converged fit with the smallest sig0apo " << sig0apo;
    return true;
}

void kelmo_base::prepare_iteration() {
    setup_weights();
    const int rows = n * dim + nc;
    resize_matrix(local_points, n, dim);
    resize_matrix(foot_local, n, dim);
    resize_matrix(foot_global, n, dim);
    resize_vector(w, rows);
    A.reset(static_cast<linalg::Index>(rows), static_cast<linalg::Index>(u));
    A.set_zero();
    resize_matrix(Cxx, u, u);
    resize_matrix(R, dim, dim);
    resize_vector(v, rows);
    work3.reset(static_cast<linalg::Index>(dim), static_cast<linalg::Index>(u));
    work3.set_zero();
    if (dim == 3) {
        for (Mat* M : {&R_omega, &R_fi, &R_kappa, &dR_domega, &dR_dfi, &dR_dkappa})
            resize_matrix(*M, 3, 3);
    } else {
        resize_matrix(R2, 2, 2);
        resize_matrix(dR2, 2, 2);
    }
    resize_work_matrices();
}

void kelmo_base::setup_weights() {
    const int coordinates = n * dim;
    const linalg::Index order = static_cast<linalg::Index>(coordinates + nc);
    if (covariance_known) {
        // The job reader refuses such a block already; a figure built in code may not.
        if (static_cast<int>(covariance.rows()) != coordinates)
            throw ke_exception("kelmo_base::setup_weights",
                               "The dimension of the covariance matrix isn't the number of coordinates");
        const linalg::Index bw = covariance.bandwidth();
        P.reset(order, bw + 1);
        P.set_zero();

        std::ostream& log = kelmo_log();
        log.precision(8);
        // The user's points, not the centroid-reduced copy the fit works on.
        log << "\nMat X: " << in_job_coordinates(points);
        log.precision(20);
        log << "\nMat S: " << covariance;
        log.precision(8);

        const BandMat& cov = covariance;
        Float m = 0;
        for (int i = 1; i <= coordinates; ++i) m += cov(i, i);
        m /= coordinates;
        if (!(m > 0) || !std::isfinite(m))
            throw ke_exception("kelmo_base::setup_weights",
                               "The variances of the covariance matrix must be positive");
        BandMat S;
        S.reset(static_cast<linalg::Index>(coordinates), bw);
        S.set_zero();
        for (int i = 1; i <= coordinates; ++i)
            for (int k = i; k <= coordinates && static_cast<linalg::Index>(k - i) <= bw; ++k)
                S(i, k) = cov(i, k) * (1 / m);
        sig0apr = std::sqrt(m);
        // The job reader refuses such a covariance already; a figure built in code may not.
        if (!band_inverse_weights(S, P))
            throw ke_exception("kelmo_base::setup_weights",
                               not_positive_definite_text(first_unsafe_pivot(S)));
    } else {
        P.reset(order, 0);
        P.set_zero();
        // Width 0: the storage is the diagonal itself.
        Float* diagonal = P.wbegin();
        for (int i = 0; i < coordinates; ++i) diagonal[i] = 1;
    }
    for (int i = 1; i <= nc; ++i) P(coordinates + i, coordinates + i) = constraint_weight;
}

void kelmo_base::solve_in_local_frame() {
    if (dim == 3) {
        rotation_x(c >= 1);
        rotation_y(c >= 2);
        rotation_z(c >= 3);
        if (c >= 1) rotation_x_derivative();
        if (c >= 2) rotation_y_derivative();
        if (c >= 3) rotation_z_derivative();
        R = R_kappa * R_fi * R_omega;
    } else {
        rotation_2d(c >= 1);
        if (c >= 1) rotation_2d_derivative();
        R = R2;
    }

    // Raw row-major access: these two loops touch every point of every iteration.
    Float rot[3][3], origin[3];
    const auto read_frame = [&] {
        for (int r = 0; r < dim; ++r) {
            origin[r] = std::as_const(shift)(static_cast<linalg::Index>(r + 1));
            for (int j = 0; j < dim; ++j)
                rot[r][j] = std::as_const(R)(static_cast<linalg::Index>(r + 1),
                                             static_cast<linalg::Index>(j + 1));
        }
    };
    read_frame();
    if (dim == 3)
        to_local<3>(points.begin(), local_points.wbegin(), rot, origin, n);
    else
        to_local<2>(points.begin(), local_points.wbegin(), rot, origin, n);

    if (!closed_form_allowed || covariance_known)
        inner_iteration_no_cfs();
    else
        inner_iteration_cfs();

    read_frame();  // the frame as it stands after the foot points
    if (dim == 3)
        to_global<3>(std::as_const(foot_local).begin(), foot_global.wbegin(), rot, origin, n);
    else
        to_global<2>(std::as_const(foot_local).begin(), foot_global.wbegin(), rot, origin, n);
}

void kelmo_base::adjustment() {
    std::ostream& log = kelmo_log();
    const int coordinates = n * dim;
    const int rows = coordinates + nc;
    {
        // Points and foot points are row-major n x dim: element k of each is misclosure k.
        const Float* pts = points.begin();
        const Float* foot = std::as_const(foot_global).begin();
        Float* wp = w.wbegin();
        for (int k = 0; k < coordinates; ++k) wp[k] = pts[k] - foot[k];
    }
    for (int k = 1; k <= a; ++k) x(k) = shape(k);
    for (int k = 1; k <= dim; ++k) x(a + k) = shift(k);
    for (int k = 1; k <= c; ++k) x(a + dim + k) = angles(k);

    if (steps_lower_the_sum) {
        Float coordinate_sum = 0;
        const Float sum_now = weighted_square_sum(P, w, coordinates, coordinate_sum);
        if (!hold_parameters && step_rejected(sum_now, coordinate_sum)) {
            last_step = step_outcome::shortened;
            const int r = redundancy();
            sig0cont = r < 1 ? std::sqrt(coordinate_sum) : std::sqrt(coordinate_sum / r);
            iteration_clock_end = kelmo_elapsed_ms();
            write_iteration_line();
            return;
        }
        have_kept_sum = true;
        kept_sum = sum_now;
        kept_coordinate_sum = coordinate_sum;
        kept_x = own_copy(x);
    }

    const Mat& design = A;
    // Normal equations N = A^T P A and the right-hand side A^T P w. Foot points or
    // derivatives that are not finite make the whole step meaningless: the attempt ends here
    // rather than in the pseudo-inverse of a matrix full of NaN.
    Mat N(static_cast<linalg::Index>(u), static_cast<linalg::Index>(u));
    std::vector<Float> atpw(static_cast<std::size_t>(u), 0.0);
    if (!normal_equations(P, design, w, N, atpw)) {
        step_not_finite = true;
        sig0apo = sig0cont = std::numeric_limits<Float>::quiet_NaN();
        iteration_clock_end = kelmo_elapsed_ms();
        write_iteration_line();
        return;
    }
    Mat Qxx;
    try {
        Qxx = linalg::inverse(N);
        for (int k = 1; k <= u; ++k)
            if (Qxx(k, k) < 0)
                throw ke_exception("kelmo_base::adjustment",
                                   "The matrix is nearly singular, pseudoinverse is used instead");
        // An inverse holding NaN or infinity is no better than a negative diagonal.
        if (!all_finite(Qxx))
            throw ke_exception("kelmo_base::adjustment",
                               "The matrix is nearly singular, pseudoinverse is used instead");
    } catch (const linalg::Exception::matvec& e) {
        log << "\nlinalg exception: " << e.code << "  " << e.description << "\n";
        Qxx = linalg::pseudo_inverse(N);
    } catch (const ke_exception& e) {
        log << "\n\nKelmo exception was called from (class::method): " << e.where
            << "\nThe desctription of exception: " << e.description << "\n";
        Qxx = linalg::pseudo_inverse(N);
    }

    for (int k = 1; k <= u; ++k) {
        Float sum = 0;
        for (int j = 1; j <= u; ++j) sum += Qxx(k, j) * atpw[j - 1];
        dx(k) = sum;
    }

    deviations_unknown = !gauge_may_float && normal_matrix_singular(N);

    if (steps_lower_the_sum && !hold_parameters) {
        // The point is kept: damping left from rises before shrinks, and is gone once small.
        if (damping > 0) {
            damping /= damping_factor;
            if (damping < damping_floor) damping = 0;
        }
        kept_N = own_copy(N);
        kept_atpw = atpw;
        // A damped step is short because it is damped: only the full correction tells
        // whether the fit has settled.
        undamped_correction_norm = vec_norm(dx);
        Vec damped;
        if (damping > 0 && damped_step(N, atpw, damping, damped))
            for (int k = 1; k <= u; ++k) dx(k) = damped(k);
    }

    step_not_finite = !hold_parameters && !all_finite(dx);
    if (hold_parameters) {
        // No shorter step lowered the sum: the fit ends here, at the kept parameters, and its
        // residuals are those of these parameters.
        dx.set_zero();
        last_step = step_outcome::held;
    } else if (!step_not_finite) {
        Vec updated(static_cast<linalg::Index>(u));
        const Float factor = step_factor;
        for (int k = 1; k <= u; ++k) updated(k) = x(k) + factor * dx(k);
        for (int k = a + dim + 1; k <= u; ++k) updated(k) = wrap_angle(updated(k));
        step_not_finite = !all_finite(updated);
        if (!step_not_finite) take_parameters(updated);
        last_step = step_outcome::taken;
    }

    // Residuals v = w - A dx and the two standard errors of unit weight.
    const int redundancy = this->redundancy();
    Float sum_v = 0, sum_w = 0;
    by_parameter_count<residuals_kernel>(u, std::as_const(P), design, std::as_const(w),
                                         std::as_const(dx), v, coordinates, sum_v, sum_w);
    if (P.bandwidth() == 0) {
        // Summed in the residual pass above, in the same order.
        sig0apo = redundancy < 1 ? std::sqrt(sum_v) : std::sqrt(sum_v / redundancy);
        sig0cont = redundancy < 1 ? std::sqrt(sum_w) : std::sqrt(sum_w / redundancy);
    } else {
        sig0apo = unit_weight_error(P, v, rows, redundancy);
        sig0cont = unit_weight_error(P, w, coordinates, redundancy);
    }

    iteration_clock_end = kelmo_elapsed_ms();
    write_iteration_line();

    const Float s = covariance_known ? sig0apr : sig0apo;
    Cxx = Qxx * (s * s);
}

void kelmo_base::start_step_control() {
    last_step = step_outcome::taken;
    have_kept_sum = false;
    kept_sum = 0;
    damping = 0;
    hold_parameters = false;
    deviations_unknown = false;
    // Rounding of a sum near 0 (points on the figure) scales with the points' own spread.
    Float spread = 0;
    const Mat& pts = points;
    for (linalg::Index i = 1; i <= pts.rows(); ++i)
        for (linalg::Index j = 1; j <= pts.cols(); ++j) spread += pts(i, j) * pts(i, j);
    sum_tolerance = 1e-24 * spread;
}

bool kelmo_base::step_rejected(Float sum_now, Float coordinate_sum) {
    if (!have_kept_sum) return false;
    // Written so that a sum that is not a number counts as a rise.
    const auto not_above = [&](Float now, Float before) {
        return now <= before + sum_rise_tolerance * before + sum_tolerance;
    };
    if (not_above(coordinate_sum, kept_coordinate_sum) || not_above(sum_now, kept_sum)) return false;
    std::ostream& log = kelmo_log();
    log << "\nThe weighted sum of squares rose from " << kept_coordinate_sum << " to " << coordinate_sum
        << ": ";
    // Damped as Levenberg and Marquardt do: a shorter step turned towards steepest descent.
    damping = damping == 0 ? damping_start : damping * damping_factor;
    Vec retry_step;
    const bool solvable = damped_step(kept_N, kept_atpw, damping, retry_step);
    if (!solvable || step_factor * vec_norm(retry_step) <= convergence_limit) {
        take_parameters(kept_x);
        if (sum_now - kept_sum <= settled_rise * kept_sum + sum_tolerance) {
            // Even the shortest step changes the sum only in its last digits: the sum is at
            // its least here, as far as it can be told.
            hold_parameters = true;
            log << "no shorter step lowers it, the fit ends at the parameters before the step";
        } else {
            // Foot points that do not follow the parameters: no end is made up here, the
            // iteration goes on (to its limit, if it has to).
            damping = 0;
            log << "no shorter step lowers it, the iteration goes on from the parameters before the step";
        }
        return true;
    }
    Vec retry(static_cast<linalg::Index>(u));
    for (int k = 1; k <= u; ++k) retry(k) = kept_x(k) + step_factor * retry_step(k);
    for (int k = a + dim + 1; k <= u; ++k) retry(k) = wrap_angle(retry(k));
    take_parameters(retry);
    log << "the step is tried again with the damping " << damping;
    return true;
}

// N scaled to unit diagonal, Ns = D^-1/2 N D^-1/2, is inverted on its own (the scaling
// takes the weight 1e7 of the constraint rows out of the picture); the matrix counts as
// singular when that fails, gives a diagonal that is not positive, or the 1-norm condition
// of Ns is beyond the limit. A diagonal of N that is not positive is singular outright.
bool kelmo_base::normal_matrix_singular(const Mat& N) const {
    std::vector<Float> scale(static_cast<std::size_t>(u));
    for (int k = 1; k <= u; ++k) {
        if (!(N(k, k) > 0) || !std::isfinite(N(k, k))) return true;
        scale[static_cast<std::size_t>(k - 1)] = std::sqrt(N(k, k));
    }
    Mat Ns(static_cast<linalg::Index>(u), static_cast<linalg::Index>(u));
    for (int j = 1; j <= u; ++j)
        for (int k = 1; k <= u; ++k)
            Ns(j, k) = N(j, k) / (scale[static_cast<std::size_t>(j - 1)] * scale[static_cast<std::size_t>(k - 1)]);
    Mat Qs;
    try {
        Qs = linalg::inverse(Ns);
    } catch (const linalg::Exception::matvec&) {
        return true;
    }
    Float norm_n = 0, norm_q = 0;
    for (int k = 1; k <= u; ++k) {
        if (!(Qs(k, k) > 0)) return true;
        Float column_n = 0, column_q = 0;
        for (int j = 1; j <= u; ++j) {
            column_n += std::fabs(Ns(j, k));
            column_q += std::fabs(Qs(j, k));
        }
        norm_n = std::max(norm_n, column_n);
        norm_q = std::max(norm_q, column_q);
    }
    return !(norm_n * norm_q <= singular_condition);
}

bool kelmo_base::is_not_converged() const {
    Float sum = 0;
    for (int k = 1; k <= u; ++k) sum += dx(k) * dx(k);
    // Written so that a NaN norm counts as not converged.
    return !(std::sqrt(sum) <= convergence_limit);
}

void kelmo_base::write_table_header() {
    std::ostream& log = kelmo_log();
    log << "\n\niter." << " " << "     time[ms]" << " " << "           sig0" << " "
        << "       sig0cont";
    for (int k = 1; k <= u; ++k) log << " " << "    parameter0" << k;
}

void kelmo_base::write_iteration_line() {
    std::ostream& log = kelmo_log();
    log << "\n" << std::setw(3) << iterations << " " << std::setw(15)
        << (iteration_clock_end - iteration_clock_start) << " " << std::setw(15) << sig0apo << " "
        << std::setw(15) << sig0cont;
    for (int k = 1; k <= u; ++k) log << " " << std::setw(15) << x(k);
}
