// The start policy (start_policy.h): the starts a fit tries, in one routine, and the one rule
// that keeps a fit.
#include "start_policy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "figure_factory.h"
#include "kelmo_base.h"
#include "normal_equations.h"
#include "point_spread.h"
#include "solver_limits.h"

// The parameters and everything the report and finish() read of one converged fit.
struct kelmo_attempt_state {
    Vec shape, shift, angles, x, dx, w, v;
    Mat Cxx, A, local_points, foot_local, foot_global;
    Mat R, R_omega, R_fi, R_kappa, R2;
    Float sig0apo = 0;
    std::int32_t iterations = 0;
    bool deviations_unknown = false;
};

namespace {

const char* const no_convergence_text =
    "Bad approximate solution, The solution couldn't be found, the maximum number of "
    "iteration was exceeded";
const char* const run_away_text =
    "Bad approximate solution, the fit ran away from the points (a figure far beyond their extent)";

// A fit of a further start that replaces a kept one is lower in sig0apo by more than this
// share of it: less is the same optimum met again.
constexpr Float same_optimum_share = 1e-6;
// Subsets drawn for a job of many points before its own start is tried on all of them.
constexpr int subset_draws = 3;
// Distinct fits of a subset judged on all points, and refined on all points when the better
// ones fail.
constexpr std::size_t candidates_judged = 4;
constexpr std::size_t candidates_refined = 2;
// A figure is beyond sense when a radius or position is this many times the points' extent.
constexpr Float sense_limit = 1e6;

template <class M>
M own_copy(const M& source) {
    M copy = source;
    copy.wbegin();
    return copy;
}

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

// The failure of one start as the exception to end the solve with, and its text for the log.
std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ke_exception& e) {
        return "failed in " + e.where + ": " + e.description;
    } catch (const ke_exception_gmv& e) {
        return "failed in " + e.where + ": " + e.description;
    } catch (const linalg::Exception::matvec& e) {
        return "failed in the matrix library: " + e.description;
    }
}

}  // namespace

bool replaces_kept(Float candidate, bool candidate_degenerate, bool further, Float kept, bool kept_degenerate,
                   Float rounding) {
    if (candidate_degenerate && !kept_degenerate) return false;
    const Float margin = further && !kept_degenerate ? kept * same_optimum_share + rounding : 0;
    return candidate < kept - margin;
}

std::string fit_summary::text() const {
    switch (end) {
        case ending::converged: return "converged";
        case ending::settled: return "converged (no shorter step lowers the sum)";
        case ending::iteration_limit: return "did not converge";
        case ending::not_finite: return "did not converge (a value isn't a finite number)";
        case ending::error: return detail;
        case ending::beyond_sense: return "ran away from the points";
    }
    return detail;
}

// ---- What the figures offer --------------------------------------------------------------

start_list kelmo_base::starts() {
    return {{"the figure's own start", [this] { ApproxSolution(); }, false}};
}

bool kelmo_base::ends_degenerate() const { return false; }

bool kelmo_base::needs_no_other_start() const { return false; }

// ---- Saved fits -----------------------------------------------------------------------------

kelmo_attempt_state kelmo_base::saved_attempt() const {
    return {own_copy(shape), own_copy(shift), own_copy(angles), own_copy(x), own_copy(dx),
            own_copy(w), own_copy(v), own_copy(Cxx), own_copy(A), own_copy(local_points),
            own_copy(foot_local), own_copy(foot_global), own_copy(R), own_copy(R_omega),
            own_copy(R_fi), own_copy(R_kappa), own_copy(R2), sig0apo, iterations,
            deviations_unknown};
}

void kelmo_base::restore_attempt(const kelmo_attempt_state& best) {
    shape = best.shape, shift = best.shift, angles = best.angles, x = best.x, dx = best.dx;
    w = best.w, v = best.v, Cxx = best.Cxx, A = best.A;
    local_points = best.local_points, foot_local = best.foot_local, foot_global = best.foot_global;
    R = best.R, R_omega = best.R_omega, R_fi = best.R_fi, R_kappa = best.R_kappa, R2 = best.R2;
    sig0apo = best.sig0apo;
    iterations = best.iterations;
    deviations_unknown = best.deviations_unknown;
}

// ---- One start ----------------------------------------------------------------------------

bool kelmo_base::beyond_sense() const {
    const Mat& pts = points;
    const Float extent = largest_distance_from_centroid(pts);
    if (!(extent > 0)) return false;
    // Residuals larger than the points' own spread: a point at the centroid fits them better.
    const int coordinates = n * dim;
    Float squares = 0;
    for (int k = 1; k <= coordinates; ++k) squares += w(k) * w(k);
    if (!(std::sqrt(squares / n) <= 1.01 * rms_spread(pts))) return true;
    for (int k = 1; k <= a + dim; ++k)
        if (!(std::fabs(x(k)) <= sense_limit * extent)) return true;
    return false;
}

fit_summary kelmo_base::fit_from(const named_start& start) {
    start.place();
    fit_summary summary = iterate();
    if (summary.usable() && beyond_sense()) summary.end = fit_summary::ending::beyond_sense;
    return summary;
}

// ---- The policy ---------------------------------------------------------------------------

namespace {

// How the starts of one list are tried.
enum class trial_mode {
    best_of_all,      // every start; the acceptance rule keeps one
    first_that_fits,  // in order until one leads to a fit
};

}  // namespace

// The starts of `list` under the acceptance rule. True when a fit is kept (the figure holds
// it); `failure` then or else holds the first failure met, for the caller to end with.
struct start_trials {
    kelmo_base& figure;
    const Float* centroid;
    std::exception_ptr first_failure;
    bool any_ran_away = false;

    bool run(const start_list& list, trial_mode mode);
};

bool start_trials::run(const start_list& list, trial_mode mode) {
    kelmo_base& f = figure;
    std::ostream& log = kelmo_log();
    const int m = static_cast<int>(list.size());
    const Float rounding = 1e-9 * rms_spread(f.points);
    kelmo_attempt_state best;
    bool have_best = false, best_degenerate = false, best_is_live = false;
    int best_index = 0;
    for (int k = 1; k <= m; ++k) {
        const named_start& start = list[static_cast<std::size_t>(k - 1)];
        ++f.attempts_made;
        log << "\n\nStart " << k << " of " << m << ": " << start.name;
        fit_summary summary;
        std::exception_ptr failure;
        try {
            summary = f.fit_from(start);
        } catch (const ke_exception&) {
            failure = std::current_exception();
        } catch (const ke_exception_gmv&) {
            failure = std::current_exception();
        } catch (const linalg::Exception::matvec&) {
            failure = std::current_exception();
        }
        if (failure) {
            summary.end = fit_summary::ending::error;
            summary.detail = failure_text(failure);
            if (!first_failure) first_failure = failure;
        }
        best_is_live = false;
        if (!summary.usable()) {
            if (summary.end == fit_summary::ending::beyond_sense) any_ran_away = true;
            if (!first_failure && summary.end != fit_summary::ending::error && summary.end != fit_summary::ending::beyond_sense)
                first_failure = std::make_exception_ptr(ke_exception("kelmo_base::solve", no_convergence_text));
            log << "\n\nStart " << k << " of " << m << " " << summary.text();
            continue;
        }
        log << "\n\nStart " << k << " of " << m << " " << summary.text() << ", sig0apo " << f.sig0apo;
        const bool degenerate = f.ends_degenerate();
        if (f.purpose == kelmo_base::fit_purpose::subset_of_job) {
            Vec solution = own_copy(f.x);
            f.translate_parameters(solution, nullptr, centroid);
            f.candidates.push_back({solution, f.sig0apo, degenerate, start.name});
        }
        if (have_best && !replaces_kept(f.sig0apo, degenerate, start.further, best.sig0apo, best_degenerate, rounding))
            continue;
        have_best = true;
        best_degenerate = degenerate;
        best_index = k;
        f.attempt_kept = f.attempts_made;
        f.kept_start = start.name;
        if (mode == trial_mode::first_that_fits || (k == 1 && f.needs_no_other_start())) {
            best_is_live = true;
            break;
        }
        best = f.saved_attempt();
        best_is_live = true;
    }
    if (!have_best) return false;
    if (!best_is_live) f.restore_attempt(best);
    if (m > 1) log << "\n\nKept start " << best_index << " of " << m << ": " << f.kept_start;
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

void kelmo_base::fit_from_starts(const Float* centroid) {
    std::ostream& log = kelmo_log();
    attempts_made = 0;
    attempt_kept = 0;
    kept_start.clear();
    candidates.clear();
    start_trials trials{*this, centroid, nullptr, false};
    const bool many_points = n > solver_limits::subset_size;
    if (approx.dim() != 0) {
        if (static_cast<int>(approx.dim()) != u)
            throw ke_exception("kelmo_base::solve", "The number of approximate values isn't correct");
        // The given values are the first start. Values far from the points can lead to a fit of
        // a wrong local minimum: kelmo's own starts run too, as further starts, and replace that
        // fit only when clearly better (of many points, only the subset's best).
        start_list list{{"the approximate values given in the job", [this] { take_parameters(approx); }, false}};
        start_list own = many_points ? subset_starts(1) : covariance_known ? covariance_starts() : starts();
        if (many_points && own.size() > 1) own.resize(1);
        for (named_start& s : own) {
            s.further = true;
            list.push_back(std::move(s));
        }
        const bool fitted = trials.run(list, trial_mode::best_of_all);
        if (attempt_kept != 1)
            log << "\n\nThe approximate values given in the job did not lead to the fit: kelmo's own starts did";
        if (fitted) return;
    }
    bool fitted = false;
    if (many_points) {
        // Starts ranked on subsets, judged on every point, the best refined on all of them.
        for (int draw = approx.dim() != 0 ? 2 : 1; draw <= subset_draws && !fitted; ++draw)
            fitted = trials.run(subset_starts(draw), trial_mode::first_that_fits);
        if (!fitted) {
            log << "\n\nNo subset of the points led to a fit: the figure's own start on all of them";
            const start_list own = starts();
            fitted = trials.run({own.front()}, trial_mode::first_that_fits);
        }
    } else if (approx.dim() != 0) {
        // Every own start has been tried with the given values.
    } else if (covariance_known) {
        fitted = trials.run(covariance_starts(), trial_mode::first_that_fits);
    } else {
        start_list own = starts();
        if (purpose == fit_purpose::start_of_another_figure)
            own.erase(std::remove_if(own.begin(), own.end(), [](const named_start& s) { return s.further; }), own.end());
        fitted = trials.run(own, trial_mode::best_of_all);
    }
    if (fitted) return;
    if (trials.first_failure) std::rethrow_exception(trials.first_failure);
    throw ke_exception("kelmo_base::solve", trials.any_ran_away ? run_away_text : no_convergence_text);
}

start_list kelmo_base::covariance_starts() {
    return {{"the fit without the covariance", [this] { ApproxSolution_general(points, constants); }, false}};
}

start_list kelmo_base::subset_starts(int draw) {
    std::ostream& log = kelmo_log();
    const Mat subset = drawn_subset(points, solver_limits::subset_size, seed_of(points, draw));
    log << "\n\nSubset " << draw << ": the starts are tried on " << solver_limits::subset_size
        << " of the points first";
    std::vector<fit_candidate> found;
    try {
        const std::unique_ptr<kelmo_base> nested = solved_nested(name, subset, constants, fit_purpose::subset_of_job);
        found = nested->candidates;
    } catch (const ke_exception& e) {
        log << "\n\nThe subset's fit failed in " << e.where << ": " << e.description;
    } catch (const ke_exception_gmv& e) {
        log << "\n\nThe subset's fit failed in " << e.where << ": " << e.description;
    } catch (const linalg::Exception::matvec& e) {
        log << "\n\nThe subset's fit failed in the matrix library: " << e.description;
    }
    // Distinct fits only: one met again in another parametrization adds nothing.
    std::vector<fit_candidate> distinct;
    for (const fit_candidate& c : found) {
        bool again = false;
        for (const fit_candidate& d : distinct)
            again = again || std::fabs(c.sig0apo - d.sig0apo) <= same_optimum_share * d.sig0apo;
        if (!again && distinct.size() < candidates_judged) distinct.push_back(c);
    }
    // Judged on every point: the subset may favour a fit the whole job does not.
    const Float rounding = 1e-9 * rms_spread(points);
    std::vector<std::pair<Float, std::size_t>> judged;
    for (std::size_t k = 0; k < distinct.size(); ++k) {
        Float sum = 0;
        try {
            take_parameters(distinct[k].solution);
            prepare_iteration();
            solve_in_local_frame();
            form_misclosures();
            Float coordinate_sum = 0;
            weighted_square_sum(P, w, n * dim, coordinate_sum);
            sum = coordinate_sum;
        } catch (...) {
            continue;
        }
        if (!std::isfinite(sum)) continue;
        judged.emplace_back(std::sqrt(sum / n), k);
    }
    // The subset's kept fit stays first unless another is clearly better on every point.
    std::vector<std::size_t> order;
    for (const auto& [rms, k] : judged) order.push_back(k);
    if (!judged.empty()) {
        std::size_t best = 0;
        for (std::size_t j = 1; j < judged.size(); ++j)
            if (replaces_kept(judged[j].first, false, true, judged[best].first, false, rounding)) best = j;
        std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(best),
                    order.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    start_list list;
    for (std::size_t j = 0; j < order.size() && j < candidates_refined; ++j) {
        const fit_candidate& c = distinct[order[j]];
        list.push_back({"the subset's fit from " + c.start_name, [this, solution = c.solution] { take_parameters(solution); },
                        false});
    }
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
