// One judgement of the fits of a solve: whether a finished start is usable, which of two fits
// is better, whether the fits so far leave doubt, and whether the best fit says more than the
// figure's flat limit.
//
// A finished start is usable when its iteration converged or settled at the least sum it can
// tell, and its figure has not run away from the points: a length or position beyond a
// million times their extent, or residuals larger than the points' own spread (a point at
// their centroid fits them better). A usable fit replaces the kept one only by a lower sum of
// squares: the size of a figure is never a reason to print a worse fit. A further start's fit
// must be lower by more than a small share and the rounding of a sum near 0, so that an
// optimum met again keeps its first report.
//
// After the starts, the kept fit must fit the points better than the plane or line the figure
// becomes as it grows without bound. Where it does not, the optimum lies beyond any sense for
// the points, and the job says that they lie on that plane or line instead of printing a fit
// worse than it.
#pragma once

#include "fit_summary.h"
#include "linalg.h"
#include "point_spread.h"

// What the judgement reads of a finished start; the figure supplies its size.
struct finished_fit {
    fit_summary::ending end = fit_summary::ending::error;
    linalg::Float residual_rms = 0;  // sqrt(sum of the squared coordinate misclosures / n)
    linalg::Float size = 0;          // the largest length or distance of the figure's position
};

enum class fit_standing { usable, failed, ran_away };

fit_standing standing_of(const finished_fit& fit, const point_facts& points);

// A usable fit of sig0apo `candidate` replaces the kept one of sig0apo `kept`.
bool replaces(linalg::Float candidate, bool further, linalg::Float kept, const point_facts& points);

// The kept fit leaves doubt that another start would find a better one: its residuals are not
// small against the points' spread, or they are those of only a few observations beyond the
// unknowns (`redundancy`).
bool leaves_doubt(linalg::Float sig0apo, int redundancy, const point_facts& points);

// A fit of sum of squares `sum` is no better than the flat limit, whose sum is `flat_sum`.
bool no_better_than_flat(linalg::Float sum, linalg::Float flat_sum);

// The `count` points lie nearly on the figure's flat limit (its sum of squares `flat_sum`):
// the figure that fits them is thousands of times their size, which only the further starts
// (the bend of their surface) come near.
bool nearly_flat(linalg::Float flat_sum, int count, const point_facts& points);
