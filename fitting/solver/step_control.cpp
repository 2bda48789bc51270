#include "step_control.h"

#include <cmath>
#include <ostream>

#include "kelmo_base.h"
#include "solver_limits.h"

namespace {

// A rise of the weighted sum below this fraction of it is rounding (foot points found by
// iteration carry their own small errors), not a worse step.
constexpr Float sum_rise_tolerance = 1e-10;
// A rise that stays below this fraction when the step is already shorter than the
// correction limit means the parameters sit at the least sum within rounding.
constexpr Float settled_rise = 1e-6;
// Levenberg-Marquardt damping of a step that raised the sum: its first value, its factor per
// rise (and per kept step back down), and the value below which it is dropped.
constexpr Float damping_start = 1e-2;
constexpr Float damping_factor = 10;
constexpr Float damping_floor = 1e-6;

// A copy with storage of its own: the engine's matrices share storage on copy, and the live
// ones are written through raw pointers.
template <class M>
M own_copy(const M& source) {
    M copy = source;
    copy.wbegin();
    return copy;
}

Float norm_of(const Vec& v) {
    Float sum = 0;
    for (linalg::Index k = 1; k <= v.dim(); ++k) sum += v(k) * v(k);
    return std::sqrt(sum);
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
    for (int k = 1; k <= u; ++k)
        if (!std::isfinite(d(k))) return false;
    return true;
}

void step_control::restart(Float rounding) {
    have_kept = false;
    hold = false;
    kept_sum = 0;
    kept_coordinate_sum = 0;
    damping = 0;
    sum_tolerance = rounding;
}

step_control::verdict step_control::judge(Float sum, Float coordinate_sum, const Vec& x) {
    if (!lowering) return verdict::kept;
    // Written so that a sum that is not a number counts as a rise.
    const auto not_above = [&](Float now, Float before) {
        return now <= before + sum_rise_tolerance * before + sum_tolerance;
    };
    if (!hold && have_kept && !not_above(coordinate_sum, kept_coordinate_sum) && !not_above(sum, kept_sum)) {
        std::ostream& log = kelmo_log();
        log << "\nThe weighted sum of squares rose from " << kept_coordinate_sum << " to " << coordinate_sum
            << ": ";
        damping = damping == 0 ? damping_start : damping * damping_factor;
        const bool solvable = damped_step(kept_N, kept_rhs, damping, retry);
        if (!solvable || solver_limits::step_factor * norm_of(retry) <= solver_limits::correction_limit) {
            if (sum - kept_sum <= settled_rise * kept_sum + sum_tolerance) {
                // Even the shortest step changes the sum only in its last digits: the sum is at
                // its least here, as far as it can be told.
                hold = true;
                log << "no shorter step lowers it, the fit ends at the parameters before the step";
                return verdict::held;
            }
            // Foot points that do not follow the parameters: no end is made up here, the
            // iteration goes on (to its limit, if it has to).
            damping = 0;
            log << "no shorter step lowers it, the iteration goes on from the parameters before the step";
            return verdict::go_back;
        }
        log << "the step is tried again with the damping " << damping;
        return verdict::retry;
    }
    have_kept = true;
    kept_sum = sum;
    kept_coordinate_sum = coordinate_sum;
    kept_x = own_copy(x);
    return verdict::kept;
}

void step_control::take_correction(const Mat& N, const std::vector<Float>& rhs, Vec& d) {
    undamped = own_copy(d);
    if (!lowering || hold) return;
    // The point is kept: damping left from rises before shrinks, and is gone once small.
    if (damping > 0) {
        damping /= damping_factor;
        if (damping < damping_floor) damping = 0;
    }
    kept_N = own_copy(N);
    kept_rhs = rhs;
    Vec damped;
    if (damping > 0 && damped_step(N, rhs, damping, damped))
        for (linalg::Index k = 1; k <= d.dim(); ++k) d(k) = damped(k);
}
