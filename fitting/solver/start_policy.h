// The start policy: which starts a fit tries and which of their fits it keeps.
//
// A figure offers its starts as a list, each with a name (kelmo_base::starts()); the first
// are its principal starts, the rest further starts added for hard shapes. One routine
// (kelmo_base::fit_from_starts, start_policy.cpp) runs them:
//   - approximate values in the job: they are the one start; when their fit does not
//     converge or runs away from the points, the log says so and the figure's own starts
//     follow;
//   - more than 100 points: the starts are ranked on a subset of 100 points (the subset's fit
//     tries every start), its distinct fits are judged on all points, and only the best is
//     refined on all points, the next only when that one fails; a retry draws another subset;
//   - a covariance: the start is the fit without it;
//   - otherwise every start of the figure runs (a fit that builds another figure's start
//     runs only the principal ones).
// Every fit is kept or not by one rule, replaces_kept() below; a fit that runs far beyond its
// points is never kept. The log says "Start k of m: <name>" for each.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "linalg.h"

struct named_start {
    // Said in the log as "Start k of m: <name>".
    std::string name;
    // Writes shape, shift and angles of the figure; throws ke_exception when it has no start
    // to give (a nested fit without a solution).
    std::function<void()> place;
    // A start added for hard shapes. Its fit replaces an earlier start's only when clearly
    // better: one that meets the same optimum again, perhaps in another parametrization (a
    // torus with its normal turned over), must leave a job's result as it was.
    bool further = false;
};

using start_list = std::vector<named_start>;

// A converged fit of a subset's start, offered to the job of all points.
struct fit_candidate {
    linalg::Vec solution;
    linalg::Float sig0apo = 0;
    bool degenerate = false;
    std::string start_name;
};

// The acceptance rule. A converged fit (sig0apo `candidate`) replaces the kept one (`kept`)
// when its sig0apo is lower; the fit of a further start only when lower by more than a share
// of 1e-6 of the kept sig0apo and than `rounding` (the points' spread times 1e-9: a noise-free
// figure met again). A fit that ends degenerate never replaces one that does not; a kept fit
// that ends degenerate is replaced by any lower one.
bool replaces_kept(linalg::Float candidate, bool candidate_degenerate, bool further, linalg::Float kept,
                   bool kept_degenerate, linalg::Float rounding);
