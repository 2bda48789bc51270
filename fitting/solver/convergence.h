// When a fit from one start ends, in one place.
//
// Converged: the correction is short relative to the figure. It is at most `correction_limit`
// long (metres and radians, the units of a survey) and no parameter's correction exceeds its
// own standard deviation, nor, where the deviations are smaller (points without noise), a
// 1e-8 share of the points' spread: the step leaves a tenth of the correction, so the fit ends
// a tenth of a deviation from its optimum, a sphere of a millimetre as closely as one of
// metres.
//
// Settled: no step lowers the weighted sum by more than its rounding, by the linear model of
// the normal equations: the sum is at its least as far as it can be told, relative to the
// sum, so that a figure of 100 km, whose sum carries the rounding of coordinates far from its
// centre, ends where its sum stops falling. The step control (step_control.h) asks it.
//
// Stalled: beyond 10 iterations, over the last 5 neither has the least sum met fallen by a
// thousandth nor the correction shrunk to half: a walk that makes no progress (a crawl along a
// valley of figures that fit about equally, as a figure on points that are not of its kind)
// ends there instead of at the iteration limit, unfitted as it would end there. The solver
// asks it of fits of more than solver_limits::crawl_points points only.
//
// Ran away: a length or the position of the figure beyond a million times the extent of its
// points (fit_judgement.h judges it the same way at the end): no such walk comes back.
#pragma once

#include <vector>

#include "linalg.h"
#include "point_spread.h"

namespace convergence {

using linalg::Float;

// `dx` the step's correction, `correction` the undamped Gauss-Newton one (the same unless the
// step was damped), `deviations` the parameters' standard deviations (none when unknown),
// `floor` the share of the points' spread below which no correction counts.
bool correction_converged(const linalg::Vec& dx, const linalg::Vec& correction, const linalg::Mat& Cxx,
                          bool deviations_unknown, Float floor);

// A step predicted to lower the sum `sum` by `reduction` lowers it by more than its rounding
// (`rounding`: that of a sum near 0).
bool lowers_sum(Float reduction, Float sum, Float rounding);

// A figure of that size (the largest of its lengths and the distance of its position) has run
// away from points of these facts. Written so that a NaN runs away.
bool ran_away(Float size, const point_facts& points);

// Watches the sum of one fit, iteration by iteration.
class progress_watch {
public:
    void restart();
    // The sum at the parameters of iteration `iteration` and its Gauss-Newton correction: true
    // when the fit has stalled.
    bool stalled(int iteration, Float sum, const linalg::Vec& correction);

private:
    std::vector<Float> least, corrections;
};

}  // namespace convergence
