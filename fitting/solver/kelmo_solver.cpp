// The solver: orthogonal-distance least squares by a damped Gauss-Newton iteration.
//
// solve() refuses a problem without a fit, reduces the coordinates to the points' centroid,
// lets the start policy (start_policy.cpp) try the figure's starts, and moves the kept fit
// back to the job's coordinates. One fit from one start (iterate) repeats:
//   - the foot point of every measured point on the current figure, in its local frame;
//   - the design matrix A of the foot points' derivatives by the parameters (the family);
//   - adjustment(): the misclosures w = measured points - foot points, the step control's
//     verdict on the step that led here, the weighted normal equations
//         (A^T P A) dx = A^T P w
//     with the constraint rows weighted or held exactly (step_solution.h), the step
//     x + 0.9 dx, and the standard errors;
// until the correction is short (solver_limits.h) or the iteration limit is reached. The end
// is one fit_summary with its reason.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "convergence.h"
#include "coordinate_reduction.h"
#include "finite_values.h"
#include "kelmo_base.h"
#include "kelmo_weights.h"
#include "normal_equations.h"
#include "point_spread.h"
#include "solver_limits.h"
#include "start_policy.h"
#include "step_solution.h"

namespace {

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
    spread_facts = facts_of(points);
    start_policy(*this, reduction.centroid()).fit();
    reduction.to_job_coordinates();
    finish();
    clock_end = kelmo_elapsed_ms();
    solved = true;
}

fit_summary kelmo_base::iterate() {
    write_table_header();
    prepare_iteration();
    // Rounding of a sum near 0 (points on the figure) scales with the points' own spread.
    steps.restart(1e-24 * spread_facts.squares);
    correction_floor = solver_limits::correction_share_of_spread * spread_facts.spread;
    last_step = step_outcome::taken;
    deviations_unknown = false;
    step_not_finite = false;
    iterations = 0;
    convergence::progress_watch progress;
    progress.restart();
    do {
        ++iterations;
        iteration_clock_start = kelmo_elapsed_ms();
        solve_in_local_frame();
        outer_iteration();
        adjustment();
        // A NaN never counts as convergence; a shortened step is a retry, never the end; a
        // held one ends at the kept parameters.
        if (step_not_finite) return {fit_summary::ending::not_finite, ""};
        if (last_step == step_outcome::held) return {fit_summary::ending::settled, ""};
        if (last_step == step_outcome::taken && !is_not_converged()) return {fit_summary::ending::converged, ""};
        if (convergence::ran_away(figure_size(), spread_facts)) return {fit_summary::ending::beyond_sense, ""};
        // A crawl over many points is what a job that is not of the figure's kind pays for;
        // over up to a thousand points it costs little, and it may still arrive (a walk down a
        // flat valley, as a shallow cap's radius).
        const Vec& correction = steps.keeps_only_lowering_steps() ? steps.gauss_newton_correction() : dx;
        if (progress.stalled(iterations, sig0cont, correction) && n > solver_limits::crawl_points)
            return {fit_summary::ending::stalled, ""};
    } while (iterations < std::min(solver_limits::max_iterations, iteration_cap));
    return {fit_summary::ending::iteration_limit, ""};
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
    // Rows held exactly take no part in the weighted sums (step_solution.h).
    const Float weight = constraints_exact ? 0 : constraint_weight;
    for (int i = 1; i <= nc; ++i) P(coordinates + i, coordinates + i) = weight;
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
    form_misclosures();
    if (step_retried()) return;
    // Normal equations N = A^T P A and the right-hand side A^T P w. Foot points or
    // derivatives that are not finite make the whole step meaningless: the fit ends here
    // rather than in the pseudo-inverse of a matrix full of NaN.
    Mat N(static_cast<linalg::Index>(u), static_cast<linalg::Index>(u));
    std::vector<Float> atpw(static_cast<std::size_t>(u), 0.0);
    if (!normal_equations(P, A, w, N, atpw)) {
        step_not_finite = true;
        sig0apo = sig0cont = std::numeric_limits<Float>::quiet_NaN();
        iteration_clock_end = kelmo_elapsed_ms();
        write_iteration_line();
        return;
    }
    const weighted_rows rows{A, P, w};
    step_solution step = constraints_exact ? exact_step(N, atpw, A, w, n * dim + 1, nc) : weighted_step(N, atpw, &rows);
    for (int k = 1; k <= u; ++k) dx(k) = step.dx(k);
    deviations_unknown = step.singular && !step.rows_hold_deviations;
    steps.take_correction(N, atpw, dx);
    take_step(step);
    unit_weight_errors();
    iteration_clock_end = kelmo_elapsed_ms();
    write_iteration_line();
    const Float s = covariance_known ? sig0apr : sig0apo;
    Cxx = step.Q * (s * s);
}

// Misclosures w = measured points - foot points (both row-major n x dim: element k of each is
// misclosure k), and x from the parameters they belong to.
void kelmo_base::form_misclosures() {
    const int coordinates = n * dim;
    const Float* pts = points.begin();
    const Float* foot = std::as_const(foot_global).begin();
    Float* wp = w.wbegin();
    for (int k = 0; k < coordinates; ++k) wp[k] = pts[k] - foot[k];
    for (int k = 1; k <= a; ++k) x(k) = shape(k);
    for (int k = 1; k <= dim; ++k) x(a + k) = shift(k);
    for (int k = 1; k <= c; ++k) x(a + dim + k) = angles(k);
}

// For figures whose steps must lower the sum: true when the step that led here raised it; the
// parameters then hold the shorter retry, or the kept ones.
bool kelmo_base::step_retried() {
    if (!steps.keeps_only_lowering_steps()) return false;
    const int coordinates = n * dim;
    Float coordinate_sum = 0;
    const Float sum = weighted_square_sum(P, w, coordinates, coordinate_sum);
    switch (steps.judge(sum, coordinate_sum, x)) {
        case step_control::verdict::kept:
            return false;
        case step_control::verdict::retry: {
            const Vec& from = steps.kept_parameters();
            const Vec& d = steps.retry_step();
            Vec retry(static_cast<linalg::Index>(u));
            for (int k = 1; k <= u; ++k) retry(k) = from(k) + solver_limits::step_factor * d(k);
            for (int k = a + dim + 1; k <= u; ++k) retry(k) = wrap_angle(retry(k));
            take_parameters(retry);
            break;
        }
        case step_control::verdict::held:
        case step_control::verdict::go_back:
            take_parameters(steps.kept_parameters());
            break;
    }
    last_step = step_outcome::shortened;
    const int r = redundancy();
    sig0cont = r < 1 ? std::sqrt(coordinate_sum) : std::sqrt(coordinate_sum / r);
    iteration_clock_end = kelmo_elapsed_ms();
    write_iteration_line();
    return true;
}

// x + 0.9 dx (a parameter that a constraint row fixes alone takes its whole correction),
// angles brought into (-pi, pi]; when the step control holds, the fit ends where it is.
void kelmo_base::take_step(const step_solution& step) {
    step_not_finite = !steps.holding() && !all_finite(dx);
    if (steps.holding()) {
        // No shorter step lowered the sum: the fit ends here, at the kept parameters, and its
        // residuals are those of these parameters.
        dx.set_zero();
        last_step = step_outcome::held;
        return;
    }
    if (step_not_finite) return;
    Vec updated(static_cast<linalg::Index>(u));
    const Float factor = solver_limits::step_factor;
    for (int k = 1; k <= u; ++k)
        updated(k) = x(k) + (step.held[static_cast<std::size_t>(k - 1)] ? dx(k) : factor * dx(k));
    for (int k = a + dim + 1; k <= u; ++k) updated(k) = wrap_angle(updated(k));
    step_not_finite = !all_finite(updated);
    if (!step_not_finite) take_parameters(updated);
    last_step = step_outcome::taken;
}

// Residuals v = w - A dx and the two standard errors of unit weight.
void kelmo_base::unit_weight_errors() {
    const int coordinates = n * dim;
    const int redundancy = this->redundancy();
    Float sum_v = 0, sum_w = 0;
    residuals(P, A, w, dx, v, coordinates, sum_v, sum_w);
    if (P.bandwidth() == 0) {
        // Summed in the residual pass above, in the same order.
        sig0apo = redundancy < 1 ? std::sqrt(sum_v) : std::sqrt(sum_v / redundancy);
        sig0cont = redundancy < 1 ? std::sqrt(sum_w) : std::sqrt(sum_w / redundancy);
    } else {
        sig0apo = unit_weight_error(P, v, coordinates + nc, redundancy);
        sig0cont = unit_weight_error(P, w, coordinates, redundancy);
    }
}

bool kelmo_base::is_not_converged() const {
    // A damped step is short because it is damped: the Gauss-Newton correction tells whether
    // the fit has settled.
    const Vec& correction = steps.keeps_only_lowering_steps() ? steps.gauss_newton_correction() : dx;
    return !convergence::correction_converged(dx, correction, Cxx, deviations_unknown, correction_floor);
}

Float kelmo_base::figure_size() const {
    // Written so that a NaN is the size.
    Float size = 0;
    for (int k = 1; k <= a + dim; ++k)
        if (!(std::fabs(x(k)) <= size)) size = std::fabs(x(k));
    return size;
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
