/*
 * Maps each ending to the phrase the log prints; `error`, and any value outside the listed
 * endings, falls back to the failure's own detail.
 */
#include "fit_summary.h"

std::string fit_summary::text() const {
    switch (end) {
        case ending::converged: return "converged";
        case ending::settled: return "converged (no shorter step lowers the sum)";
        case ending::iteration_limit: return "did not converge";
        case ending::stalled: return "did not converge (the sum stopped falling)";
        case ending::not_finite: return "did not converge (a value isn't a finite number)";
        case ending::error: return detail;
        case ending::beyond_sense: return "ran away from the points";
    }
    return detail;
}
