#include "start_policy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "figure_factory.h"
#include "fit_judgement.h"
#include "flat_limit.h"
#include "normal_equations.h"
#include "solver_limits.h"

namespace {

const char* const no_convergence_text =
    "Bad approximate solution, The solution couldn't be found, the maximum number of "
    "iteration was exceeded";
const char* const run_away_text =
    "Bad approximate solution, the fit ran away from the points (a figure far beyond their extent)";

// The seed of a subset: FNV-1a over the bytes of the coordinates and the draw, so that one
// job always draws the same subsets and each retry another one.
std::uint32_t seed_of(const Mat& points, int draw) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&](const unsigned char* bytes, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) hash = (hash ^ bytes[k]) * 1099511628211ull;
    };
    for (linalg::Index i = 1; i <= points.rows(); ++i)
        for (linalg::Index j = 1; j <= points.cols(); ++j) {
            const Float value = points(i, j);
            unsigned char bytes[sizeof(Float)];
            std::memcpy(bytes, &value, sizeof bytes);
            mix(bytes, sizeof bytes);
        }
    // The first draw is the one every job has always made.
    for (int k = 1; k < draw; ++k) {
        const unsigned char byte = static_cast<unsigned char>(k);
        mix(&byte, 1);
    }
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// `size` distinct points drawn with the seed.
Mat drawn_subset(const Mat& points, int size, std::uint32_t seed) {
    const int n = static_cast<int>(points.rows()), dim = static_cast<int>(points.cols());
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seed));
    std::vector<int> chosen;
    chosen.reserve(static_cast<std::size_t>(size));
    while (static_cast<int>(chosen.size()) < size) {
        const int pick = static_cast<int>(generator() % static_cast<unsigned>(n)) + 1;
        bool taken = false;
        for (int earlier : chosen) taken = taken || earlier == pick;
        if (!taken) chosen.push_back(pick);
    }
    Mat subset(static_cast<linalg::Index>(size), static_cast<linalg::Index>(dim));
    for (int k = 1; k <= size; ++k)
        for (int j = 1; j <= dim; ++j) subset(k, j) = points(chosen[static_cast<std::size_t>(k - 1)], j);
    return subset;
}

// Runs `step` and returns the failure of the engine or the matrix library it ended in (null
// when none); anything else, running out of memory among it, passes on to end the job.
template <class Step>
std::exception_ptr failure_of(Step&& step) {
    try {
        step();
    } catch (const ke_exception&) {
        return std::current_exception();
    } catch (const linalg::Exception::matvec&) {
        return std::current_exception();
    }
    return nullptr;
}

// The sum of squared misclosures of the coordinate rows, weighted.
Float coordinate_sum_of(const BandMat& P, const Vec& w, int coordinates) {
    Float sum = 0;
    weighted_square_sum(P, w, coordinates, sum);
    return sum;
}

}  // namespace

std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ke_exception& e) {
        return "failed in " + e.where + ": " + e.description;
    } catch (const linalg::Exception::matvec& e) {
        return "failed in the matrix library: " + e.description;
    }
}

// ---- What the figures offer --------------------------------------------------------------

start_list kelmo_base::starts() {
    return {{"the figure's own start", [this] { ApproxSolution(); }, false}};
}

const char* kelmo_base::flat_limit() const { return nullptr; }

// ---- The policy ---------------------------------------------------------------------------

start_policy::start_policy(kelmo_base& figure, const Float* centroid_) : f(figure), centroid(centroid_) {}

fit_summary start_policy::fit_from(const named_start& start) {
    start.place();
    fit_summary summary = f.iterate();
    if (!summary.usable()) return summary;
    finished_fit fit;
    fit.end = summary.end;
    Float squares = 0;
    const int coordinates = f.n * f.dim;
    for (int k = 1; k <= coordinates; ++k) squares += f.w(k) * f.w(k);
    fit.residual_rms = std::sqrt(squares / f.n);
    fit.size = f.figure_size();
    if (standing_of(fit, f.spread_facts) == fit_standing::ran_away) summary.end = fit_summary::ending::beyond_sense;
    return summary;
}

bool start_policy::run(const start_list& list, trial_mode mode) {
    std::ostream& log = kelmo_log();
    const int m = static_cast<int>(list.size());
    int best_index = 0;
    for (int k = 1; k <= m; ++k) {
        const named_start& start = list[static_cast<std::size_t>(k - 1)];
        if (mode == trial_mode::best_of_all && start.further && have_kept && !doubt_about(kept.sig0apo, kept_sum)) {
            log << "\n\nThe kept fit leaves no doubt: the further starts are not tried";
            break;
        }
        if (iterations_left == 0) {
            log << "\n\nThe iterations on all points are spent: the other starts are not tried";
            break;
        }
        ++f.attempts_made;
        log << "\n\nStart " << k << " of " << m << ": " << start.name;
        f.iteration_cap = iterations_left < 0 ? solver_limits::max_iterations : iterations_left;
        fit_summary summary;
        if (const std::exception_ptr failure = failure_of([&] { summary = fit_from(start); })) {
            summary = {fit_summary::ending::error, failure_text(failure)};
            if (!first_failure) first_failure = failure;
        }
        f.iteration_cap = solver_limits::max_iterations;
        // The first refine of a job of many points is its own; those after it spend the budget.
        if (iterations_left > 0 && spends_budget) iterations_left = std::max(0, iterations_left - f.iterations);
        spends_budget = iterations_left >= 0;
        kept_is_live = false;
        if (!summary.usable()) {
            if (summary.end == fit_summary::ending::beyond_sense) any_ran_away = true;
            if (!first_failure && summary.end != fit_summary::ending::error &&
                summary.end != fit_summary::ending::beyond_sense)
                first_failure = std::make_exception_ptr(ke_exception("kelmo_base::solve", no_convergence_text));
            log << "\n\nStart " << k << " of " << m << " " << summary.text();
            continue;
        }
        log << "\n\nStart " << k << " of " << m << " " << summary.text() << ", sig0apo " << f.sig0apo;
        if (f.purpose == kelmo_base::fit_purpose::subset_of_job) {
            Vec solution = f.x;
            solution.wbegin();  // storage of its own: the live parameters move on
            f.translate_parameters(solution, nullptr, centroid);
            const Float sum = coordinate_sum_of(f.P, f.w, f.n * f.dim);
            f.candidates.push_back({solution, f.sig0apo, start.name, !flat_fits_as_well(sum)});
        }
        if (have_kept && !replaces(f.sig0apo, start.further, kept.sig0apo, f.spread_facts)) continue;
        have_kept = true;
        best_index = k;
        kept_sum = coordinate_sum_of(f.P, f.w, f.n * f.dim);
        f.attempt_kept = f.attempts_made;
        f.kept_start = start.name;
        kept = f.kept();
        kept_is_live = true;
        if (mode == trial_mode::first_that_fits && !flat_fits_as_well(kept_sum)) break;
    }
    if (!have_kept) return false;
    if (!kept_is_live) {
        static_cast<fit_state&>(f) = kept;
        kept_is_live = true;
    }
    if (m > 1 && best_index > 0) log << "\n\nKept start " << best_index << " of " << m << ": " << f.kept_start;
    if (f.purpose == kelmo_base::fit_purpose::subset_of_job) {
        // The kept fit first, then the others by sig0apo.
        auto& c = f.candidates;
        const auto kept = std::find_if(c.begin(), c.end(), [&](const fit_candidate& e) { return e.start_name == f.kept_start; });
        if (kept != c.end()) std::rotate(c.begin(), kept, kept + 1);
        std::stable_sort(c.begin() + 1, c.end(),
                         [](const fit_candidate& p, const fit_candidate& q) { return p.sig0apo < q.sig0apo; });
    }
    return true;
}

void start_policy::fit() {
    std::ostream& log = kelmo_log();
    f.attempts_made = 0;
    f.attempt_kept = 0;
    f.kept_start.clear();
    f.candidates.clear();
    const bool many_points = f.n > solver_limits::subset_size;
    bool fitted = false;
    if (f.approx.get().dim() != 0) {
        if (static_cast<int>(f.approx.get().dim()) != f.u)
            throw ke_exception("kelmo_base::solve", "The number of approximate values isn't correct");
        // The given values are the first start. Values far from the points can lead to a fit of
        // a wrong local minimum: kelmo's own starts follow, as further starts, while that fit
        // leaves doubt, and replace it only when clearly better (of many points, only the
        // subset's best).
        start_list list{{"the approximate values given in the job", [this] { f.take_parameters(f.approx); }, false}};
        start_list own;
        if (many_points) {
            own.push_back({"the fit of a subset of the points", [this] {
                               const start_list best = subset_starts(1);
                               if (best.empty())
                                   throw ke_exception("kelmo_base::solve", "No subset of the points led to a fit");
                               best.front().place();
                           }});
        } else {
            own = f.covariance_known ? covariance_start() : f.starts();
        }
        for (named_start& s : own) {
            s.further = true;
            list.push_back(std::move(s));
        }
        fitted = run(list, trial_mode::best_of_all);
        if (fitted && f.attempt_kept != 1)
            log << "\n\nThe approximate values given in the job did not lead to the fit: kelmo's own starts did";
        if (!fitted) log << "\n\nNeither the approximate values given in the job nor kelmo's own starts led to a fit";
    } else if (many_points) {
        // Starts ranked on a subset, judged on every point, the best refined on all of them;
        // another subset while no fit of all points is better than the flat limit.
        bool any_candidate = false;
        // Up to a thousand points pay for long walks (a flat valley's) at little cost.
        iterations_left = f.n > solver_limits::crawl_points ? solver_limits::refine_budget : -1;
        spends_budget = false;
        for (int draw = 1; draw <= solver_limits::subset_draws && !subset_on_flat_limit && iterations_left != 0; ++draw) {
            const start_list list = subset_starts(draw);
            if (list.empty()) continue;
            any_candidate = true;
            fitted = run(list, trial_mode::first_that_fits) || fitted;
            if (fitted && !flat_fits_as_well(kept_sum)) break;
        }
        iterations_left = -1;
        if (fitted && doubt_about(kept.sig0apo, kept_sum)) run(walks_from_kept(), trial_mode::best_of_all);
        if (!fitted && !any_candidate && !subset_on_flat_limit) {
            log << "\n\nNo subset of the points led to a fit: the figure's own start on all of them";
            const start_list own = f.starts();
            fitted = run({own.front()}, trial_mode::first_that_fits);
        }
    } else if (f.covariance_known) {
        fitted = run(covariance_start(), trial_mode::first_that_fits);
    } else {
        start_list own = f.starts();
        if (f.purpose == kelmo_base::fit_purpose::start_of_another_figure)
            own.erase(std::remove_if(own.begin(), own.end(), [](const named_start& s) { return s.further; }), own.end());
        fitted = run(own, trial_mode::best_of_all);
    }
    if (!fitted) fail();
    refuse_worse_than_flat();
}

void start_policy::fail() {
    // Points nearly on the figure's flat limit have no fit of it that makes sense: that is the
    // reason, whatever each start met on its way.
    if (f.purpose == kelmo_base::fit_purpose::job && measure_flat() && nearly_flat(flat, f.n, f.spread_facts))
        throw ke_exception("kelmo_base::solve", on_flat_limit_text());
    if (first_failure) std::rethrow_exception(first_failure);
    throw ke_exception("kelmo_base::solve", any_ran_away ? run_away_text : no_convergence_text);
}

std::string start_policy::on_flat_limit_text() const {
    const std::string limit = f.flat_limit();
    return "The points lie on a " + limit + " as closely as on any " + f.name + " kelmo can find: its best " +
           f.name + " would run beyond any sense for them";
}

bool start_policy::doubt_about(Float sig0apo, Float sum) {
    return leaves_doubt(sig0apo, f.redundancy(), f.spread_facts) || flat_fits_as_well(sum) ||
           (measure_flat() && nearly_flat(flat, f.n, f.spread_facts)) || nearly_straight();
}

bool start_policy::nearly_straight() {
    // Points of 3-D figures near their line leave the figure free to turn about it: a fit found
    // from one start is no sign that none turned further lies lower.
    if (f.dim != 3) return false;
    if (!line_measured) {
        line = flat_sum_of_squares(f.points, true);
        line_measured = true;
    }
    return nearly_flat(line, f.n, f.spread_facts);
}

bool start_policy::measure_flat() {
    const char* limit = f.flat_limit();
    // A weighted fit starts from the fit without its weights, which has met these tests.
    if (limit == nullptr || f.covariance_known) return false;
    if (!flat_measured) {
        flat = flat_sum_of_squares(f.points, std::strcmp(limit, "line") == 0);
        flat_measured = true;
    }
    return true;
}

bool start_policy::flat_fits_as_well(Float sum) { return measure_flat() && no_better_than_flat(sum, flat); }

void start_policy::refuse_worse_than_flat() {
    if (f.purpose != kelmo_base::fit_purpose::job || !flat_fits_as_well(kept_sum)) return;
    kelmo_log() << "\n\nThe kept fit's sum of squares " << kept_sum << " is no lower than the " << f.flat_limit()
                << "'s " << flat;
    throw ke_exception("kelmo_base::solve", on_flat_limit_text());
}

start_list start_policy::covariance_start() {
    return {{"the fit without the covariance",
             [this] { f.ApproxSolution_general(f.points, f.constants); }, false}};
}

start_list start_policy::subset_starts(int draw) {
    std::ostream& log = kelmo_log();
    const Mat subset = drawn_subset(f.points, solver_limits::subset_size, seed_of(f.points, draw));
    log << "\n\nSubset " << draw << ": the starts are tried on " << solver_limits::subset_size
        << " of the points first";
    std::vector<fit_candidate> found;
    if (const std::exception_ptr failure = failure_of([&] {
            found = kelmo_base::solved_nested(f.name, subset, f.constants, kelmo_base::fit_purpose::subset_of_job)
                        ->candidates;
        }))
        log << "\n\nThe subset's fit " << failure_text(failure);
    // Points nearly on the figure's flat limit whose subset no fit beats that limit on: their
    // figure, if any, is beyond sense, and refines on all of them would only crawl.
    if (!found.empty() && measure_flat() && nearly_flat(flat, f.n, f.spread_facts) &&
        std::none_of(found.begin(), found.end(), [](const fit_candidate& c) { return c.beats_flat; })) {
        log << "\n\nNo fit of the subset is better than its " << f.flat_limit();
        subset_on_flat_limit = true;
        return {};
    }
    // Distinct fits only: one met again in another parametrization adds nothing.
    std::vector<fit_candidate> distinct;
    for (const fit_candidate& c : found) {
        bool again = false;
        for (const fit_candidate& d : distinct)
            again = again || std::fabs(c.sig0apo - d.sig0apo) <= solver_limits::same_optimum_share * d.sig0apo;
        if (!again && static_cast<int>(distinct.size()) < solver_limits::candidates_judged) distinct.push_back(c);
    }
    // Judged on every point: the subset may favour a fit the whole job does not. The subset's
    // kept fit stays first unless another is clearly better there. One alone needs no judging.
    std::vector<std::size_t> order;
    if (distinct.size() == 1) order.push_back(0);
    if (distinct.size() > 1) {
        std::vector<std::pair<Float, std::size_t>> judged;
        kept_is_live = false;  // the judging works on the figure's own state
        for (std::size_t k = 0; k < distinct.size(); ++k) {
            // A candidate without foot points on all of them is no candidate.
            (void)failure_of([&] {
                f.take_parameters(distinct[k].solution);
                f.prepare_iteration();
                f.solve_in_local_frame();
                f.form_misclosures();
                const Float rms = std::sqrt(coordinate_sum_of(f.P, f.w, f.n * f.dim) / f.n);
                if (std::isfinite(rms)) judged.emplace_back(rms, k);
            });
        }
        for (const auto& [rms, k] : judged) order.push_back(k);
        if (!judged.empty()) {
            std::size_t best = 0;
            for (std::size_t j = 1; j < judged.size(); ++j)
                if (replaces(judged[j].first, true, judged[best].first, f.spread_facts)) best = j;
            std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(best),
                        order.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        }
    }
    const start_list own = f.starts();
    start_list list;
    for (std::size_t j = 0; j < order.size() && static_cast<int>(j) < solver_limits::candidates_refined; ++j) {
        const fit_candidate& c = distinct[order[j]];
        std::function<void()> again;
        for (const named_start& s : own)
            if (s.name == c.start_name) again = s.again_on_all_points;
        // Another subset's fits replace a kept one only when clearly better.
        list.push_back({"the subset's fit from " + c.start_name,
                        [this, solution = c.solution, again] {
                            f.take_parameters(solution);
                            if (again) again();
                        },
                        draw > 1});
    }
    return list;
}

start_list start_policy::walks_from_kept() {
    // The subset may have led to a fit of another start than a walk's, turned about the points'
    // line off the optimum of all of them: the walk itself on all points.
    start_list list;
    for (const named_start& s : f.starts())
        if (s.again_on_all_points && s.name != f.kept_start)
            list.push_back({s.name + ", on all points", s.place, true});
    return list;
}

// ---- Nested fits --------------------------------------------------------------------------

std::unique_ptr<kelmo_base> kelmo_base::solved_nested(const std::string& keyword, const Mat& pts,
                                                      const Vec& consts, fit_purpose purpose) {
    Vec no_approx;
    std::unique_ptr<kelmo_base> figure = create_figure(keyword, pts, nullptr, consts, no_approx);
    if (!figure) throw ke_exception("kelmo_base::ApproxSolution_general()", "Unknown figure");
    figure->purpose = purpose;
    figure->solve();
    return figure;
}

Vec kelmo_base::nested_solution(const std::string& keyword, const Mat& pts, const Vec& consts, Float* apo) {
    const std::unique_ptr<kelmo_base> figure = solved_nested(keyword, pts, consts, fit_purpose::start_of_another_figure);
    if (apo != nullptr) *apo = figure->get_apo();
    return figure->get_solution();
}

void kelmo_base::ApproxSolution_general(const Mat& pts, const Vec& consts) {
    // The same figure on the points without their covariance is this job's own fit: every start.
    const Vec solution = solved_nested(name, pts, consts, fit_purpose::job)->get_solution();
    if (static_cast<int>(solution.dim()) != u)
        throw ke_exception("kelmo_base::ApproxSolution_general()", "Unknown figure");
    take_parameters(solution);
}
