// The start policy: which of a figure's starts a fit tries, and which of their fits it keeps.
//
// A figure offers its starts as a list (kelmo_base::starts(), start_list.h): its principal
// starts first, then further starts for hard shapes. The policy drives them:
//   - approximate values in the job are the first start; kelmo's own starts follow as further
//     starts (of many points, the subset's best);
//   - more than 100 points: the starts are tried on a subset of 100 points; the subset's
//     distinct fits are judged on all points and the best is refined on all of them, the next
//     only while no refine led to a fit better than the flat limit, then another subset; where
//     the fit still leaves doubt, the figure's walk starts run on all points;
//   - a covariance: the start is the fit without it;
//   - otherwise every principal start runs (a fit that builds another figure's start runs only
//     those).
// Further starts run only while the fits so far leave doubt (doubt_about below): none is
// usable yet, or the best leaves residuals that are not small against the points, fits them
// no better than the flat limit, or the points lie nearly on that limit or on their line, or
// they are few beyond the unknowns. So a job that its
// principal starts fit costs no more than those fits. Every fit is kept or not by the one rule
// of fit_judgement.h: a lower sum. The log says "Start k of m: <name>" for each start.
#pragma once

#include <exception>

#include "kelmo_base.h"

class start_policy {
public:
    // `centroid`: what the solve's coordinates are reduced by (the candidates of a subset's fit
    // are offered in the job's coordinates).
    start_policy(kelmo_base& figure, const Float* centroid);

    // Tries the starts the fit's purpose and data ask for and leaves the figure holding the
    // kept fit. Throws the first failure met when no start leads to a fit, and says so when the
    // points fit the figure's flat limit at least as well as any fit found.
    void fit();

private:
    enum class trial_mode {
        best_of_all,      // the principal starts, the further ones while doubt remains
        first_that_fits,  // in order until one leads to a fit better than the flat limit
    };
    // True when a fit is kept: the figure then holds it.
    bool run(const start_list& list, trial_mode mode);
    // The starts of a job of many points from the subset of the given draw: the subset's best
    // fit judged on every point, then the next. Empty when the subset gives no fit.
    start_list subset_starts(int draw);
    // The starts of walks a figure offers (those with again_on_all_points) other than the kept
    // fit's, on all points: further starts of a job of many points whose fit leaves doubt.
    start_list walks_from_kept();
    // The start of a job with a covariance: its fit without the covariance.
    start_list covariance_start();
    // One start: its values, then the iteration, judged.
    fit_summary fit_from(const named_start& start);
    // The fits so far leave doubt (fit_judgement.h): the kept fit of `sig0apo` and coordinate
    // sum `sum` leaves residuals that are not small against the points, or fits them no better
    // than the figure's flat limit, or the points lie nearly on that limit.
    bool doubt_about(Float sig0apo, Float sum);
    // The figure has a flat limit, and it fits the points at least as well as a fit of
    // coordinate sum `sum`.
    bool flat_fits_as_well(Float sum);
    // The figure has a flat limit, whose sum of squares is then in `flat` (measured once).
    bool measure_flat();
    // The figure's flat limit fits the points at least as well as the kept fit: throws the
    // error that says so.
    void refuse_worse_than_flat();
    // No start led to a fit: the reason.
    [[noreturn]] void fail();
    // The error of a job whose points lie on the figure's flat limit.
    std::string on_flat_limit_text() const;

    kelmo_base& f;
    const Float* centroid;
    std::exception_ptr first_failure;
    bool any_ran_away = false;
    // Iterations the refines on all points may still take (solver_limits::refine_budget), -1
    // for no limit; `spends_budget`: the next start spends them (the first refine does not).
    int iterations_left = -1;
    bool spends_budget = false;
    // The points lie nearly on the flat limit and no fit of a subset beats it there.
    bool subset_on_flat_limit = false;
    // The kept fit, over every list of starts the policy runs, and the weighted sum of squares
    // of its coordinate rows; `kept_is_live`: the figure holds it.
    fit_state kept;
    Float kept_sum = 0;
    bool have_kept = false;
    bool kept_is_live = false;
    Float flat = 0;
    bool flat_measured = false;
    // The same of the points' line.
    bool nearly_straight();
    Float line = 0;
    bool line_measured = false;
};
