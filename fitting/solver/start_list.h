// What a figure offers the solver to start from: a list of named starts. The figure knows
// nothing of which of them run or which fit is kept (start_policy.h decides).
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
    // A start added for hard shapes, tried only where the principal starts leave doubt. Its fit
    // replaces an earlier start's only when clearly better: one that meets the same optimum
    // again, perhaps in another parametrization (a torus with its normal turned over), must
    // leave a job's result as it was.
    bool further = false;
    // Where a subset's fit from this start is refined on all the points: what the start does
    // again there first, from that fit (a walk whose valley the figure's own steps crawl
    // along). Empty for most starts.
    std::function<void()> again_on_all_points = {};
};

using start_list = std::vector<named_start>;

// A converged fit of a subset's start, offered to the job of all points.
struct fit_candidate {
    linalg::Vec solution;
    linalg::Float sig0apo = 0;
    std::string start_name;
    // It fits the subset better than the figure's flat limit does.
    bool beats_flat = true;
};
