#include "convergence.h"

#include <algorithm>
#include <cmath>

#include "solver_limits.h"

namespace convergence {

namespace {

Float norm_of(const linalg::Vec& v) {
    Float sum = 0;
    for (linalg::Index k = 1; k <= v.dim(); ++k) sum += v(k) * v(k);
    return std::sqrt(sum);
}

// A fit of more iterations than these whose least sum has not fallen by this share of it over
// the last `progress_window` of them has stalled: a fit that has a figure to reach reaches it
// in fewer, at a pace far beyond that share.
constexpr int patient_iterations = 10;
constexpr int progress_window = 5;
constexpr Float progress_share = 1e-3;
constexpr Float correction_shrink = 0.5;

}  // namespace

bool correction_converged(const linalg::Vec& dx, const linalg::Vec& correction, const linalg::Mat& Cxx,
                          bool deviations_unknown, Float floor) {
    // Written so that a NaN counts as not converged.
    if (!(norm_of(dx) <= solver_limits::correction_limit)) return false;
    if (!(norm_of(correction) <= solver_limits::correction_limit)) return false;
    for (linalg::Index k = 1; k <= correction.dim(); ++k) {
        const Float deviation = deviations_unknown ? 0 : std::sqrt(std::max(Cxx(k, k), Float(0)));
        if (!(std::fabs(correction(k)) <= std::max(deviation, floor))) return false;
    }
    return true;
}

bool lowers_sum(Float reduction, Float sum, Float rounding) {
    return reduction > solver_limits::sum_rounding_share * sum + rounding;
}

bool ran_away(Float size, const point_facts& points) {
    return points.extent > 0 && !(size <= solver_limits::sense_limit * points.extent);
}

void progress_watch::restart() {
    least.clear();
    corrections.clear();
}

bool progress_watch::stalled(int iteration, Float sum, const linalg::Vec& correction) {
    // least[k]: the least sum met up to iteration k + 1; corrections[k] the length of its
    // correction.
    const Float before = least.empty() ? sum : least.back();
    least.push_back(std::isfinite(sum) && !(sum >= before) ? sum : before);
    corrections.push_back(norm_of(correction));
    if (iteration <= patient_iterations) return false;
    const std::size_t then = static_cast<std::size_t>(iteration - 1 - progress_window);
    // A fit near its optimum whose correction still has to fall below the limit shrinks it
    // step by step: that is progress too.
    const bool sum_falls = least.back() < least[then] - progress_share * least[then];
    const bool correction_shrinks = corrections.back() < correction_shrink * corrections[then];
    return !sum_falls && !correction_shrinks;
}

}  // namespace convergence
