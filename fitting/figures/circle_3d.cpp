#include "circle_3d.h"

#include <cmath>

#include "algebraic_circle.h"
#include "geometric_circle.h"
#include "point_configuration.h"
#include "point_spread.h"

circle_3d::circle_3d(const Mat& points, const Vec& constants, const Vec& approx)
    : kelmo_parametric_base(points, constants, approx, 1, 3, 2) {
    init();
}

circle_3d::circle_3d(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : kelmo_parametric_base(points, covariance, constants, approx, 1, 3, 2) {
    init();
}

void circle_3d::init() {
    n = static_cast<int>(points.rows());
    nc = 0;
    equations = n;
    name = "circle_3d";
}

// Nothing in the engine asks for outline points.
void circle_3d::outline_points() {}

void circle_3d::linearize(int i) {
    const Float r = shape(1);
    const Float t = curve_parameters(i);
    const Float cu = std::cos(t), su = std::sin(t);
    tangent(1, 1) = -r * su;
    tangent(2, 1) = r * cu;
    work1(1, 1) = -r * cu;
    work1(2, 1) = -r * su;
    work2(1, 1) = cu;
    work2(2, 1) = su;
    mixed_derivatives(1, 1) = -su;
    mixed_derivatives(2, 1) = cu;
}

void circle_3d::inner_iteration_cfs() {
    const Float r = shape(1);
    for (int k = 1; k <= n; ++k) {
        // A point on the axis gets atan2(0, 0) = 0 and a foot point on the circle; the
        // outer iteration refuses it, since its foot point is not unique.
        const Float t = std::atan2(local_points(k, 2), local_points(k, 1));
        curve_parameters(k) = t;
        foot_local(k, 1) = r * std::cos(t);
        foot_local(k, 2) = r * std::sin(t);
        foot_local(k, 3) = 0;
    }
}

// Collinear points lie in every plane through their line and on no circle.
void circle_3d::check_configuration() {
    require_spanned_dimensions(*this, "circle_3d::check_configuration", 3, 2);
}

void circle_3d::ApproxSolution() {
    Vec no_constants;
    const Vec plane = kelmo_base::nested_solution("plane", points, no_constants);
    // plane: A, B, C, D, X0, Y0, Z0 with A x + B y + C z + D = 0 in the plane's frame,
    // which is the input frame shifted by (X0, Y0, Z0).
    Float nrm[3] = {plane(1), plane(2), plane(3)};
    const Float len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    for (Float& e : nrm) e /= len;
    const Float D = plane(4) / len;

    // The centroid of the projected points is the projection of the centroid.
    Float centre[3];
    centroid_of(points, centre);
    Float dist = D;
    for (int j = 0; j < 3; ++j) dist += nrm[j] * (centre[j] - plane(5 + j));
    for (int j = 0; j < 3; ++j) centre[j] -= dist * nrm[j];

    place_axis(nrm, centre);

    Float r = 0;
    for (int k = 1; k <= n; ++k) {
        Float s = 0;
        for (int j = 0; j < 3; ++j) s += (points(k, j + 1) - centre[j]) * (points(k, j + 1) - centre[j]);
        r += std::sqrt(s);
    }
    shape(1) = r / n;
}

start_list circle_3d::starts() {
    return {{"the plane's circle with the mean distance", [this] { ApproxSolution(); }, false},
            {"the geometric circle in space", [this] { in_space_start(); }, true},
            {"the algebraic circle in the plane", [this] { in_plane_start(in_plane::algebraic); }, true},
            {"the algebraic circle mirrored through the centroid", [this] { in_plane_start(in_plane::mirrored); },
             true}};
}

void circle_3d::in_space_start() {
    circle_in_space_fit fit;
    if (!geometric_circle_in_space(points, fit) || fit.flat)
        throw ke_exception("circle_3d::in_space_start", "The points have no geometric circle");
    place_axis(fit.normal, fit.centre);
    shape(1) = fit.radius;
}

void circle_3d::in_plane_start(in_plane way) {
    ApproxSolution();
    // The points in the start's frame R_fi R_omega (p - P0): their plane is z = 0.
    rotation_x(true);
    rotation_y(true);
    rotation_z(false);
    const Mat rot = R_kappa * R_fi * R_omega;
    Mat projected(static_cast<linalg::Index>(n), 2);
    for (int i = 1; i <= n; ++i)
        for (int r = 1; r <= 2; ++r) {
            Float sum = 0;
            for (int j = 1; j <= 3; ++j) sum += rot(r, j) * (points(i, j) - shift(j));
            projected(i, r) = sum;
        }
    Float g[2];
    centroid_of(projected, g);
    Float c[2] = {0, 0}, radius = 0;
    if (!algebraic_circle(projected, 2, c, radius)) {
        throw ke_exception("circle_3d::in_plane_start", "The points have no algebraic circle");
    }
    if (way == in_plane::mirrored)
        for (int r = 0; r < 2; ++r) c[r] = 2 * g[r] - c[r];
    for (int j = 1; j <= 3; ++j) shift(j) += rot(1, j) * c[0] + rot(2, j) * c[1];
    shape(1) = radius;
}

const char* circle_3d::flat_limit() const { return "line"; }

void circle_3d::write_heading(std::ostream& out) {
    out << '\n' << name << " (without constraints)";
    if (solved) write_local_z_axis(out, "The normal vector of circle_3d is: ", R);
    out << '\n' << "The equation of circle_3d (by ISO 10360-6) is x=r*cos(u), y=r*sin(u), z=0";
    out << '\n'
        << "Computed constants and their mean errors are (in order "
           "R,mR,X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],mfi[rad])";
}
