// Figure base: construction, accessors, rotations, numeric helpers, the iteration log and
// the program clock. The solver is in kelmo_solver.cpp, the report in kelmo_report.cpp.
#include "kelmo_base.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "axis_angles.h"


namespace {

// The figures built without a covariance matrix refer to this empty one; nothing writes it.
BandMat& no_covariance() {
    // A function-local static exists before any figure's constructor binds a reference to it,
    // whatever the order of static initialisation across files.
    static BandMat empty;
    return empty;
}

// Stays nullptr until set_kelmo_log; kelmo_log then hands out the discarding stream instead.
std::ostream* log_stream = nullptr;

std::ostream& discarding_stream() {
    // A stream without a buffer fails every write: the text goes nowhere.
    static std::ostream sink(nullptr);
    return sink;
}

// Set during static initialisation, so the clock runs even if kelmo_mark_program_start is never
// called.
std::chrono::steady_clock::time_point program_start = std::chrono::steady_clock::now();

}  // namespace

const char* const kelmo_separator =
    "------------------------------------------------------------------------------------------------------------";
// Measures a copy of the literal, not kelmo_separator itself: the check holds only while the two
// strings are kept equal.
static_assert(std::char_traits<char>::length(
                  "------------------------------------------------------------------------------------------------------------") == 108);

std::ostream& kelmo_log() { return log_stream != nullptr ? *log_stream : discarding_stream(); }

void set_kelmo_log(std::ostream* stream) { log_stream = stream; }

namespace {
// 0 means the engine chooses; set_kelmo_threads turns any negative count into 0.
int thread_setting = 0;
}  // namespace

void set_kelmo_threads(int count) { thread_setting = count < 0 ? 0 : count; }

int kelmo_threads() {
    if (thread_setting > 0) return thread_setting;
    // A few threads: the work per point is small and the machine may be shared.
    const unsigned available = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0 when it cannot tell; that gives one thread, otherwise at
    // most four, so 16 cores give 4 and 2 cores give 2.
    return available == 0 ? 1 : static_cast<int>(std::min(available, 4u));
}

void kelmo_mark_program_start() { program_start = std::chrono::steady_clock::now(); }

std::int32_t kelmo_elapsed_ms() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - program_start)
                        .count();
    // Integer division drops the partial second: 2999 ms gives 2000, 999 ms gives 0.
    return static_cast<std::int32_t>(ms / 1000 * 1000);
}

// ---- Construction ----------------------------------------------------------------------

void kelmo_base::init_parameters() {
    shape.reset(a);
    shape.set_zero();
    shift.reset(dim);
    shift.set_zero();
    angles.reset(c);
    angles.set_zero();
    x.reset(u);
    x.set_zero();
    dx.reset(u);
    dx.set_zero();
}

// n, nc, equations and name stay 0 or empty here; the derived figure's constructor sets them.
kelmo_base::kelmo_base(const Mat& points_, const Vec& constants_, const Vec& approx_, int a_, int dim_, int c_)
    : points(points_),
      covariance(no_covariance()),
      approx(approx_),
      constants(constants_),
      a(a_),
      dim(dim_),
      c(c_),
      u(a_ + dim_ + c_) {
    // Runs in the body, after the initializer list has set a, dim, c and u, which fix the vector
    // lengths.
    init_parameters();
}

kelmo_base::kelmo_base(const Mat& points_, const BandMat& covariance_, const Vec& constants_, const Vec& approx_,
                       int a_, int dim_, int c_)
    : points(points_),
      covariance(covariance_),
      approx(approx_),
      constants(constants_),
      a(a_),
      dim(dim_),
      c(c_),
      u(a_ + dim_ + c_),
      covariance_known(true) {
    init_parameters();
}

kelmo_base::~kelmo_base() = default;

void kelmo_base::outline_points() {}

void kelmo_base::finish() {}

void kelmo_base::check_configuration() {}

Float kelmo_base::deviation_of(Float variance) {
    // The magnitude is taken first so a negative variance still has a root: -4 gives -2, 9 gives
    // 3.
    const Float root = std::sqrt(std::fabs(variance));
    return variance < 0 ? -root : root;
}

// ---- Accessors ---------------------------------------------------------------------------

Vec kelmo_base::get_solution() const {
    if (!solved) throw ke_exception("kelmo_base::get_solution", "The figure hasn't been solved yet");
    Vec copy(static_cast<linalg::Index>(u));
    for (int k = 1; k <= u; ++k) copy(k) = x(k);
    return copy;
}

Mat& kelmo_base::get_x() {
    if (!solved) throw ke_exception("kelmo_base::get_x", "The figure hasn't been solved yet");
    // Hands out the local points of the last iteration by reference, not the parameter vector.
    return local_points;
}

Float kelmo_base::get_apo() const {
    if (!solved) throw ke_exception("kelmo_base::get_apo", "The figure hasn't been solved yet");
    return sig0apo;
}

void kelmo_base::take_parameters(const Vec& values) {
    for (int k = 1; k <= a; ++k) shape(k) = values(k);
    for (int k = 1; k <= dim; ++k) shift(k) = values(a + k);
    for (int k = 1; k <= c; ++k) angles(k) = values(a + dim + k);
    // values must hold at least u entries; shape, shift and angles take its sections in the order
    // a, dim, c, and x takes all of it.
    for (int k = 1; k <= u; ++k) x(k) = values(k);
}

// ---- Rotations -------------------------------------------------------------------------

namespace {

void set3(Mat& M, Float m11, Float m12, Float m13, Float m21, Float m22, Float m23, Float m31,
          Float m32, Float m33) {
    M.reset(3, 3);
    M(1, 1) = m11, M(1, 2) = m12, M(1, 3) = m13;
    M(2, 1) = m21, M(2, 2) = m22, M(2, 3) = m23;
    M(3, 1) = m31, M(3, 2) = m32, M(3, 3) = m33;
}

void set2(Mat& M, Float m11, Float m12, Float m21, Float m22) {
    M.reset(2, 2);
    M(1, 1) = m11, M(1, 2) = m12;
    M(2, 1) = m21, M(2, 2) = m22;
}

}  // namespace

void kelmo_base::rotation_x(bool use_angle) {
    const Float t = use_angle ? angles(1) : 0.0;
    const Float s = std::sin(t), co = std::cos(t);
    // An angle of 0 gives the identity; +sin sits above the diagonal in the y-z block.
    set3(R_omega, 1, 0, 0, 0, co, s, 0, -s, co);
}

void kelmo_base::rotation_y(bool use_angle) {
    const Float t = use_angle ? angles(2) : 0.0;
    const Float s = std::sin(t), co = std::cos(t);
    set3(R_fi, co, 0, -s, 0, 1, 0, s, 0, co);
}

void kelmo_base::rotation_z(bool use_angle) {
    const Float t = use_angle ? angles(3) : 0.0;
    const Float s = std::sin(t), co = std::cos(t);
    set3(R_kappa, co, s, 0, -s, co, 0, 0, 0, 1);
}

void kelmo_base::rotation_2d(bool use_angle) {
    const Float t = use_angle ? angles(1) : 0.0;
    const Float s = std::sin(t), co = std::cos(t);
    set2(R2, co, s, -s, co);
}

void kelmo_base::rotation_x_derivative() {
    const Float s = std::sin(angles(1)), co = std::cos(angles(1));
    Mat d;
    // Uses R_kappa and R_fi as they stand, so rotation_z and rotation_y must have been built from
    // the current angles first.
    set3(d, 0, 0, 0, 0, -s, co, 0, -co, -s);
    dR_domega = R_kappa * R_fi * d;
}

void kelmo_base::rotation_y_derivative() {
    const Float s = std::sin(angles(2)), co = std::cos(angles(2));
    Mat d;
    set3(d, -s, 0, -co, 0, 0, 0, co, 0, -s);
    // Needs R_kappa and R_omega built from the current angles before the call.
    dR_dfi = R_kappa * d * R_omega;
}

void kelmo_base::rotation_z_derivative() {
    const Float s = std::sin(angles(3)), co = std::cos(angles(3));
    Mat d;
    set3(d, -s, co, 0, -co, -s, 0, 0, 0, 0);
    // Needs R_fi and R_omega built from the current angles before the call.
    dR_dkappa = d * R_fi * R_omega;
}

void kelmo_base::rotation_2d_derivative() {
    const Float s = std::sin(angles(1)), co = std::cos(angles(1));
    set2(dR2, -s, co, -co, -s);
}

// ---- Numeric helpers ---------------------------------------------------------------------

Float kelmo_base::quadrant_angle(Float a_, Float b_) {
    constexpr Float pi = std::numbers::pi;
    // A b of 0 with a of 0 or not-a-number also gives -pi/2.
    if (b_ == 0) return a_ > 0 ? pi / 2 : -pi / 2;
    // The arctangent of the magnitudes lies in [0, pi/2]; the sign cases pick the quadrant, e.g. a
    // = 1, b = -1 gives t = pi/4 and the result 3pi/4.
    const Float t = std::atan(std::fabs(a_) / std::fabs(b_));
    if (a_ >= 0 && b_ > 0) return t;
    if (a_ >= 0 && b_ < 0) return pi - t;
    if (a_ <= 0 && b_ < 0) return pi + t;
    if (a_ <= 0 && b_ > 0) return -t;
    // Reached only when a comparison fails on not-a-number in a or b.
    return 0;
}

Float kelmo_base::determinant(const Mat& M) {
    if (M.rows() != M.cols()) throw ke_exception("kelmo_base::determinant", "BadRank");
    const int m = static_cast<int>(M.rows());
    if (m == 0) return 1;  // the empty product; never asked for by the engine
    if (m == 1) return M(1, 1);
    Float sum = 0;
    for (int i = 1; i <= m; ++i) {
        Mat minor(static_cast<linalg::Index>(m - 1), static_cast<linalg::Index>(m - 1));
        for (int r = 1, mr = 1; r <= m; ++r) {
            if (r == i) continue;
            for (int col = 2; col <= m; ++col) minor(mr, col - 1) = M(r, col);
            ++mr;
        }
        const Float term = M(i, 1) * determinant(minor);
        // Each term deletes row i and column 1, with signs alternating from + at i = 1; the
        // recursion makes the work grow like m factorial.
        sum += (i % 2 == 1) ? term : -term;
    }
    return sum;
}

Float kelmo_base::sign_of(Float value) {
    // Both comparisons fail for -0.0 and not-a-number, so they fall through to 0.
    if (value > 0) return 1;
    if (value < 0) return -1;
    return 0;
}

Float kelmo_base::vec_norm(const Vec& vec) {
    Float sum = 0;
    for (linalg::Index k = 1; k <= vec.dim(); ++k) sum += vec(k) * vec(k);
    return std::sqrt(sum);
}

Float kelmo_base::wrap_angle(Float angle) {
    constexpr Float two_pi = 2 * std::numbers::pi;
    if (std::fabs(angle) > std::numbers::pi) {
        // The fraction after subtracting the floor lies in [0, 1), so angle lands in [0, 2pi) and
        // moves down by 2pi above pi: 7 gives about 0.717, -4 gives about 2.283.
        angle = two_pi * (angle / two_pi - std::floor(angle / two_pi));
        if (angle > std::numbers::pi) angle -= two_pi;
    }
    return angle;
}

void kelmo_base::place_axis(const Float d[3], const Float* point) {
    // Only the first dim entries of point are read; without a point the shift keeps its value.
    if (point != nullptr)
        for (int j = 1; j <= dim; ++j) shift(j) = point[j - 1];
    Float omega = 0, fi = 0;
    direction_to_angles(d, omega, fi);
    angles(1) = omega;
    // Only omega and fi are set, so the figure needs c >= 2; a third angle keeps its value.
    angles(2) = fi;
}
