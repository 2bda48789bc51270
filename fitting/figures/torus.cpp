/*
 * Fits a torus whose shape(1) is the tube radius r1 and shape(2) the ring radius r2, placed by a
 * shift and two angles of its axis. Foot points come in closed form from torus_foot_point, and
 * linearize supplies the quartic F, its gradient, its second derivatives and its derivatives by
 * the radii. starts offers many ways to reach a first torus: the nested circle_3d fit, a bent
 * cylinder or spread, principal axes, scans and the surface bend. Each of them ends in take_start.
 * The nested circle, the nested cylinder and the refined scan are each kept in a member once made
 * and reused by later starts.
 */
#include "torus.h"

#include <cmath>

#include "cylinder.h"
#include "kelmo_parametric_base.h"
#include "point_configuration.h"
#include "start_values.h"
#include "surface_bend.h"
#include "torus_start.h"

// Nearest torus point to a local point: first the point c on the centre circle (radius r2) in the
// point's half-plane, then r1 along the way from c to the point. Example with r1 = 1, r2 = 3 and
// point (5,0,0): rho = 5, c = (3,0,0), d = (2,0,0), v = 2, so the foot is (4,0,0).
void torus_foot_point(Float r1, Float r2, Float x, Float y, Float z, Float foot[3]) {
    const Float rho = planar_norm(x, y);
    // On the axis every direction is equally near, so the x axis is taken to keep the foot
    // defined.
    const Float ux = rho == 0 ? 1 : x / rho, uy = rho == 0 ? 0 : y / rho;
    const Float c[3] = {r2 * ux, r2 * uy, 0};
    const Float d[3] = {x - c[0], y - c[1], z};
    const Float v = planar_norm(planar_norm(d[0], d[1]), d[2]);
    // A point on the centre circle itself (v = 0) gets its foot radially outward along (ux, uy).
    for (int j = 0; j < 3; ++j) foot[j] = c[j] + (v == 0 ? (j == 0 ? ux : j == 1 ? uy : 0) * r1
                                                         : d[j] * (r1 / v));
}

torus::torus(const Mat& points, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, constants, approx, 2, 3, 2) {
    init();
}

torus::torus(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, covariance, constants, approx, 2, 3, 2) {
    init();
}

void torus::init() {
    n = static_cast<int>(points.rows());
    nc = 0;
    // No constraint rows, so there is one equation per point.
    equations = n;
    name = "torus";
}

// Nothing in the engine asks for outline points.
void torus::outline_points() {}

void torus::linearize(int i) {
    const Mat& lp = local_points;
    const Mat& fl = foot_local;
    const Float r1 = shape(1), r2 = shape(2);
    const Float q1 = r1 * r1, q2 = r2 * r2;
    // F = ((s + r2^2 - r1^2)^2 - 4 r2^2 (x^2 + y^2)) / 4. At the foot (4,0,0) with r1 = 1, r2 = 3:
    // s = 16, e = 24, F = (576 - 576) / 4 = 0.
    auto F = [&](Float x, Float y, Float z) {
        const Float s = x * x + y * y + z * z;
        const Float e = s + q2 - q1;
        return (e * e - 4 * q2 * (x * x + y * y)) / 4;
    };
    const Float x = fl(i, 1), y = fl(i, 2), z = fl(i, 3);
    const Float s = x * x + y * y + z * z;
    F_foot = F(x, y, z);
    F_point = F(lp(i, 1), lp(i, 2), lp(i, 3));
    // dF/dx = gxy x and dF/dy = gxy y, while dF/dz = gz z, because z enters only through s.
    const Float gxy = s - q1 - q2, gz = s - q1 + q2;
    gradient(1, 1) = gxy * x;
    gradient(2, 1) = gxy * y;
    gradient(3, 1) = gz * z;
    // work1 holds the second derivatives of F by x, y and z.
    work1(1, 1) = gxy + 2 * x * x;
    work1(2, 2) = gxy + 2 * y * y;
    work1(3, 3) = gz + 2 * z * z;
    work1(1, 2) = work1(2, 1) = 2 * x * y;
    work1(1, 3) = work1(3, 1) = 2 * x * z;
    work1(2, 3) = work1(3, 2) = 2 * y * z;
    // Row 1 of work2 holds dF/dr1 = -r1 e and dF/dr2. Rows 2 to 4 hold the derivatives of the
    // three gradient components by r1 and r2.
    work2(1, 1) = -r1 * gz;
    work2(1, 2) = -r2 * (x * x + y * y - z * z - q2 + q1);
    work2(2, 1) = -2 * r1 * x;
    work2(2, 2) = -2 * r2 * x;
    work2(3, 1) = -2 * r1 * y;
    work2(3, 2) = -2 * r2 * y;
    work2(4, 1) = -2 * r1 * z;
    work2(4, 2) = 2 * r2 * z;
}

// Every foot point comes from the closed form.
void torus::inner_iteration_cfs() {
    const Mat& lp = local_points;
    const Float r1 = shape(1), r2 = shape(2);
    Float foot[3];
    for (int k = 1; k <= n; ++k) {
        torus_foot_point(r1, r2, lp(k, 1), lp(k, 2), lp(k, 3), foot);
        for (int j = 1; j <= 3; ++j) foot_local(k, j) = foot[j - 1];
    }
}

void torus::inner_iteration_no_cfs() {
    const Mat& lp = local_points;
    // After the general search, points exactly on the axis or on the centre circle are
    // overwritten. Their nearest point is a whole circle rather than a single point, so the closed
    // form's choice is used instead.
    kelmo_implicit_base::inner_iteration_no_cfs();
    const Float r1 = shape(1), r2 = shape(2);
    Float foot[3];
    for (int k = 1; k <= n; ++k) {
        const Float x = lp(k, 1), y = lp(k, 2), z = lp(k, 3);
        const Float rho = planar_norm(x, y);
        const bool on_axis = rho == 0;
        // fabs lets a negative r2 still match the centre circle.
        const bool on_centre_circle = z == 0 && rho == std::fabs(r2);
        if (!on_axis && !on_centre_circle) continue;
        torus_foot_point(r1, r2, x, y, z, foot);
        for (int j = 1; j <= 3; ++j) foot_local(k, j) = foot[j - 1];
    }
}

// A torus holds no straight piece: collinear points have no torus to fit, only ever larger ones.
void torus::check_configuration() {
    require_spanned_dimensions(*this, "torus::check_configuration", 3, 2);
}

// Starts from a nested circle_3d fit: its radius becomes r2, its centre the shift and its angles
// the axis. The value returned through apo becomes r1. The circle is stored in the given Vec for
// axis_start(-1) to reuse.
void torus::circle_start(Vec& circle) {
    Vec no_constants;
    Float apo = 0;
    // circle_3d: R, X0, Y0, Z0, omega, fi
    circle = kelmo_base::nested_solution("circle_3d", points, no_constants, &apo);
    shape(1) = apo;
    shape(2) = circle(1);
    for (int j = 1; j <= 3; ++j) shift(j) = circle(j + 1);
    angles(1) = circle(5);
    angles(2) = circle(6);
}

void torus::ApproxSolution() { circle_start(first_circle); }

start_list torus::starts() {
    // Only the first entry, the points' circle, carries false as its third field. The list order
    // decides the order in which the starts are offered.
    start_list list = {
        {"the points' circle", [this] { circle_start(first_circle); }, false},
        {"the nested cylinder bent", [this] { bent_cylinder_start(false); }, true},
        {"the axis along the points' least spread", [this] { axis_start(2); }, true},
        {"the axis of the points' circle", [this] { axis_start(-1); }, true},
        {"the axis along the points' largest spread", [this] { axis_start(0); }, true},
        {"the axis along the points' middle spread", [this] { axis_start(1); }, true},
        {"the best of a scan of axis directions",
         [this] {
             const principal_axes axes = principal_directions(points);
             Float d[3] = {0, 0, 1};
             take_start(torus_by_axis_scan(points, axes.centroid, d), d);
         },
         true},
        {"the best of a scan of the nested cylinder's bends", [this] { bent_cylinder_start(true); }, true},
        {"the tube along the points' longest spread bent", [this] { bent_spread_start(); }, true},
        {"the bend of the points' surface", [this] { surface_bend_start(); }, true}};
    // Adds one start per index k, each taken from the refined scan.
    append_scanned_starts(list, *this, "a scan of directions with their own ring centres",
                          [this](std::size_t k) { refined_scan_start(k); });
    return list;
}

// A short piece of tube: the cylinder through it, bent. The fit of the bend, or the scan of
// it (a piece of 90 degrees or more, a partial tube).
void torus::bent_cylinder_start(bool scan) {
    // The nested cylinder is fitted once and shared by the plain and scanned bent-cylinder starts.
    if (tube_cylinder.dim() == 0) {
        Vec no_constants;
        // cylinder: R, X0, Y0, Z0, omega, fi
        tube_cylinder = kelmo_base::nested_solution("cylinder", points, no_constants);
    }
    const Vec& cyl = tube_cylinder;
    const Float q[3] = {cyl(2), cyl(3), cyl(4)};
    Float t[3];
    axis_direction(cyl(5), cyl(6), t);
    Float d[3] = {0, 0, 1};
    torus_start_values start;
    // The scan of bends is used when it is asked for, or when the direct fit of the bent tube
    // fails.
    if (scan || !torus_from_bent_tube(points, std::fabs(cyl(1)), q, t, start, d))
        start = torus_by_bend_scan(points, std::fabs(cyl(1)), q, t, d);
    take_start(start, d);
}

// The piece of tube along the points' longest spread, without a cylinder fit.
void torus::bent_spread_start() {
    const principal_axes axes = principal_directions(points);
    const Float* t = axes.scatter.vectors[0];
    const Float radius = mean_distance_from_axis(points, axes.centroid, t);
    Float d[3] = {0, 0, 1};
    torus_start_values start;
    if (!torus_from_bent_tube(points, radius, axes.centroid, t, start, d))
        start = torus_by_bend_scan(points, radius, axes.centroid, t, d);
    take_start(start, d);
}

// A nearly flat patch of a large torus: its bend across is the tube's (radius R1, centre on the
// normal), its bend along that of the ring round the axis, which lies along the bend across.
void torus::surface_bend_start() {
    surface_bend bend;
    Float tube_centre[3], r1 = 0;
    if (!bend_of(points, bend) || !centre_across(bend, tube_centre, r1))
        throw ke_exception("torus::surface_bend_start", "The points' surface has no bend");
    torus_start_values start;
    start.r1 = r1;
    // A surface with no bend along has an infinite ring radius and is refused.
    const Float ring = 1 / bend.curvature_along;
    if (!std::isfinite(ring)) throw ke_exception("torus::surface_bend_start", "The points' surface has no bend along");
    for (int j = 0; j < 3; ++j) start.centre[j] = bend.point[j] + ring * bend.normal[j];
    // Example: a curvature along of 0.1 and across of 0.5 put the ring centre 10 and the tube
    // centre 2 along the normal, so r2 = |10 - 2| = 8.
    start.r2 = std::fabs(ring - 1 / bend.curvature_across);
    Float d[3] = {bend.across[0], bend.across[1], bend.across[2]};
    take_start(start, d);
}

void torus::refined_scan_start(std::size_t k) {
    // The refined scan is run once, with as many results as scanned_start_count allows. Later
    // indices read from it.
    if (!refined_scan_made) {
        const principal_axes axes = principal_directions(points);
        refined_scan = torus_by_refined_axis_scan(points, axes.centroid, scanned_start_count(*this));
        refined_scan_made = true;
    }
    // An index past the scan's results throws rather than reading out of range.
    if (k >= refined_scan.size()) throw ke_exception("torus::refined_scan_start", "The scan gives no such start");
    take_start(refined_scan[k].start, refined_scan[k].d);
}

void torus::axis_start(int direction) {
    const principal_axes axes = principal_directions(points);
    Float d[3] = {0, 0, 1};
    // A negative direction takes the axis of the points' circle, fitting it first if needed.
    // Indices 0, 1 and 2 pick the largest, middle and least principal spread.
    if (direction < 0) {
        if (first_circle.dim() == 0) circle_start(first_circle);
        axis_direction(first_circle(5), first_circle(6), d);
    } else {
        for (int j = 0; j < 3; ++j) d[j] = axes.scatter.vectors[direction][j];
    }
    take_start(torus_about_axis(points, d, axes.centroid), d);
}

// Sets both radii, then lets place_axis set the shift and angles from the axis direction d through
// start.centre.
void torus::take_start(const torus_start_values& start, const Float d[3]) {
    shape(1) = start.r1;
    shape(2) = start.r2;
    place_axis(d, start.centre);
}

const char* torus::flat_limit() const { return "plane"; }

// Always succeeds, since the closed form gives a foot for every point, axis and centre circle
// included.
bool torus::exact_foot_point(int i) {
    const Mat& lp = local_points;
    Float foot[3];
    torus_foot_point(shape(1), shape(2), lp(i, 1), lp(i, 2), lp(i, 3), foot);
    for (int j = 1; j <= 3; ++j) foot_local(i, j) = foot[j - 1];
    return true;
}

void torus::write_heading(std::ostream& out) {
    out << '\n' << name << " (without constraints)";
    // The axis normal is written only once the fit has been solved.
    if (solved)
        write_local_z_axis(out, ("The normal vector of " + name + " axis is: ").c_str(), R);
    out << '\n'
        << "The equation of torus (by ISO 10360-6) is "
           "(1/4)*(x^4+y^4+z^4+2*(x^2*y^2+y^2*z^2+z^2*x^2)-2*(r2^2+r1^2)*(x^2+y^2)+2*(r2^2-r1^2)*z^2+"
           "(r2^2-r1^2)^2=0";
    out << '\n'
        << "Computed parameters and their standard deviations are (in order "
           "R1,mR1,R2,mR2,X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],mfi[rad])";
}
