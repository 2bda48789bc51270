/*
 * Fits an elliptic cylinder by supplying, point by point, the pieces the implicit base needs to
 * fit it. init counts one condition per point plus a single axis-point row, and takes ref from the
 * points. linearize evaluates F at the foot point and at the measured point, together with the
 * gradient and the shape derivatives. Foot points come from the base's general search until
 * exact_foot_point is first used; after that the ellipse search serves every point while it
 * succeeds.
 */
#include "cylinder_e.h"

#include <cmath>

#include "cylinder.h"
#include "ellipse_foot_point.h"
#include "kelmo_parametric_base.h"
#include "point_configuration.h"

cylinder_e::cylinder_e(const Mat& points, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, constants, approx, 2, 3, 3) {
    init();
}

cylinder_e::cylinder_e(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, covariance, constants, approx, 2, 3, 3) {
    init();
}

void cylinder_e::init() {
    n = static_cast<int>(points.rows());
    nc = 1;
    // One foot-point condition row per point, plus the single axis-point row (nc = 1).
    equations = n + nc;
    name = "cylinder_e";
    closed_form_allowed = false;
    // Fills ref, which the axis-point row added in linearize(1) uses.
    reference_point_of_points(ref);
}

// Nothing in the engine asks for outline points.
void cylinder_e::outline_points() {}

void cylinder_e::resize_work_matrices() {
    kelmo_implicit_base::resize_work_matrices();
    exact_feet_only = false;
}

void cylinder_e::linearize(int i) {
    const Mat& lp = local_points;
    const Mat& fl = foot_local;
    const Float A_ = shape(1), B_ = shape(2);
    const Float a2 = A_ * A_, b2 = B_ * B_, a3 = a2 * A_, b3 = b2 * B_;
    const Float x = fl(i, 1), y = fl(i, 2);
    const Float px = lp(i, 1), py = lp(i, 2);
    F_foot = x * x / a2 + y * y / b2 - 1;
    F_point = px * px / a2 + py * py / b2 - 1;
    gradient(1, 1) = 2 * x / a2;
    gradient(2, 1) = 2 * y / b2;
    // Row 1 of work2 holds dF/dA and dF/dB, for example d(x^2/A^2)/dA = -2x^2/A^3; rows 2 and 3
    // hold the gradient's derivatives by A and B.
    work2(1, 1) = -2 * x * x / a3;
    work2(1, 2) = -2 * y * y / b3;
    work2(2, 1) = -4 * x / a3;
    work2(3, 2) = -4 * y / b3;
    // These Hessian entries and the constraint row depend only on the parameters, so only point
    // 1's call writes them.
    if (i != 1) return;
    work1(1, 1) = 2 / a2;
    work1(2, 2) = 2 / b2;
    axis_point_constraint(*this, ref);  // the kappa column stays 0
}

void cylinder_e::inner_iteration_no_cfs() {
    const Mat& lp = local_points;
    // If any exact search fails, this iteration falls back to the general search for all points.
    if (exact_feet_only && all_exact_foot_points()) return;
    kelmo_implicit_base::inner_iteration_no_cfs();
    const Float A_ = std::fabs(shape(1)), B_ = std::fabs(shape(2));
    for (int k = 1; k <= n; ++k) {
        if (lp(k, 1) != 0 || lp(k, 2) != 0) continue;
        // For example, with A = 2 and B = 3 an on-axis point gets the foot (2, 0, z).
        foot_local(k, 1) = A_ <= B_ ? A_ : 0;
        foot_local(k, 2) = A_ <= B_ ? 0 : B_;
        foot_local(k, 3) = lp(k, 3);
    }
}

bool cylinder_e::exact_foot_point(int i) {
    const Mat& lp = local_points;
    Float x = 0, y = 0;
    if (!nearest_point_on_ellipse(std::fabs(shape(1)), std::fabs(shape(2)), lp(i, 1), lp(i, 2), x, y))
        return false;
    foot_local(i, 1) = x;
    foot_local(i, 2) = y;
    foot_local(i, 3) = lp(i, 3);
    // A fit that needed it once takes every foot point from here from now on.
    exact_feet_only = true;
    return true;
}

bool cylinder_e::all_exact_foot_points() {
    for (int k = 1; k <= n; ++k)
        if (!exact_foot_point(k)) return false;
    return true;
}

// Collinear points lie on every elliptic cylinder that touches their line, coplanar ones on
// the elliptic cylinder over their ellipse in every direction.
void cylinder_e::check_configuration() {
    require_spanned_dimensions(*this, "cylinder_e::check_configuration", 3, 3);
}

void cylinder_e::write_heading(std::ostream& out) {
    out << '\n' << name << " (without constraints)";
    if (solved)
        write_local_z_axis(out, ("The normal vector of " + name + " axis is: ").c_str(), R);
    out << '\n' << "The equation of " << name << " is x^2/A^2+y^2/B^2-1=0";
    out << '\n'
        << "Computed parameters and their standard deviations are (in order "
           "A,mA,B,mB,X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],mfi[rad],kapa[rad],"
           "mkapa[rad])";
}

void cylinder_e::translate_members(const Float* t) {
    // ref moves with the points, so the axis-point row keeps referring to the same place in the
    // data.
    for (int j = 0; j < 3; ++j) ref[j] += t[j];
}
