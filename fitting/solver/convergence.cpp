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

// A rise of the least sum below this share of it is no progress; after this many iterations
// without progress a fit has stalled.
constexpr Float progress_share = 1e-9;
constexpr int stall_iterations = 20;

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
    least = 0;
    least_at = 0;
    any = false;
}

bool progress_watch::stalled(int iteration, Float sum) {
    if (!std::isfinite(sum)) return false;
    if (!any || sum < least - progress_share * least) {
        least = sum;
        least_at = iteration;
        any = true;
        return false;
    }
    return iteration - least_at >= stall_iterations;
}

}  // namespace convergence
