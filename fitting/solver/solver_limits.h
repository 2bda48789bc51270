// The limits and tolerances of the solver in one place.
#pragma once

#include "linalg.h"

namespace solver_limits {

// ---- One fit from one start ---------------------------------------------------------------
// Iterations of one fit from one start.
inline constexpr int max_iterations = 200;
// The parameters move by this share of the Gauss-Newton correction per iteration.
inline constexpr linalg::Float step_factor = 0.9;
// A fit has converged when its correction is at most this long (in the units of the
// parameters: metres and radians for the figures of a survey) and no parameter's correction
// is longer than its own standard deviation, nor than a 1e-8 share of the points' spread where
// the deviations are smaller (points without noise). The deviations and the spread make the
// test relative to the figure: a sphere of a millimetre ends as close to its optimum, relative
// to its size and its deviations, as one of metres.
inline constexpr linalg::Float correction_limit = 1e-5;
inline constexpr linalg::Float correction_share_of_spread = 1e-8;
// A change of a weighted sum below this share of it is rounding (foot points found by
// iteration carry their own small errors), not a worse or a better step.
inline constexpr linalg::Float sum_rounding_share = 1e-10;
// Beyond this condition of the normal matrix scaled to unit diagonal the inverse has no
// correct digit left in the smaller variances: the deviations are not reported.
inline constexpr linalg::Float singular_condition = 1e14;
// The cofactors found from the rows themselves (step_solution.h) lose only the rows' condition,
// the square root of N's: up to this one they keep three digits, more than a deviation's own
// uncertainty, and the deviations stand.
inline constexpr linalg::Float row_condition_limit = 1e12;

// ---- Judging fits (fit_judgement.h) ---------------------------------------------------------
// A figure whose length or position is beyond this many times the extent of its points has
// run away from them.
inline constexpr linalg::Float sense_limit = 1e6;
// So has one whose residuals' root mean square exceeds this many times the points' spread: a
// point at their centroid fits them better.
inline constexpr linalg::Float residual_share_of_spread = 1.01;
// A further start's fit replaces a kept one when lower in sig0apo by more than this share of
// it and the rounding of a sum near 0 (this share of the points' spread): less is the same
// optimum met again.
inline constexpr linalg::Float same_optimum_share = 1e-6;
inline constexpr linalg::Float rounding_share_of_spread = 1e-9;
// The fits so far leave doubt, and the further starts run, while the kept sig0apo is above
// this share of the points' spread: the fit of a wrong local minimum, or a saddle, leaves
// residuals of the order of the points' extent, the optimum those of the measurement.
inline constexpr linalg::Float doubt_share_of_spread = 1e-2;
// Points whose distances from the figure's flat limit (a plane, a line) have a root mean square
// of at most this share of their spread lie nearly on it: every fit leaves doubt.
inline constexpr linalg::Float flat_share_of_spread = 1e-2;
// With this few observations beyond the unknowns, small residuals tell little: a wrong local
// minimum nearly interpolates the points too, and every fit leaves doubt.
inline constexpr int doubt_redundancy = 3;

// ---- Jobs of many points ----------------------------------------------------------------------
// Beyond this many points a job's starts are tried on a subset of this size first.
inline constexpr int subset_size = 100;
// A fit of more points than these ends when it makes no progress (convergence.h), and its
// refines share the budget below: their crawl would cost more than the answer of a job whose
// points are not of the figure's kind may. Fewer points pay for a long walk (a flat valley's)
// at little cost.
inline constexpr int crawl_points = 1000;
// Subsets drawn, each another one, while the best fit of the last does not lead to a fit of
// all points.
inline constexpr int subset_draws = 3;
// Iterations on all points that the fits of a job of many points may take together beyond the
// first refine, and the refine that fits: the subsets' other fits, other draws. A job that its
// first refine fits never meets it; one whose points are not of the figure's kind answers
// within about ten times a fit's time.
inline constexpr int refine_budget = 30;
// Distinct fits of a subset judged on all points, and refined on all points: the best, the
// next only while no refine has led to a fit better than the flat limit.
inline constexpr int candidates_judged = 4;
inline constexpr int candidates_refined = 2;

}  // namespace solver_limits
