#include "step_control.h"

#include <cmath>
#include <ostream>

#include "convergence.h"
#include "finite_values.h"
#include "kelmo_base.h"
#include "solver_limits.h"

namespace {

// A rise that stays below this fraction when the step is already shorter than the
// correction limit means the parameters sit at the least sum within rounding.
constexpr Float settled_rise = 1e-6;
// Levenberg-Marquardt damping of a step that raised the sum: its first value, its factor per
// rise (and per kept step back down), and the value below which it is dropped.
constexpr Float damping_start = 1e-2;
constexpr Float damping_factor = 10;
constexpr Float damping_floor = 1e-6;
// A retry whose sum lies less than this share of it below the kept one's comes back level.
constexpr Float level_share = 1e-8;
// The Gauss-Newton step of a rise is first tried again shortened: its first share and the
// factor per further rise.
constexpr Float shortening_start = 0.5;
constexpr Float shortening_factor = 0.25;

// A copy with storage of its own: the engine's matrices share storage on copy, and the live
// ones are written through raw pointers.
template <class M>
M own_copy(const M& source) {
    M copy = source;
    copy.wbegin();
    return copy;
}

bool same_values(const Vec& a, const Vec& b) {
    if (a.dim() != b.dim()) return false;
    for (linalg::Index k = 1; k <= a.dim(); ++k)
        if (!(a(k) == b(k))) return false;
    return true;
}

}  // namespace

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

void step_control::restart(Float rounding) {
    have_kept = false;
    hold = false;
    shortening = 0;
    damping_phase = false;
    retrying = false;
    went_back = false;
    shortened_kept = false;
    kept_sum = 0;
    kept_coordinate_sum = 0;
    damping = 0;
    sum_tolerance = rounding;
}

step_control::verdict step_control::judge(Float sum, Float coordinate_sum, const Vec& x) {
    if (!keeps_only_lowering_steps()) return verdict::kept;
    // Written so that a sum that is not a number counts as a rise.
    const auto not_above = [&](Float now, Float before) {
        return now <= before + solver_limits::sum_rounding_share * before + sum_tolerance;
    };
    if (!hold && have_kept && !not_above(coordinate_sum, kept_coordinate_sum) && !not_above(sum, kept_sum)) {
        std::ostream& log = kelmo_log();
        log << "\nThe weighted sum of squares rose from " << kept_coordinate_sum << " to " << coordinate_sum
            << ": ";
        // First the Gauss-Newton step shortened, which keeps its direction along a valley; when
        // no shortening promises to lower the sum, the step damped, turned towards steepest
        // descent. A step too short to lower the sum by more than its rounding is no step
        // (convergence.h).
        bool promising = false;
        const Float floor = sum_tolerance;
        // A rise right after a shortened or damped step was kept is the same overshoot again
        // (the Gauss-Newton step of a flat valley, many times too long): shortening it anew
        // only crawls, damping turns it, as Levenberg and Marquardt do.
        if (!damping_phase && (shortened_kept || damping > 0)) damping_phase = true;
        if (!damping_phase) {
            shortening = shortening == 0 ? shortening_start : shortening * shortening_factor;
            retry = undamped;
            for (linalg::Index k = 1; k <= retry.dim(); ++k) retry(k) *= shortening;
            promising = convergence::lowers_sum(predicted_reduction(solver_limits::step_factor), kept_sum, floor);
            if (!promising) damping_phase = true;
        }
        if (!promising) {
            damping = damping == 0 ? damping_start : damping * damping_factor;
            promising = damped_step(kept_N, kept_rhs, damping, retry) &&
                        convergence::lowers_sum(predicted_reduction(solver_limits::step_factor), kept_sum, floor);
        }
        if (!promising) {
            retrying = false;  // the next point is the kept one, or none
            if (sum - kept_sum <= settled_rise * kept_sum + sum_tolerance) {
                // Even the shortest step changes the sum only in its last digits: the sum is at
                // its least here, as far as it can be told.
                hold = true;
                log << "no shorter step lowers it, the fit ends at the parameters before the step";
                return verdict::held;
            }
            if (went_back) {
                // The same step from the same parameters again: it would raise the sum again,
                // for ever. The sum is at its least here, as far as the step can tell.
                hold = true;
                log << "the step from these parameters raised it before, the fit ends at the parameters before the step";
                return verdict::held;
            }
            // Foot points found by a search that starts from the last ones may follow the
            // parameters better from there: the step is made once more, undamped.
            damping = 0;
            went_back = true;
            log << "no shorter step lowers it, the iteration goes on from the parameters before the step";
            return verdict::go_back;
        }
        if (damping_phase)
            log << "the step is tried again with the damping " << damping;
        else
            log << "the step is tried again, shortened to " << shortening << " of it";
        retrying = true;
        return verdict::retry;
    }
    // A retry that lowers the sum by less than a hundred-millionth of it has found no lower point
    // that matters: a fit that close to its least sum is a thousandth of a deviation from its
    // optimum. The fit ends at this point (else the next full step rises again, and its retry
    // gains as little, for ever).
    if (retrying && have_kept && !(sum < kept_sum - level_share * kept_sum - sum_tolerance)) {
        hold = true;
        kelmo_log() << "\nThe step tried again came back level with the sum before it: the fit ends here";
    }
    shortened_kept = retrying && !damping_phase;
    retrying = false;
    // Back at the kept parameters themselves is no new point: a step from them that raised the
    // sum is still known.
    if (!(have_kept && same_values(x, kept_x))) went_back = false;
    shortening = 0;
    damping_phase = false;
    have_kept = true;
    kept_sum = sum;
    kept_coordinate_sum = coordinate_sum;
    kept_x = own_copy(x);
    return verdict::kept;
}

Float step_control::predicted_reduction(Float factor) const {
    // |w - A s|^2_P = S - 2 s^T rhs + s^T N s for the step s = factor * retry.
    const int u = static_cast<int>(retry.dim());
    Float linear = 0, quadratic = 0;
    for (int j = 1; j <= u; ++j) {
        const Float sj = factor * retry(j);
        linear += sj * kept_rhs[static_cast<std::size_t>(j - 1)];
        Float row = 0;
        for (int k = 1; k <= u; ++k) row += kept_N(j, k) * factor * retry(k);
        quadratic += sj * row;
    }
    return 2 * linear - quadratic;
}

void step_control::take_correction(const Mat& N, const std::vector<Float>& rhs, Vec& d) {
    undamped = own_copy(d);
    if (hold || !keeps_only_lowering_steps()) return;
    kept_N = own_copy(N);
    kept_rhs = rhs;
    // The point is kept: damping left from rises before shrinks, and is gone once small.
    if (damping > 0) {
        damping /= damping_factor;
        if (damping < damping_floor) damping = 0;
    }
    Vec damped;
    if (damping > 0 && damped_step(N, rhs, damping, damped))
        for (linalg::Index k = 1; k <= d.dim(); ++k) d(k) = damped(k);
}
