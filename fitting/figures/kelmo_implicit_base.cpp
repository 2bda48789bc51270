#include "kelmo_implicit_base.h"

#include <cmath>

#include "point_spread.h"

namespace {

constexpr int max_trials = 5;            // the fifth trial of one point throws
// The 41st Newton step of a foot point gives up: searches of ordinary jobs end within 20 steps,
// and one that has not ended by 40 cycles or crawls (on points that are not of the figure).
constexpr int max_newton_steps = 40;
constexpr Float foot_point_limit = 1e-5;

// Sizes a matrix and zeroes it.
void zeroed(Mat& M, int rows, int cols) {
    M.reset(static_cast<linalg::Index>(rows), static_cast<linalg::Index>(cols));
    M.set_zero();
}

}  // namespace

kelmo_implicit_base::kelmo_implicit_base(const Mat& points, const Vec& constants, const Vec& approx, int a,
                                         int dim, int c)
    : kelmo_base(points, constants, approx, a, dim, c) {
    fits_about_centroid = true;
}

kelmo_implicit_base::kelmo_implicit_base(const Mat& points, const BandMat& covariance, const Vec& constants,
                                         const Vec& approx, int a, int dim, int c)
    : kelmo_base(points, covariance, constants, approx, a, dim, c) {
    fits_about_centroid = true;
}

void kelmo_implicit_base::resize_work_matrices() {
    if (u > max_implicit_parameters)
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

bool kelmo_implicit_base::exact_foot_point(int) { return false; }

void kelmo_implicit_base::reference_point_of_points(Float* point) const { centroid_of(points, point); }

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
            // A figure whose foot point has a search that cannot fail takes over only where the
            // general one gives up: the foot points the general search finds stay its own.
            if (trials == max_trials && exact_foot_point(i)) break;
            if (trials == max_trials)
                throw ke_exception("kelmo_implicit_base::inner_iteration_no_cfs",
                                   "The nearest point couldn't be found, the maximum number of "
                                   "trial was exceeded");
            if (!started_at_point) found = foot_point_search(i);
            started_at_point = false;
            // A search that gave up left the measured point as its foot point: that is no
            // foot point (it would pass both tests with a zero misclosure). A figure whose
            // search cannot fail takes over at once (trying again costs another forty
            // steps, mostly in vain); others try again.
            if (!found && exact_foot_point(i)) break;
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
