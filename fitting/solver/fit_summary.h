// How one fit from one start ended: the one value the solver gives the start policy and the
// log, with its reason.
#pragma once

#include <string>

struct fit_summary {
    enum class ending {
        converged,        // the correction fell below the limit
        settled,          // no shorter step lowers the sum: the least sum as far as it can be told
        iteration_limit,  // the iteration limit was reached
        stalled,          // the sum made no progress for many iterations (convergence.h)
        not_finite,       // a misclosure, correction or parameter that isn't a finite number
        error,            // the start or the iteration failed (the text says why)
        beyond_sense,     // a figure far beyond its points (a run-away iteration)
    };
    ending end = ending::error;
    std::string detail;  // the failure's own text for `error`

    bool usable() const { return end == ending::converged || end == ending::settled; }
    // "converged", "did not converge", "failed in <where>: <text>", ...
    std::string text() const;
};
