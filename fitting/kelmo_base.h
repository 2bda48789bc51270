// kelmo_base: the abstract figure of the fitting engine.
//
// One object per figure to be fitted. It holds references to the measured data of its job
// block (points, covariance, constants, approximate values; all owned by the caller), the
// parameter vector [shape; shift; angles] and the whole state of the least-squares
// adjustment. The solver (kelmo_solver.cpp) and the report (kelmo_report.cpp) drive every
// figure through the ten virtual operations below; the two families (implicit surfaces and
// parametric curves) and the concrete figures derive from it.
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
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "linalg.h"
#include "seatable_ref.h"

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

// A failure caused by a matrix-library exception whose code and text travel along.
class ke_exception_gmv {
public:
    ke_exception_gmv(std::string where_, std::string description_, std::int32_t linalg_code_,
                     std::string linalg_description_)
        : where(std::move(where_)),
          description(std::move(description_)),
          linalg_code(linalg_code_),
          linalg_description(std::move(linalg_description_)) {}
    std::string where;
    std::string description;
    std::int32_t linalg_code;
    std::string linalg_description;
};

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

struct kelmo_attempt_state;

class kelmo_base {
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

    // ---- The ten virtual operations, in slot order ------------------------------------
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
    // 13: the k-th start (k = 1, 2, ...) other than ApproxSolution() into shape, shift,
    //     angles; false when the figure has no k-th. The solver tries them when the fit from
    //     the figure's own start does not converge or ends degenerate (below), and keeps the
    //     converged fit with the smallest sig0apo. Default: none.
    virtual bool other_start(int k);
    // 14: the parameters describe a degenerate figure that a walk from a poor start ends on
    //     (a circle of a radius far beyond the extent of its points). Default: never.
    virtual bool ends_degenerate() const;
    // 15: for a figure that keeps the best of several starts: true when its first start has
    //     converged to a fit that needs no other start. Default: false, every start runs.
    virtual bool first_fit_is_final() const;

    // ---- Solver (kelmo_solver.cpp) ------------------------------------------------------
    void solve();
    void prepare_iteration();
    void setup_weights();
    void solve_in_local_frame();
    void adjustment();
    bool is_not_converged() const;
    // Observations beyond the necessary ones: n + nc - dependent_constraints - u. The sig0
    // divide by it; at 0 no standard deviation can be computed, below 0 nothing is fitted.
    int redundancy() const { return equations - dependent_constraints - u; }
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
    int attempt_count() const { return attempts_made; }
    int kept_attempt() const { return attempt_kept; }
    const Mat& parameter_covariance() const { return Cxx; }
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
    // for another figure stops at its own start as it always did: that figure has starts
    // of its own, and a nested fit saved by restarts would move the starts of jobs that fit.
    // "kelmo_base::ApproxSolution_general()"/"Unknown figure" when no such figure exists.
    static Vec nested_solution(const std::string& keyword, const Mat& pts, const Vec& consts,
                               Float* apo = nullptr);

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
    BandMat P;            // weight matrix, order n*dim + nc
    Mat local_points;     // n x dim, points in the local frame of this iteration
    Mat foot_local;       // n x dim, foot points in the local frame
    Mat foot_global;      // n x dim, foot points in input coordinates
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
    Mat Cxx;                     // u x u covariance of the parameters
    Vec shape;                   // a
    Vec shift;                   // dim
    Vec angles;                  // c
    Vec x;                       // u, [shape; shift; angles]
    Vec w;                       // n*dim + nc misclosures
    Vec dx;                      // u, last correction
    Vec v;                       // n*dim + nc residuals
    bool solved = false;
    bool covariance_known = false;
    bool closed_form_allowed = true;
    // solve() fits about the centroid of the points and moves the result back (see
    // coordinate_reduction.h). The two families set it: their figures map their parameters
    // and members by translate_parameters / translate_members. A figure of its own that
    // refers to input coordinates elsewhere (a constant that is a coordinate) leaves it off.
    bool fits_about_centroid = false;
    Mat work1, work2, work3, work4, work5;  // family work matrices; work3 is dim x u
    Mat A;                                  // (n*dim + nc) x u design matrix
    Mat R_omega, R_fi, R_kappa, R;
    Mat dR_domega, dR_dfi, dR_dkappa;
    Mat R2, dR2;
    Vec outline;
    Float constraint_weight = 1.0e7;
    std::time_t start_time = 0;
    std::int32_t clock_start = 0, clock_end = 0;
    std::int32_t iteration_clock_start = 0, iteration_clock_end = 0;
    Float sig0apo = 0;
    Float sig0apr = 0;
    std::int32_t iterations = 0;
    std::int32_t max_attempts = 1;
    std::int32_t attempts_made = 0;
    // When set, the solver runs every one of the max_attempts starts of the figure's own
    // ApproxSolution() and keeps the converged attempt with the smallest sig0apo, instead of
    // stopping at the first that converges: for figures whose starts can each converge to a
    // wrong local minimum. Starts from approximate values, a covariance or a subset of the
    // points come from one nested fit and still stop at the first converged attempt.
    bool keep_best_attempt = false;
    // With keep_best_attempt, beyond 100 points: the first start comes from the subset's fit
    // and the figure's own starts follow on all points (each costs a fit of every point).
    bool own_starts_beyond_subset = false;
    // Cleared on a nested fit that builds the start of another figure: it then makes no
    // fits from other_start() (see nested_solution()).
    bool other_starts_allowed = true;
    // Attempts up to this number are the figure's established starts; later ones are starts
    // added for hard shapes. Those run only when the job's own fit tries every start (not in
    // a nested fit that builds another figure's start, not from approximate values, a
    // covariance or a subset), and replace the kept attempt only when their sig0apo is lower
    // by more than same_optimum_share of it and than rounding against the points' spread,
    // where an established one replaces it on any lower sig0apo. So an ordinary job keeps the
    // attempt it always kept, also where an added start reaches the same optimum in another
    // parametrization (a torus with its normal turned over).
    std::int32_t established_attempts = 1 << 30;
    Float same_optimum_share = 0;
    std::int32_t attempt_kept = 0;  // the attempt whose result the figure holds (1-based)
    std::string name;

    // Set by the adjustment when a misclosure, correction or parameter is not finite: the
    // attempt then ends as failed instead of counting as converged.
    bool step_not_finite = false;
    // sig0cont of the last adjustment (printed in the log).
    Float sig0cont = 0;
    // Set by the adjustment when the normal matrix of the last step is numerically singular
    // (pseudo-inverse, a variance that is not positive, or a condition beyond the limit):
    // the report then says that the standard deviations cannot be computed.
    bool deviations_unknown = false;
    // Set by a figure whose parameters may keep a direction that leaves the figure as it is
    // with no row fixing it: its normal matrix may be singular without harm, so only a
    // variance that is not positive hides its deviations.
    bool gauge_may_float = false;

    // Set by the figures whose steps must lower the sum (the sphere and the circle, whose
    // iteration otherwise walks off to flat figures on short arcs). Others keep every full
    // step: the circle in space, the cone and the cylinder from poor starts overshoot again
    // and again, yet cross curved valleys that a walk which may only go down crawls along
    // until the iteration limit (measured on short arcs).
    bool steps_lower_the_sum = false;
    // Step control of one attempt: a step is kept only when a weighted sum of squares at the
    // new parameters (known once their foot points are) is not above the one it left: that of
    // the coordinate rows or that of all rows (kelmo_solver.cpp says why both). Otherwise the
    // parameters go back and the step is made again, damped.
    enum class step_outcome { taken, shortened, held };
    step_outcome last_step = step_outcome::taken;
    bool have_kept_sum = false;
    Float kept_sum = 0;          // weighted sum w^T P w (all rows) at kept_x
    Float kept_coordinate_sum = 0;  // the same over the coordinate rows
    Float sum_tolerance = 0;     // rises below this count as rounding
    Float damping = 0;           // Levenberg-Marquardt lambda of the next step (0: Gauss-Newton)
    Float undamped_correction_norm = 0;  // |dx| of the last kept point before any damping
    Mat kept_N;                  // normal matrix at kept_x
    std::vector<Float> kept_atpw;  // and its right-hand side A^T P w
    bool hold_parameters = false;  // no shorter step helps: end at kept_x
    Vec kept_x;                  // the last parameters whose sum was kept

private:
    // The solve's centroid reduction moves the points, parameters and results of a figure.
    friend class coordinate_reduction;
    // Rows and starts that several figures share, outside any one figure's members.
    friend void axis_point_constraint(kelmo_base& f, const Float ref[3]);  // cylinder.h
    friend struct line_steps;                                              // lines.cpp
    friend struct radial_steps;                                            // sphere.cpp

    void init_parameters();  // shape, shift, angles zeroed; x and dx of length u
    // One attempt: the start, then the iteration. True when it converged.
    bool run_attempt();
    // After the figure's own start failed to converge (`converged` false) or ended
    // degenerate: the fits from other_start(1, 2, ...); the figure keeps the best converged
    // fit of them all. True when some fit converged.
    bool try_other_starts(bool converged);
    // A copy, with storage of its own, of what the report and finish() read of an attempt;
    // and that copy made the figure's state again.
    kelmo_attempt_state saved_attempt() const;
    void restore_attempt(const kelmo_attempt_state& best);
    int start_route = 0;         // 0: ApproxSolution(), k > 0: other_start(k)
    bool start_missing = false;  // other_start(start_route) had no start to give
    void take_parameters(const Vec& values);  // values (length u) -> shape, shift, angles, x
    // A figure of `keyword` on `pts`, solved from no approximate values; `other_starts` as
    // other_starts_allowed.
    static std::unique_ptr<kelmo_base> solved_nested(const std::string& keyword, const Mat& pts,
                                                     const Vec& consts, bool other_starts);
    void write_table_header();
    void write_iteration_line();
    void start_step_control();
    // True when the step that led to the current parameters raised the weighted sum; the
    // parameters then already hold the shorter retry (or the kept ones, when held).
    bool step_rejected(Float sum_now, Float coordinate_sum);
    bool normal_matrix_singular(const Mat& N) const;
};
