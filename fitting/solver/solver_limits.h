// The limits and tolerances of the solver in one place.
#pragma once

#include "linalg.h"

namespace solver_limits {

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
// Beyond this many points a job's starts are tried on a subset of this size first.
inline constexpr int subset_size = 100;
// Beyond this condition of the normal matrix scaled to unit diagonal the inverse has no
// correct digit left in the smaller variances: the deviations are not reported.
inline constexpr linalg::Float singular_condition = 1e14;

}  // namespace solver_limits
