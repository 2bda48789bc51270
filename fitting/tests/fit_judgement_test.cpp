// The one judgement of the fits of a solve: usable or not, which of two is better, doubt, and
// the flat limit.
#include "fit_judgement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ending = fit_summary::ending;

// Points of rms spread 1 and extent 2.
point_facts unit_points() {
    // The cases below read their thresholds against spread 1 and extent 2. For example, a size of
    // 1.9e6 stays usable, while 2.1e6, beyond a million times the extent of 2, ran away.
    point_facts p;
    p.spread = 1;
    p.extent = 2;
    return p;
}

}  // namespace

TEST(FitJudgement, AFinishedStartIsUsableWhenItEndedAtItsLeastSumNearItsPoints) {
    struct Case {
        const char* what;
        ending end;
        double residual_rms, size;
        fit_standing standing;
    } cases[] = {
        {"a converged fit near its points", ending::converged, 0.01, 5, fit_standing::usable},
        {"a settled one", ending::settled, 0.01, 5, fit_standing::usable},
        {"a large figure is usable: its size is no reason", ending::converged, 0.01, 1.9e6, fit_standing::usable},
        {"a figure beyond a million times the extent ran away", ending::converged, 0.01, 2.1e6, fit_standing::ran_away},
        {"a size that is not a number ran away", ending::converged, 0.01, std::nan(""), fit_standing::ran_away},
        {"residuals above the spread: the centroid fits better", ending::converged, 1.02, 5, fit_standing::ran_away},
        {"an iteration that stopped at its limit", ending::iteration_limit, 0.01, 5, fit_standing::failed},
        {"an iteration that stalled", ending::stalled, 0.01, 5, fit_standing::failed},
        {"one that ran away on its way", ending::beyond_sense, 0.01, 5, fit_standing::ran_away},
    };
    // Each case sets only the ending, residual rms and size. A stopped or stalled iteration fails
    // even with small residuals, and a residual of 1.02 above spread 1 counts as running away.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        finished_fit fit;
        fit.end = c.end;
        fit.residual_rms = c.residual_rms;
        fit.size = c.size;
        EXPECT_EQ(standing_of(fit, unit_points()), c.standing);
    }
}

TEST(FitJudgement, OnlyALowerSumReplacesTheKeptFit) {
    // sig0apo of the kept fit 1.0; the points' spread 1, so rounding is 1e-9.
    struct Case {
        const char* what;
        double candidate;
        bool further;
        bool replaces;
    } cases[] = {
        {"a principal start's lower fit replaces it", 0.999999999, false, true},
        {"an equal fit does not", 1.0, false, false},
        {"a further start's fit lower by rounding does not (the same optimum met again)", 1 - 1e-9, true, false},
        {"a further start's fit lower by more than 1e-6 of it does", 1 - 2e-6, true, true},
        {"a fit that is not a number replaces nothing", std::nan(""), false, false},
    };
    // A further start's candidate of 1 - 1e-9 lies within rounding of the kept 1.0, so the kept
    // fit stays. A candidate of 1 - 2e-6 drops by more than 1e-6 of it, so it replaces the kept
    // fit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(replaces(c.candidate, c.further, 1.0, unit_points()), c.replaces);
    }
}

TEST(FitJudgement, ResidualsLargeAgainstThePointsOrNoBetterThanFlatLeaveDoubt) {
    // Against spread 1, a residual of 0.009 leaves no doubt, 0.011 does, and so does NaN. Lowering
    // the second argument from 4 to 3 alone also brings doubt.
    EXPECT_FALSE(leaves_doubt(0.009, 4, unit_points()));
    EXPECT_TRUE(leaves_doubt(0.011, 4, unit_points()));
    EXPECT_TRUE(leaves_doubt(std::nan(""), 4, unit_points()));
    EXPECT_TRUE(leaves_doubt(0.009, 3, unit_points()));
    // A sum equal to the flat one, or one that is not a number, counts as no better than flat.
    EXPECT_FALSE(no_better_than_flat(0.999, 1.0));
    EXPECT_TRUE(no_better_than_flat(1.0, 1.0));
    EXPECT_TRUE(no_better_than_flat(std::nan(""), 1.0));
}
