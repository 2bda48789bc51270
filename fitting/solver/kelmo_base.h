// kelmo_base: the abstract figure of the fitting engine.
//
// One object per figure to be fitted. It holds references to the measured data of its job
// block (points, covariance, constants, approximate values; all owned by the caller), the
// parameter vector [shape; shift; angles] and the whole state of the least-squares
// adjustment (fit_state.h). The solver (kelmo_solver.cpp, start_policy.h) and the report
// (kelmo_report.cpp) drive every figure through the virtual operations below: the ten that
// fit it (slots 0-9), and those by which it offers its starts and the facts the solver judges
// its fits by (its size, its flat limit), knowing nothing of how they are tried. The two
// families (implicit surfaces and parametric curves) and the concrete figures derive from it.
//
// Parameter layout: u = a + dim + c parameters in the order
//   a shape parameters, the shift P0 (X0, Y0[, Z0]), c angles (omega, fi, kappa in space:
//   c = 1 -> omega, c = 2 -> omega, fi, c = 3 -> all three; kappa alone in the plane).
// A measured point p has local coordinates R (p - P0); a local foot point q goes back as
// R^T q + P0. In space R = R_kappa * R_fi * R_omega, in the plane R = R2.
//
// All indices of the engine are 1-based, as in the matrix library.
#pragma once

#include <cstdint>
#include <ctime>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fit_state.h"
#include "fit_summary.h"
#include "linalg.h"
#include "point_spread.h"
#include "seatable_ref.h"
#include "solver_limits.h"
#include "start_list.h"
#include "step_control.h"

using linalg::BandMat;
using linalg::Float;
using linalg::Mat;
using linalg::Vec;

// A failure of the engine that the main routine writes into "output.txt":
// `where` is the "class::method" of the origin, `description` the text.
class ke_exception {
public:
    ke_exception(std::string where_, std::string description_)
        : where(std::move(where_)), description(std::move(description_)) {}
    std::string where;
    std::string description;
};

// A failure caused by a matrix-library exception, whose code and text travel along: an engine
// failure with more to say, caught wherever an engine failure is.
class ke_exception_gmv : public ke_exception {
public:
    ke_exception_gmv(std::string where_, std::string description_, std::int32_t linalg_code_,
                     std::string linalg_description_)
        : ke_exception(std::move(where_), std::move(description_)),
          linalg_code(linalg_code_),
          linalg_description(std::move(linalg_description_)) {}
    std::int32_t linalg_code;
    std::string linalg_description;
};

// The text of a failure of one fit, for the log: "failed in <where>: <text>"; the failure is
// an engine or matrix-library exception. Rethrows anything else (running out of memory is the
// job's end, not one start's).
std::string failure_text(const std::exception_ptr& failure);

// The iteration log ("output_details.txt"). Until main opens it (and in unit tests that do
// not redirect it) everything written to it is discarded.
std::ostream& kelmo_log();
// Redirects the iteration log; nullptr discards it again. The stream must outlive its use.
void set_kelmo_log(std::ostream* stream);

// Threads for the per-point work of large figures (the design rows). The results are the
// same for every count: each point's arithmetic is unchanged, only points run side by side.
// 0 (the start value) lets the engine choose; kelmo_threads() is the count in effect (>= 1).
void set_kelmo_threads(int count);
int kelmo_threads();

// Elapsed time since program start in ms, truncated to a whole multiple of 1000.
std::int32_t kelmo_elapsed_ms();
// Restarts the program clock (main calls it first thing; static start-up also sets it).
void kelmo_mark_program_start();

// The 108-dash separator line, without a line end.
extern const char* const kelmo_separator;
// Said in a report instead of the deviations and the covariance matrix when the normal
// matrix of the last step was numerically singular.
extern const char* const kelmo_singular_deviations_text;

struct step_solution;

// The members an iteration writes about its fit are those of fit_state (fit_state.h): the start
// policy keeps and restores them as one value.
class kelmo_base : protected fit_state {
public:
    // Both constructor forms keep the references, set a, dim, c, u = a + dim + c, size
    // shape, shift, angles (zeroed), x and dx (u); covariance_known only for the second form.
    // Every figure class offers the same two forms with (points, [covariance,] constants,
    // approx) and fills a, dim, c itself; its constructor then sets n, nc, equations, name.
    kelmo_base(const Mat& points, const Vec& constants, const Vec& approx, int a, int dim, int c);
    kelmo_base(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx, int a, int dim,
               int c);
    kelmo_base(const kelmo_base&) = delete;
    kelmo_base& operator=(const kelmo_base&) = delete;

    // ---- The virtual operations, in slot order -----------------------------------------
    // 0: outline points of the fitted figure into `outline`; nothing in the engine calls it.
    virtual void outline_points();
    // 1
    virtual ~kelmo_base();
    // 2: size the family's work matrices (called after the base has sized its own).
    virtual void resize_work_matrices() = 0;
    // 3: a line end, the keyword, the constraint text, the equation, the parameter order;
    //    more lines once `solved` is true. Used for the iteration log and the report.
    virtual void write_heading(std::ostream& out) = 0;
    // 4: the figure's own approximate values into shape, shift, angles.
    virtual void ApproxSolution() = 0;
    // 5: derivatives at point i (1-based) for the family; for i == 1 also the constraint
    //    rows n*dim+1 .. n*dim+nc of A and w.
    virtual void linearize(int i) = 0;
    // 6: rows 1 .. n*dim of A (once per iteration, after the foot points).
    virtual void outer_iteration() = 0;
    // 7: foot points of all points into foot_local by general iteration.
    virtual void inner_iteration_no_cfs() = 0;
    // 8: foot points of all points into foot_local in closed form.
    virtual void inner_iteration_cfs() = 0;
    // 9: keep figure-specific results once the solve has converged.
    virtual void finish();
    // 10: refuse, before anything is fitted, a point set on which the figure has no unique
    //     fit (a circle through collinear points); the solver calls it first. Default: any.
    virtual void check_configuration();
    // 11: the parameter vector `values` ([shape; shift; angles]) moved with a translation of
    //     the coordinates by t (dim values), and when `cov` is given its covariance with it,
    //     J cov J^T for J = d(moved)/d(values). Default: shift += t, J = I.
    //     (coordinate_reduction.cpp; solve() fits about the centroid of the points.)
    virtual void translate_parameters(Vec& values, Mat* cov, const Float* t) const;
    // 12: positions the figure keeps in members (reference points, centroids) moved by t.
    //     Default: none.
    virtual void translate_members(const Float* t);
    // 13: the figure's starts, in the order they are tried, each with its name for the log; the
    //     figure knows nothing of which of them run (start_policy.h). Default: one,
    //     ApproxSolution(), "the figure's own start".
    virtual start_list starts();
    // 14: what the figure becomes as it grows without bound, where its points have no better
    //     fit than that: "plane", "line", or nullptr for a figure that cannot grow so (a plane,
    //     a line, a fixed radius). Said in the error of a job whose points lie on it.
    virtual const char* flat_limit() const;

    // ---- Solver (kelmo_solver.cpp) ------------------------------------------------------
    // Refuses a problem without a fit, tries the starts (start_policy.h), keeps the best fit
    // in job coordinates. Throws the first failure when no start leads to a fit.
    void solve();
    void prepare_iteration();
    void setup_weights();
    void solve_in_local_frame();
    void adjustment();
    // True while the last correction is too long for the fit to have converged
    // (solver_limits.h says how long is too long).
    bool is_not_converged() const;
    // The largest magnitude of a shape parameter or of the shift: what runs away
    // (convergence.h) when a walk leaves the points.
    virtual Float figure_size() const;
    // Observations beyond the necessary ones: n + nc - dependent_constraints - u. The sig0
    // divide by it; at 0 no standard deviation can be computed, below 0 nothing is fitted.
    int redundancy() const { return equations - dependent_constraints - u; }
    // The start of a job of many points (or with a covariance): the fit of a figure of the same
    // keyword on `pts` without covariance, made with every one of its starts.
    void ApproxSolution_general(const Mat& pts, const Vec& consts);

    // ---- Report (kelmo_report.cpp) ------------------------------------------------------
    std::ostream& report(std::ostream& out);

    // ---- Accessors; all throw "The figure hasn't been solved yet" before convergence -----
    Vec get_solution() const;
    Mat& get_x();
    Float get_apo() const;

    // ---- What the job runner, benches and tests read of a figure --------------------------
    // The counts of the parameter layout and of the observations (see the members below).
    int point_count() const { return n; }
    int shape_count() const { return a; }
    int dimension() const { return dim; }
    int angle_count() const { return c; }
    int parameter_count() const { return u; }
    int constraint_count() const { return nc; }
    int equation_count() const { return equations; }
    // The state of the solve; unlike the get_ accessors these do not throw before it ends.
    bool is_solved() const { return solved; }
    int iteration_count() const { return iterations; }
    // Starts tried, and the one whose fit the figure holds (1-based) with its name.
    int attempt_count() const { return attempts_made; }
    int kept_attempt() const { return attempt_kept; }
    const std::string& kept_start_name() const { return kept_start; }
    const Mat& parameter_covariance() const { return Cxx; }
    // The state of the fit the figure holds, read-only.
    const fit_state& fit() const { return *this; }
    // The job's points and approximate values the figure reads (reduced copies during a solve).
    const Mat& measured_points() const { return points.get(); }
    const Vec& approximate_values() const { return approx.get(); }

    // ---- Rotations: each builds its member from `angles`; false builds it for angle 0 ----
    void rotation_x(bool use_angle);   // R_omega from angles(1)
    void rotation_y(bool use_angle);   // R_fi from angles(2)
    void rotation_z(bool use_angle);   // R_kappa from angles(3)
    void rotation_2d(bool use_angle);  // R2 from angles(1)
    void rotation_x_derivative();      // dR_domega = R_kappa * R_fi * dR_omega
    void rotation_y_derivative();      // dR_dfi    = R_kappa * dR_fi * R_omega
    void rotation_z_derivative();      // dR_dkappa = dR_kappa * R_fi * R_omega
    void rotation_2d_derivative();     // dR2

    // A start along an axis: omega and fi of the unit direction d, and the shift at `point`
    // when one is given.
    void place_axis(const Float d[3], const Float* point = nullptr);

    // ---- Numeric helpers ----------------------------------------------------------------
    // Direction angle of the vector (b, a) from the b axis towards the a axis, in
    // [-pi/2, 3pi/2); b == 0 gives pi/2 for a > 0, else -pi/2; not-a-number gives 0.
    static Float quadrant_angle(Float a, Float b);
    // Determinant by expansion along the first column; "BadRank" when not square.
    static Float determinant(const Mat& M);
    // 1, -1 or 0 (also for -0.0 and not-a-number).
    static Float sign_of(Float x);
    // Euclidean norm.
    static Float vec_norm(const Vec& v);
    // An angle with |angle| > pi brought into (-pi, pi]; others unchanged.
    static Float wrap_angle(Float angle);
    // The standard deviation of a variance. A negative variance (possible only after the
    // pseudo-inverse) gives the negative root of its magnitude: it cannot pass for a real
    // standard deviation, and it is a number, where the plain root would not be.
    static Float deviation_of(Float variance);

    // Builds a figure of `keyword` on `pts` with the given constants and no approximate
    // values or covariance, solves it (its log nests in the iteration log), returns its
    // parameter vector and, when `apo` is given, its sig0apo there. The nested figure is
    // destroyed also when it fails; its exception passes through. A start built this way
    // for another figure tries only the nested figure's principal starts: that figure has
    // starts of its own, and a nested fit moved by further starts would move the starts of
    // jobs that fit.
    // "kelmo_base::ApproxSolution_general()"/"Unknown figure" when no such figure exists.
    static Vec nested_solution(const std::string& keyword, const Mat& pts, const Vec& consts,
                               Float* apo = nullptr);

    // What a fit is for decides which starts it tries (start_policy.h): a job's own fit, a fit
    // that builds the start of another figure (its principal starts only), or the fit of a
    // subset of a job's points (it keeps its converged fits as candidates).
    enum class fit_purpose { job, start_of_another_figure, subset_of_job };
    // A figure of `keyword` on `pts`, solved from no approximate values for `purpose`.
    static std::unique_ptr<kelmo_base> solved_nested(const std::string& keyword, const Mat& pts,
                                                     const Vec& consts, fit_purpose purpose);

protected:
    // ---- Members, in declaration order ----------------------------------------------------
    // The solver, the report and the figures (derived classes) work on them directly; so do
    // the few helpers that are friends below. Outside users read them through the accessors.
    // The job's data, owned by the caller and never written. points and approx are read
    // through a reference that coordinate_reduction points at reduced copies for one solve.
    seatable_ref<Mat> points;   // n x dim measured coordinates
    const BandMat& covariance;  // order n*dim; an empty matrix unless built with covariance
    seatable_ref<Vec> approx;   // approximate values from the job file (length 0 when none)
    const Vec& constants;       // constants from the job file
    // P, A, the parameters, misclosures, residuals, foot points, rotations, Cxx, sig0apo and
    // the iteration count are those of fit_state.
    std::int32_t equations = 0;  // n + nc
    std::int32_t n = 0;          // number of points
    std::int32_t a = 0;          // shape parameters
    std::int32_t dim = 0;        // 2 or 3
    std::int32_t c = 0;          // angles, 0 .. 3
    std::int32_t u = 0;          // a + dim + c
    std::int32_t nc = 0;         // constraint rows
    // Constraint rows implied by the others (a fixed unit normal makes the unit-length row
    // redundant): they take no degree of freedom, so they do not count as redundancy.
    std::int32_t dependent_constraints = 0;
    bool solved = false;
    bool covariance_known = false;
    bool closed_form_allowed = true;
    // solve() fits about the centroid of the points and moves the result back (see
    // coordinate_reduction.h). The two families set it: their figures map their parameters
    // and members by translate_parameters / translate_members. A figure of its own that
    // refers to input coordinates elsewhere (a constant that is a coordinate) leaves it off.
    bool fits_about_centroid = false;
    Mat work1, work2, work3, work4, work5;  // family work matrices; work3 is dim x u
    Vec outline;
    Float constraint_weight = 1.0e7;
    std::time_t start_time = 0;
    std::int32_t clock_start = 0, clock_end = 0;
    std::int32_t iteration_clock_start = 0, iteration_clock_end = 0;
    Float sig0apr = 0;
    std::int32_t attempts_made = 0;  // starts tried by this solve
    std::int32_t attempt_kept = 0;   // the start whose fit the figure holds (1-based)
    std::string kept_start;          // and its name
    std::string name;

    fit_purpose purpose = fit_purpose::job;
    // The converged fits of a subset's starts, best first, in the subset figure's job
    // coordinates.
    std::vector<fit_candidate> candidates;

    // Set by figures whose constraint rows the data pull against (a horizontal plane's
    // A = B = 0, a fixed apex angle): the rows are then held exactly, not by their weight
    // (step_solution.h), and the deviations are those of the constrained problem.
    bool constraints_exact = false;

    // Set by the adjustment when a misclosure, correction or parameter is not finite: the
    // fit then ends as failed instead of counting as converged.
    bool step_not_finite = false;
    // The spread of the points the solve works on, measured once per solve (point_spread.h).
    point_facts spread_facts;
    // Step control of one fit; the sphere and the circle ask it to keep only steps that
    // lower the sum (step_control.h).
    step_control steps;
    // No parameter's correction below this counts against convergence (solver_limits.h).
    Float correction_floor = 0;
    // Iterations the next fit may take at most, where the start policy spends a budget.
    int iteration_cap = solver_limits::max_iterations;
    enum class step_outcome { taken, shortened, held };
    step_outcome last_step = step_outcome::taken;

private:
    // The solve's centroid reduction moves the points, parameters and results of a figure.
    friend class coordinate_reduction;
    // The solver drives the figure's starts and keeps their fits.
    friend class start_policy;
    // Rows and starts that several figures share, outside any one figure's members.
    friend void axis_point_constraint(kelmo_base& f, const Float ref[3]);  // cylinder.h
    friend struct line_steps;                                              // lines.cpp
    friend struct radial_steps;                                            // sphere.cpp

    void init_parameters();  // shape, shift, angles zeroed; x and dx of length u
    void take_parameters(const Vec& values);  // values (length u) -> shape, shift, angles, x

    // ---- One fit from its start (kelmo_solver.cpp) --------------------------------------
    fit_summary iterate();
    void form_misclosures();
    bool step_retried();
    void take_step(const step_solution& step);
    void unit_weight_errors();
    void write_table_header();
    void write_iteration_line();
};
