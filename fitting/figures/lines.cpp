#include "lines.h"

#include <algorithm>
#include <cmath>

#include "coordinate_reduction.h"
#include "cylinder.h"
#include "point_configuration.h"
#include "point_spread.h"

namespace {

// The index (1-based) of the principal direction of a scatter matrix of order m: the
// singular value with the smallest trace - sigma, i.e. the largest one; a later index wins
// only when strictly smaller. Its column of V, normalised, goes to d.
void principal_direction(const Mat& M, int m, Float* d) {
    linalg::SVD svd(M);
    const Vec W = svd.W();
    const Mat V = svd.V();
    Float trace = 0;
    for (int k = 1; k <= m; ++k) trace += M(k, k);
    int best = 1;
    for (int k = 2; k <= m; ++k)
        if (trace - W(k) < trace - W(best)) best = k;
    Float norm = 0;
    for (int k = 1; k <= m; ++k) norm += V(k, best) * V(k, best);
    norm = std::sqrt(norm);
    for (int k = 1; k <= m; ++k) d[k - 1] = V(k, best) / norm;
}

// Scatter matrix about the centroid c of the n points (columns 1 .. m).
Mat scatter_matrix(const Mat& pts, int n, int m, const Float* c) {
    Mat M(m, m);
    M.set_zero();
    for (int k = 1; k <= n; ++k)
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= m; ++j)
                M(i, j) += (pts(k, i) - c[i - 1]) * (pts(k, j) - c[j - 1]);
    return M;
}

void write_tail(std::ostream& out, const char* equation, const char* legend) {
    out << '\n' << equation;
    out << '\n' << legend;
}

}  // namespace

// The constraint row of line_2d; a friend of kelmo_base, as it writes A and w.
struct line_steps {
    // Constraint row n*dim+1: the position of the shift point along the line (cos kappa,
    // sin kappa), measured from the foot of the centroid c, is 0 (as line_3d and the figures
    // with an axis hold theirs). Held exactly: without a covariance the best line passes
    // through the centroid and the shift is the centroid itself; with one it need not.
    static void centroid_foot_constraint(kelmo_base& f, const Float* c) {
        const int row = f.n * f.dim + 1;
        const Float ck = std::cos(f.angles(1)), sk = std::sin(f.angles(1));
        const Float dx = f.shift(1) - c[0], dy = f.shift(2) - c[1];
        f.A(row, 1) = ck;
        f.A(row, 2) = sk;
        f.A(row, 3) = -sk * dx + ck * dy;
        f.w(row) = -(ck * dx + sk * dy);
    }
};

// ---- line_2d -------------------------------------------------------------------------------

line_2d::line_2d(const Mat& points, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, constants, approx, 0, 2, 1) {
    init();
}

line_2d::line_2d(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, covariance, constants, approx, 0, 2, 1) {
    init();
}

void line_2d::init() {
    n = static_cast<int>(points.rows());
    nc = 1;
    equations = n + nc;
    name = "line_2d";
    constraints_exact = true;
    Float c[3];
    centroid_of(points, c);
    cx = c[0], cy = c[1];
}

void line_2d::linearize(int i) {
    F_foot = foot_local(i, 2);
    F_point = local_points(i, 2);
    if (i == 1) {
        gradient(1, 1) = 0;
        gradient(2, 1) = 1;
        const Float centroid[2] = {cx, cy};
        line_steps::centroid_foot_constraint(*this, centroid);
    }
}

void line_2d::inner_iteration_cfs() {
    for (int k = 1; k <= n; ++k) {
        foot_local(k, 1) = local_points(k, 1);
        foot_local(k, 2) = 0;
    }
}

void line_2d::ApproxSolution() {
    shift(1) = cx;
    shift(2) = cy;
    const Float centroid[2] = {cx, cy};
    Float d[2];
    principal_direction(scatter_matrix(points, n, 2, centroid), 2, d);
    const Float k = std::acos(std::clamp(d[0], Float(-1), Float(1)));
    angles(1) = d[1] >= 0 ? k : -k;
}

void line_2d::write_heading(std::ostream& out) {
    out << '\n' << name << " (without constraints)";
    write_tail(out, "The equation of line_2d (by ISO 10360-6) is y=0",
               "Computed constants and their mean errors are (in order "
               "X0,mX0,Y0,mY0,kappa[rad],mkappa[rad])");
}

void line_2d::translate_members(const Float* t) {
    cx += t[0];
    cy += t[1];
}

// Points that are all one point lie on every line through it.
void line_2d::check_configuration() {
    require_spanned_dimensions(*this, "line_2d::check_configuration", 2, 1);
}

// ---- line_3d -------------------------------------------------------------------------------

line_3d::line_3d(const Mat& points, const Vec& constants, const Vec& approx)
    : kelmo_parametric_base(points, constants, approx, 0, 3, 2) {
    init();
}

line_3d::line_3d(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : kelmo_parametric_base(points, covariance, constants, approx, 0, 3, 2) {
    init();
}

void line_3d::init() {
    n = static_cast<int>(points.rows());
    nc = 1;
    equations = n + nc;
    name = "line_3d";
    constraints_exact = true;
    Float c[3];
    centroid_of(points, c);
    cx = c[0], cy = c[1], cz = c[2];
}

// Nothing in the engine asks for outline points.
void line_3d::outline_points() {}

void line_3d::linearize(int i) {
    if (i != 1) return;  // nothing depends on the point
    tangent(1, 1) = 0;
    tangent(2, 1) = 0;
    tangent(3, 1) = 1;
    const Float centroid[3] = {cx, cy, cz};
    axis_point_constraint(*this, centroid);
}

void line_3d::inner_iteration_cfs() {
    for (int k = 1; k <= n; ++k) {
        const Float z = local_points(k, 3);
        curve_parameters(k) = z;
        foot_local(k, 1) = 0;
        foot_local(k, 2) = 0;
        foot_local(k, 3) = z;
    }
}

void line_3d::check_configuration() {
    require_spanned_dimensions(*this, "line_3d::check_configuration", 3, 1);
}

void line_3d::ApproxSolution() {
    shift(1) = cx;
    shift(2) = cy;
    shift(3) = cz;
    const Float centroid[3] = {cx, cy, cz};
    Float d[3];
    principal_direction(scatter_matrix(points, n, 3, centroid), 3, d);
    // Point the direction away from the centroid's side of the origin (of the input
    // coordinates: the solve runs about the centroid).
    const Float* o = job_origin();
    if (d[0] * (cx - o[0]) + d[1] * (cy - o[1]) + d[2] * (cz - o[2]) > 0)
        for (Float& e : d) e = -e;
    place_axis(d);
}

void line_3d::write_heading(std::ostream& out) {
    out << '\n' << name << " (without constraints)";
    if (solved) write_local_z_axis(out, "The parallel vector of line is: ", R);
    write_tail(out, "The equation of line_3d (by ISO 10360-6) is x=0, y=0, z=u",
               "Computed constants and their mean errors are (in order "
               "X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],mfi[rad])");
}

void line_3d::translate_members(const Float* t) {
    cx += t[0];
    cy += t[1];
    cz += t[2];
}
