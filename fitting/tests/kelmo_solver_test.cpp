// The solver, driven by the test figures: the 0.9 step, the 1e-5 stop, the iteration and
// attempt counts, the statistics, the pseudo-inverse fallback, the approximate values and
// the weights.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <sstream>

#include "convergence.h"
#include "figure_factory.h"
#include "fit_test_support.h"
#include "kelmo_base.h"
#include "step_control.h"
#include "kelmo_weights.h"
#include "test_figures.h"

using fit_test::expect_ke;

namespace {

// Captures the iteration log for one test.
class LogCapture {
public:
    LogCapture() { set_kelmo_log(&text); }
    ~LogCapture() { set_kelmo_log(nullptr); }
    std::string str() const { return text.str(); }
    std::ostringstream text;
};

// Four points whose centroid is (3, 4, 0): at distance 5 from the start (0, 0, 0).
Mat four_points() {
    const double xyz[4][3] = {{1, 2, 1}, {5, 6, -1}, {2, 4, 2}, {4, 4, -2}};
    Mat P(4, 3);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) P(i + 1, j + 1) = xyz[i][j];
    return P;
}

// The shift figure on the four points, its log captured: where most cases start.
struct shift_case {
    explicit shift_case(int shape_count = 0) : f(points, constants, approx, shape_count) {}
    LogCapture log;
    Mat points = four_points();
    Vec constants, approx;
    shift_figure f;
};

TEST(Solver, StepsByNineTenthsAndStopsBelowTheLimit) {
    shift_case setup;
    shift_figure& f = setup.f;
    f.solve();
    ASSERT_TRUE(f.solved);
    // The error shrinks to a tenth per iteration: |dx| = 5, 0.5, ... 5e-6 in the 7th.
    EXPECT_EQ(f.iterations, 7);
    EXPECT_EQ(f.attempts_made, 1);
    EXPECT_EQ(f.approx_calls, 1);
    EXPECT_EQ(f.closed_foot_calls, 7);
    EXPECT_EQ(f.general_foot_calls, 0);
    EXPECT_EQ(f.finish_calls, 1);
    const double left = 1e-7;  // 0.1^7 of the way is left
    EXPECT_NEAR(f.x(1), 3 * (1 - left), 1e-12);
    EXPECT_NEAR(f.x(2), 4 * (1 - left), 1e-12);
    EXPECT_NEAR(f.x(3), 0, 1e-12);
    EXPECT_NEAR(kelmo_base::vec_norm(f.dx), 5e-6, 1e-12);
    // v = w - A dx = p - centroid: sig0apo^2 = sum |p - c|^2 / (n - u) = 28 / 1
    EXPECT_NEAR(f.sig0apo, std::sqrt(28.0), 1e-9);
    // Cxx = sig0apo^2 (A^T A)^-1 = 28 / 4 I
    EXPECT_NEAR(f.Cxx(1, 1), 7, 1e-9);
    EXPECT_NEAR(f.Cxx(1, 2), 0, 1e-12);
    const Vec s = f.get_solution();
    ASSERT_EQ(s.dim(), 3u);
    EXPECT_EQ(s(1), f.x(1));
    EXPECT_EQ(f.get_apo(), f.sig0apo);
}

TEST(Solver, FirstStepIsNineTenthsOfTheCorrection) {
    shift_case setup;
    shift_figure& f = setup.f;
    f.ApproxSolution();
    f.prepare_iteration();
    f.iterations = 1;
    f.solve_in_local_frame();
    f.outer_iteration();
    f.adjustment();
    EXPECT_NEAR(f.dx(1), 3, 1e-12);
    EXPECT_NEAR(f.x(1), 2.7, 1e-12);
    EXPECT_NEAR(f.shift(2), 3.6, 1e-12);
    EXPECT_TRUE(f.is_not_converged());
    f.dx.set_zero();
    f.dx(2) = 1e-5;
    EXPECT_FALSE(f.is_not_converged());  // exactly the limit counts as converged
    f.dx(2) = std::nan("");
    EXPECT_TRUE(f.is_not_converged());
}

TEST(StepControl, AStepThatRaisesTheSumAgainFromTheSamePointEndsTheFitThere) {
    // Every step from x raises the sum (as rounding does where the sum cannot tell a better
    // point): shortened, then damped, then once more undamped from x; the second time the
    // fit is held at x instead of going round for ever.
    step_control steps;
    steps.keep_only_lowering_steps(true);
    steps.restart(0);
    Mat I(3, 3);
    I.set_zero();
    for (int k = 1; k <= 3; ++k) I(k, k) = 1;
    Vec x(3), d(3);
    x.set_zero();
    std::vector<step_control::verdict> ends;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(steps.judge(10, 10, x), step_control::verdict::kept);
        d(1) = 1, d(2) = 0, d(3) = 0;
        steps.take_correction(I, {1, 0, 0}, d);
        step_control::verdict v = step_control::verdict::retry;
        for (int tries = 0; tries < 100 && v == step_control::verdict::retry; ++tries) v = steps.judge(20, 20, x);
        ends.push_back(v);
        if (v != step_control::verdict::go_back) break;
    }
    EXPECT_EQ(ends, (std::vector<step_control::verdict>{step_control::verdict::go_back, step_control::verdict::held}));
    EXPECT_TRUE(steps.holding());
}

TEST(Solver, AShortDampedStepIsNoConvergenceWhileTheGaussNewtonCorrectionIsLong) {
    // At the second point the normal matrix has the eigenvalue 1e-9 along (1, -1, 0): the
    // Gauss-Newton correction there is (1, -1, 0), the step damped with lambda = 1e-3 a
    // millionth of it.
    shift_case setup;
    shift_figure& f = setup.f;
    f.steps.keep_only_lowering_steps(true);
    f.steps.restart(0);
    Mat I(3, 3), N(3, 3);
    I.set_zero();
    N.set_zero();
    for (int k = 1; k <= 3; ++k) I(k, k) = N(k, k) = 1;
    N(1, 2) = N(2, 1) = 1 - 1e-9;
    Vec x(3), d(3);
    x.set_zero();
    EXPECT_EQ(f.steps.judge(10, 10, x), step_control::verdict::kept);
    // A correction across the slope (1, 0, 0) of the sum: no shortening of it promises a lower
    // sum.
    d(1) = 0, d(2) = 1, d(3) = 0;
    f.steps.take_correction(I, {1, 0, 0}, d);
    // The sum rose: the step is made again damped (lambda 1e-2), then the next point is kept
    // and its correction damped by the lambda left (1e-3).
    EXPECT_EQ(f.steps.judge(20, 20, x), step_control::verdict::retry);
    EXPECT_EQ(f.steps.judge(5, 5, x), step_control::verdict::kept);
    d(1) = 1, d(2) = -1, d(3) = 0;
    f.steps.take_correction(N, {1e-9, -1e-9, 0}, d);
    EXPECT_LT(kelmo_base::vec_norm(d), 1e-5);
    EXPECT_NEAR(kelmo_base::vec_norm(f.steps.gauss_newton_correction()), std::sqrt(2.0), 1e-6);
    f.dx = d;
    f.Cxx.reset(3, 3);
    f.Cxx.set_zero();
    for (int k = 1; k <= 3; ++k) f.Cxx(k, k) = 100;  // deviations of 10 take no part in it
    EXPECT_TRUE(f.is_not_converged());
}

TEST(Solver, WritesTheLogLayout) {
    shift_case setup;
    shift_figure& f = setup.f;
    f.solve();
    const std::string text = setup.log.str();
    const std::string head = "\n" + std::string(108, '-') + "\ntest_shift (test figure)";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\n\niter.      time[ms]            sig0        sig0cont     parameter01     "
                        "parameter02     parameter03\n  1 "),
              std::string::npos)
        << text;
    // Precision 8 and width 15 in the iteration lines: iteration 1 moves X0 to 2.7.
    EXPECT_NE(text.find("\n  2 "), std::string::npos);
    EXPECT_NE(text.find("             2.7             3.6               0"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("\n  8 "), std::string::npos);
}

TEST(Solver, WrapsAnglesThatCrossPi) {
    LogCapture log;
    // Points of the turn figure for shift (1, 2) and kappa = -3.0; the start at +3.0 lies
    // across pi, so the first update passes pi and is wrapped.
    const double kappa = -3.0;
    Mat points(3, 2);
    for (int i = 1; i <= 3; ++i) {
        points(i, 1) = 1 + i * std::cos(kappa);
        points(i, 2) = 2 + i * std::sin(kappa);
    }
    Vec constants;
    Vec approx(3);
    approx(1) = 1, approx(2) = 2, approx(3) = 3.0;
    turn_figure f(points, constants, approx);
    f.solve();
    EXPECT_NEAR(f.x(3), kappa, 1e-6);
    EXPECT_NEAR(f.angles(1), kappa, 1e-6);
    EXPECT_GT(f.x(3), -std::numbers::pi);
    EXPECT_LE(f.x(3), std::numbers::pi);
}

TEST(Solver, RefusesTooFewPointsAndWrongApproximateValues) {
    LogCapture log;
    Mat points(2, 3);
    points.set_zero();
    Vec constants, approx;
    shift_figure few(points, constants, approx, 4);  // u = 7 > n = 2
    expect_ke([&] { few.solve(); }, "kelmo_base::solve",
              "There is no enough points to create the asked figure");

    Mat four = four_points();
    Vec wrong(2);
    wrong.set_zero();
    shift_figure f(four, constants, wrong);
    expect_ke([&] { f.solve(); }, "kelmo_base::solve",
              "The number of approximate values isn't correct");
    EXPECT_EQ(f.iterations, 0);
}

TEST(Solver, TakesJobApproximateValuesInsteadOfItsOwn) {
    LogCapture log;
    Mat points = four_points();
    Vec constants;
    Vec approx(3);
    approx(1) = 3, approx(2) = 4, approx(3) = 0;
    shift_figure f(points, constants, approx);
    f.solve();
    // The own start runs too, and meets the same fit: the given values' stays.
    EXPECT_EQ(f.attempt_kept, 1);
    EXPECT_EQ(f.kept_start, "the approximate values given in the job");
    EXPECT_EQ(f.iterations, 1);  // starts at the solution: dx = 0
}

TEST(Solver, AFitOfFewPointsThatDoesNotConvergeRunsToTheLimit) {
    // A crawl over a subset's worth of points costs little and may still arrive.
    shift_case setup;
    shift_figure& f = setup.f;
    f.wobble = 1;
    expect_ke([&] { f.solve(); }, "kelmo_base::solve",
              "Bad approximate solution, The solution couldn't be found, the maximum number of "
              "iteration was exceeded");
    EXPECT_EQ(f.iterations, 200);
    EXPECT_FALSE(f.solved);
}

TEST(Convergence, AFitStallsWhenNeitherItsSumFallsNorItsCorrectionShrinks) {
    // Sums and correction lengths per iteration; the first iteration at which it stalls (0:
    // never within 30).
    struct Case {
        const char* what;
        std::function<double(int)> sum, correction;
        int stalls_at;
    } cases[] = {
        {"a sum that stays and a correction that stays", [](int) { return 1.0; }, [](int) { return 1.0; }, 11},
        {"a sum that falls by a thousandth every fifth iteration", [](int k) { return std::pow(1 - 2.1e-4, k); },
         [](int) { return 1.0; }, 0},
        {"a sum that falls by less", [](int k) { return std::pow(1 - 1e-4, k); }, [](int) { return 1.0; }, 11},
        {"a sum that stays while the correction halves in five", [](int) { return 1.0; },
         [](int k) { return std::pow(0.8, k); }, 0},
        {"a sum that is not a number", [](int) { return std::nan(""); }, [](int) { return 1.0; }, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        convergence::progress_watch watch;
        watch.restart();
        int stalled = 0;
        for (int k = 1; k <= 30 && stalled == 0; ++k) {
            Vec correction(1);
            correction(1) = c.correction(k);
            if (watch.stalled(k, c.sum(k), correction)) stalled = k;
        }
        EXPECT_EQ(stalled, c.stalls_at);
    }
}

TEST(Solver, AFitThatRanAwayFromItsPointsIsNeverKeptThoughItsSumIsLower) {
    // Start 2 fits the points closer (residuals a tenth of their offsets, against a half), its
    // size a billion times their extent: it ends as soon as it is that far, or is judged so when
    // it converged at once, and is not kept. A size of a tenth of the limit is a figure like any
    // other, and the lower sum wins.
    struct Case {
        Float far_size;
        bool converges_at_once;
        int kept;
    } cases[] = {{1e9, false, 1}, {1e9, true, 1}, {1e5, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.far_size << (c.converges_at_once ? ", converged at once" : ""));
        shift_case setup(1);
        shift_figure& f = setup.f;
        f.start_count = 2;
        f.spread = {0.5, 0.9};
        f.far_on_attempt = 2;
        f.far_size = c.far_size;
        f.far_at_centroid = c.converges_at_once;
        f.solve();
        EXPECT_EQ(f.attempt_kept, c.kept);
        EXPECT_EQ(f.get_solution()(1), c.kept == 2 ? c.far_size : 0);
        // The table of start 2 and how it ended.
        const std::string log = setup.log.str();
        const std::size_t from = log.find("Start 2 of 2: ");
        ASSERT_NE(from, std::string::npos);
        const std::string start_2 = log.substr(from);
        if (c.kept == 1) {
            EXPECT_NE(start_2.find("\n  1 "), std::string::npos);
            EXPECT_EQ(start_2.find("\n  2 "), std::string::npos) << "ran on after it ran away";
            EXPECT_NE(start_2.find("Start 2 of 2 ran away from the points"), std::string::npos) << start_2;
        }
    }
}

TEST(Solver, NotANumberEndsTheFitAndTheNextStartRuns) {
    struct Case {
        int starts;
        bool solves;
    };
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        shift_case setup;
        shift_figure& f = setup.f;
        f.start_count = c.starts;
        f.nan_on_attempt = 1;
        if (c.solves) {
            f.solve();
            EXPECT_EQ(f.attempts_made, 2);
            EXPECT_EQ(f.approx_calls, 2);
            EXPECT_NEAR(f.x(1), 3, 1e-5);
            // Each start writes its own table header.
            const std::string text = setup.log.str();
            EXPECT_NE(text.find("iter."), text.rfind("iter."));
        } else {
            expect_ke([&] { f.solve(); }, "kelmo_base::solve",
                      "Bad approximate solution, The solution couldn't be found, the maximum "
                      "number of iteration was exceeded");
            EXPECT_EQ(f.iterations, 1);  // no 200 NaN iterations
            EXPECT_FALSE(f.solved);
        }
    }
}

TEST(Solver, ASingularNormalMatrixGivesTheStepFromTheRows) {
    // The shape parameter appears nowhere: the minimum-norm step leaves it at 0 (the step of a
    // band weight matrix, from the pseudo-inverse instead: step_solution_test).
    shift_case setup(1);
    shift_figure& f = setup.f;
    f.solve();
    EXPECT_TRUE(f.solved);
    EXPECT_EQ(f.x(1), 0);
    EXPECT_NEAR(f.x(2), 3, 1e-5);
    EXPECT_NE(setup.log.str().find("The normal matrix is numerically singular: the step is solved from the rows"),
              std::string::npos)
        << setup.log.str();
}

TEST(Solver, ConstraintRowHoldsItsValue) {
    LogCapture log;
    Mat points = four_points();
    Vec constants(1);
    constants(1) = 3.1;
    Vec approx;
    shift_figure f(points, constants, approx);
    f.use_constraint();
    f.solve();
    // The weight 1e7 against four unit-weight rows: X0 = (4*3 + 1e7*3.1) / (4 + 1e7).
    EXPECT_NEAR(f.x(1), (12 + 1e7 * 3.1) / (4 + 1e7), 1e-6);
    EXPECT_NEAR(f.x(2), 4, 1e-5);
    EXPECT_EQ(f.P(13, 13), 1e7);
    EXPECT_EQ(f.P(12, 12), 1);
}

// ---- approximate values by a nested fit ---------------------------------------------------

int nested_solves = 0;
int nested_rows = 0;

class counting_shift : public shift_figure {
public:
    // Its fit leaves residuals of a thousandth of the points' offsets: no doubt.
    counting_shift(const Mat& p, const Vec& k, const Vec& a) : shift_figure(p, k, a) {
        name = "test_counting";
        spread = {0.999};
    }
    counting_shift(const Mat& p, const BandMat& cov, const Vec& k, const Vec& a) : shift_figure(p, cov, k, a) {
        name = "test_counting";
        spread = {0.999};
    }
    void ApproxSolution() override {
        ++nested_solves;
        nested_rows = n;
        shift_figure::ApproxSolution();
    }
};

TEST(Solver, MoreThanHundredPointsStartFromANestedFitOnHundredDistinctPoints) {
    register_figure_kind({"test_counting", 0, &make_figure<counting_shift>});
    LogCapture log;
    Mat points(101, 3);
    for (int i = 1; i <= 101; ++i) points(i, 1) = i, points(i, 2) = 2 * i, points(i, 3) = 0;
    Vec constants, approx;
    counting_shift f(points, constants, approx);
    nested_solves = 0;
    f.solve();
    EXPECT_EQ(nested_solves, 1);  // only the nested figure runs its own approximation
    EXPECT_EQ(nested_rows, 100);
    EXPECT_NEAR(f.x(1), 51, 1e-4);
    // The nested log (its separator and table) comes before the outer table header.
    const std::string text = log.str();
    const auto second_separator = text.find(std::string(108, '-'), 109);
    ASSERT_NE(second_separator, std::string::npos);
    EXPECT_LT(second_separator, text.find("iter."));
    EXPECT_NE(text.find("iter.", text.find("iter.") + 1), std::string::npos);
}

// A figure whose fit on a subset always fails: the job retries with further draws, then
// falls back to its own start on all points. Each subset is recorded by its rows' sum.
std::vector<double> subset_sums;

class failing_subset : public shift_figure {
public:
    failing_subset(const Mat& p, const Vec& k, const Vec& a) : shift_figure(p, k, a) { name = "test_failing_subset"; }
    failing_subset(const Mat& p, const BandMat& cov, const Vec& k, const Vec& a) : shift_figure(p, cov, k, a) {
        name = "test_failing_subset";
    }
    void ApproxSolution() override {
        if (n == 100) {
            double sum = 0;
            for (int i = 1; i <= n; ++i) sum += static_cast<double>(points.get()(i, 1));
            subset_sums.push_back(sum);
            throw ke_exception("test_failing_subset", "no start on a subset");
        }
        shift_figure::ApproxSolution();
    }
};

// A figure whose subset fits offer two distinct fits, and whose foot points on all points run
// out of memory: where they are first needed, the judging of those fits on all points.
class memory_short : public shift_figure {
public:
    memory_short(const Mat& p, const Vec& k, const Vec& a) : shift_figure(p, k, a) {
        name = "test_memory_short";
        start_count = 2;
        spread = {0.5, 0.9};
    }
    memory_short(const Mat& p, const BandMat& cov, const Vec& k, const Vec& a) : shift_figure(p, cov, k, a) {
        name = "test_memory_short";
    }
    void inner_iteration_cfs() override {
        if (n > 100) throw std::bad_alloc();
        shift_figure::inner_iteration_cfs();
    }
};

TEST(Solver, RunningOutOfMemoryEndsTheJobAndIsNeverTakenForAFailedStart) {
    register_figure_kind({"test_memory_short", 0, &make_figure<memory_short>});
    LogCapture log;
    Mat points(150, 3);
    for (int i = 1; i <= 150; ++i) points(i, 1) = i * i % 151, points(i, 2) = i, points(i, 3) = 0;
    const std::string job = fit_test::job_block("test_memory_short", points);
    job_reader in(job);
    std::ostringstream out;
    try {
        run_job(in, out);
        ADD_FAILURE() << "the job went on: " << out.str();
    } catch (const job_out_of_memory& e) {
        EXPECT_STREQ(e.keyword, "test_memory_short");
        EXPECT_EQ(e.points, 150u);
    }
    // It ended where the memory ran out: nothing was tried after the first judging.
    EXPECT_NE(log.str().find("Subset 1"), std::string::npos);
    EXPECT_EQ(log.str().find("Subset 2"), std::string::npos) << log.str();
}

TEST(Solver, TheSubsetsFitsAreJudgedOnEveryPoint) {
    // Two cylinders' points: the subset's best fit is not the job's; ranked on the subset alone,
    // it would be refined first and printed (sig0apo 0.4857).
    std::ifstream file(fit_test::data_path("subsets/two_cylinders.txt"));
    const std::string job((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(job.empty());
    LogCapture log;
    const std::string out = fit_test::run_job_text(job);
    const std::size_t at = out.find("sig0apo: ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_LT(std::stod(out.substr(at + 9)), 0.483) << out;
    EXPECT_NE(log.str().find("Kept start 3 of 9: the axis along the points' middle spread"), std::string::npos);
    EXPECT_NE(log.str().find("Kept start 1 of 2: the subset's fit from the circle of the section"), std::string::npos);
}

TEST(Solver, RetriesDrawOtherSubsetsAndAJobStillGivesOneResult) {
    register_figure_kind({"test_failing_subset", 0, &make_figure<failing_subset>});
    LogCapture log;
    Mat points(150, 3);
    for (int i = 1; i <= 150; ++i) points(i, 1) = i * i % 151, points(i, 2) = i, points(i, 3) = 0;
    Vec constants, approx;
    std::vector<std::vector<double>> runs;
    for (int run = 0; run < 2; ++run) {
        subset_sums.clear();
        failing_subset f(points, constants, approx);
        f.solve();
        EXPECT_TRUE(f.is_solved());
        runs.push_back(subset_sums);
    }
    ASSERT_EQ(runs[0].size(), 3u);  // three draws, then the own start on all points
    EXPECT_NE(runs[0][0], runs[0][1]);
    EXPECT_NE(runs[0][1], runs[0][2]);
    EXPECT_NE(runs[0][0], runs[0][2]);
    EXPECT_EQ(runs[0], runs[1]);  // the draws follow the points, not the clock
    EXPECT_NE(log.str().find("No subset of the points led to a fit"), std::string::npos);
}

TEST(Solver, CovarianceRunsANestedFitWithoutWeightsAndTheGeneralFootPoints) {
    register_figure_kind({"test_counting", 0, &make_figure<counting_shift>});
    LogCapture log;
    Mat points = four_points();
    BandMat cov;
    cov.reset(12, 0);
    for (int i = 1; i <= 12; ++i) cov(i, i) = 4.0;  // sig0apr = 2
    Vec constants, approx;
    counting_shift f(points, cov, constants, approx);
    nested_solves = 0;
    f.solve();
    EXPECT_EQ(nested_solves, 1);
    EXPECT_GT(f.general_foot_calls, 0);
    EXPECT_EQ(f.closed_foot_calls, 0);
    EXPECT_EQ(f.sig0apr, 2);
    // A diagonal covariance gives P of band width 1 with zero off-diagonal elements.
    EXPECT_EQ(f.P.bandwidth(), 1u);
    EXPECT_EQ(f.P(1, 1), 1);
    EXPECT_EQ(f.P(1, 2), 0);
    // Cxx = sig0apr^2 (A^T P A)^-1 = 4 / 4 I
    EXPECT_NEAR(f.Cxx(2, 2), 1, 1e-9);
    const std::string text = log.str();
    EXPECT_NE(text.find("\nMat X: 4 3\n\n1 2 1 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nMat S: 12 0\n\n4 \n"), std::string::npos) << text;
}

TEST(Solver, CovarianceThatCannotWeightIsRefused) {
    struct Case {
        int order;
        double variance;
        const char* description;
    };
    const Case cases[] = {
        {12, 0.0, "The variances of the covariance matrix must be positive"},
        {12, -1.0, "The variances of the covariance matrix must be positive"},
        {9, 1.0, "The dimension of the covariance matrix isn't the number of coordinates"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Mat points = four_points();
        BandMat cov;
        cov.reset(c.order, 0);
        for (int i = 1; i <= c.order; ++i) cov(i, i) = c.variance;
        Vec constants;
        Vec approx(3);
        approx.set_zero();
        shift_figure f(points, cov, constants, approx);
        expect_ke([&] { f.solve(); }, "kelmo_base::setup_weights", c.description);
    }
}

TEST(Solver, NestedFitOfAnUnknownKeywordFails) {
    LogCapture log;
    Mat points = four_points();
    BandMat cov;
    cov.reset(12, 0);
    for (int i = 1; i <= 12; ++i) cov(i, i) = 1.0;
    Vec constants, approx;
    shift_figure f(points, cov, constants, approx);
    f.name = "no_such_figure";
    expect_ke([&] { f.solve(); }, "kelmo_base::ApproxSolution_general()", "Unknown figure");
}

}  // namespace
