/*
 * Judges the fits of one solve against the points' facts: standing_of sorts an ending, its
 * residuals and its size into usable, failed or ran away, and the other tests compare a sig0apo or
 * a sum with the kept fit, the spread or the flat limit, each scaled by a share from
 * solver_limits.
 */
#include "fit_judgement.h"

#include <cmath>

#include "convergence.h"
#include "solver_limits.h"

using linalg::Float;

fit_standing standing_of(const finished_fit& fit, const point_facts& points) {
    if (fit.end != fit_summary::ending::converged && fit.end != fit_summary::ending::settled)
        return fit.end == fit_summary::ending::beyond_sense ? fit_standing::ran_away : fit_standing::failed;
    // Points without a positive extent give no scale for residuals or size, so a converged or
    // settled fit counts as usable without those tests.
    if (!(points.extent > 0)) return fit_standing::usable;
    // Written so that a value that is not a number counts as running away.
    if (!(fit.residual_rms <= solver_limits::residual_share_of_spread * points.spread)) return fit_standing::ran_away;
    if (convergence::ran_away(fit.size, points)) return fit_standing::ran_away;
    return fit_standing::usable;
}

bool replaces(Float candidate, bool further, Float kept, const point_facts& points) {
    // A first start has a margin of 0, so any strictly lower value replaces the kept one.
    const Float margin =
        further ? kept * solver_limits::same_optimum_share + solver_limits::rounding_share_of_spread * points.spread : 0;
    return candidate < kept - margin;
}

bool leaves_doubt(Float sig0apo, int redundancy, const point_facts& points) {
    return redundancy <= solver_limits::doubt_redundancy ||
           !(sig0apo <= solver_limits::doubt_share_of_spread * points.spread);
}

bool no_better_than_flat(Float sum, Float flat_sum) { return !(sum < flat_sum); }

bool nearly_flat(Float flat_sum, int count, const point_facts& points) {
    return count > 0 && std::sqrt(flat_sum / count) <= solver_limits::flat_share_of_spread * points.spread;
}
