/*
 * Fits a circular cylinder, free or with its radius held, as an implicit surface in its local
 * frame. inner_iteration_cfs fills foot_local with closed-form foot points on the current
 * cylinder, and inner_iteration_no_cfs with the general search, patching points that lie exactly
 * on the axis. linearize then writes, for each point, the misclosures at the foot point and at the
 * point and the gradient; with the first point it also writes the terms that are the same for
 * every point and the rows that pin the axis point. Each start sets the shift, the angles and R
 * its own way, because no single axis finds every cylinder. ref, the centroid, is shared by every
 * start and moved with the points by translate_members.
 */
#include "cylinder.h"

#include <algorithm>
#include <cmath>

#include "algebraic_circle.h"
#include "axis_angles.h"
#include "cylinder_about_line.h"
#include "kelmo_parametric_base.h"
#include "point_configuration.h"
#include "start_values.h"
#include "surface_bend.h"

// The misclosure is d·(P0 - ref), with d = (sf, -so cf, co cf). Its derivatives in X0, Y0 and Z0
// are the components of d, and those in omega and fi are the derivatives of d dotted with (dx, dy,
// dz). Example: omega = fi = 0 gives d = (0, 0, 1), and the row reads dZ0 - dy·domega + dx·dfi =
// -dz, which pulls P0 level with ref along the axis.
void axis_point_constraint(kelmo_base& f, const Float ref[3]) {
    const int row = f.n * f.dim + 1;
    const int col = f.a + 1;  // X0; Y0, Z0, omega, fi follow
    const Float so = std::sin(f.angles(1)), co = std::cos(f.angles(1));
    const Float sf = std::sin(f.angles(2)), cf = std::cos(f.angles(2));
    const Float dx = f.shift(1) - ref[0], dy = f.shift(2) - ref[1], dz = f.shift(3) - ref[2];
    f.A(row, col) = sf;
    f.A(row, col + 1) = -so * cf;
    f.A(row, col + 2) = co * cf;
    f.A(row, col + 3) = -cf * (co * dy + so * dz);
    f.A(row, col + 4) = cf * dx + sf * so * dy - sf * co * dz;
    f.w(row) = -(sf * dx - so * cf * dy + co * cf * dz);
}

// Radial projection: (x, y) is scaled to length r and z is kept. For example, r = 2 and (3, 4, 5)
// give (1.2, 1.6, 5).
void cylinder_foot_point(Float r, Float x, Float y, Float z, Float foot[3]) {
    const Float rho = planar_norm(x, y);
    if (rho == 0) {
        foot[0] = r;
        foot[1] = 0;
    } else {
        foot[0] = r * x / rho;
        foot[1] = r * y / rho;
    }
    foot[2] = z;
}

// ---- cylinder ------------------------------------------------------------------------------

cylinder::cylinder(const Mat& points, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, constants, approx, 1, 3, 2) {
    init();
}

cylinder::cylinder(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, covariance, constants, approx, 1, 3, 2) {
    init();
}

// nc is the single axis-point row, and equations counts it together with the n points.
void cylinder::init() {
    n = static_cast<int>(points.rows());
    nc = 1;
    equations = n + nc;
    name = "cylinder";
    reference_point_of_points(ref);
}

// Nothing in the engine asks for outline points.
void cylinder::outline_points() {}

// F is (x^2 + y^2 - r^2)/2, so its gradient in x and y is (x, y) and its derivative in R is -r.
// For example, r = 2 and a local point (3, 0, z) give F_point = 2.5.
void cylinder::linearize(int i) {
    const Mat& lp = local_points;
    const Mat& fl = foot_local;
    const Float r = shape(1);
    const Float x = fl(i, 1), y = fl(i, 2);
    const Float px = lp(i, 1), py = lp(i, 2);
    F_foot = (x * x + y * y - r * r) / 2;
    F_point = (px * px + py * py - r * r) / 2;
    gradient(1, 1) = x;
    gradient(2, 1) = y;
    // The second derivatives in x and y, the derivative in R and the axis-point row do not depend
    // on the point, so they are written only with the first one.
    if (i != 1) return;
    work1(1, 1) = 1;
    work1(2, 2) = 1;
    work2(1, 1) = -r;
    axis_point_constraint(*this, ref);
}

void cylinder::inner_iteration_cfs() {
    const Mat& lp = local_points;
    const Float r = shape(1);
    Float foot[3];
    for (int k = 1; k <= n; ++k) {
        cylinder_foot_point(r, lp(k, 1), lp(k, 2), lp(k, 3), foot);
        for (int j = 1; j <= 3; ++j) foot_local(k, j) = foot[j - 1];
    }
}

void cylinder::inner_iteration_no_cfs() {
    const Mat& lp = local_points;
    kelmo_implicit_base::inner_iteration_no_cfs();
    // On the axis the gradient is 0 and the search would keep the point itself.
    const Float r = shape(1);
    Float foot[3];
    for (int k = 1; k <= n; ++k) {
        // Only points with local x and y both exactly 0 are replaced; every other point keeps the
        // foot point from the search.
        if (lp(k, 1) != 0 || lp(k, 2) != 0) continue;
        cylinder_foot_point(r, 0, 0, lp(k, 3), foot);
        for (int j = 1; j <= 3; ++j) foot_local(k, j) = foot[j - 1];
    }
}

void cylinder::approx_axis(axis_route route) {
    Vec no_constants;
    if (route == axis_route::line) {
        // line_3d: X0, Y0, Z0, omega, fi
        const Vec line = kelmo_base::nested_solution("line_3d", points, no_constants);
        for (int j = 1; j <= 3; ++j) shift(j) = line(j);
        angles(1) = line(4);
        angles(2) = line(5);
    } else if (route == axis_route::circle) {
        // circle_3d: R, X0, Y0, Z0, omega, fi
        const Vec circle = kelmo_base::nested_solution("circle_3d", points, no_constants);
        for (int j = 1; j <= 3; ++j) shift(j) = circle(j + 1);
        angles(1) = circle(5);
        angles(2) = circle(6);
    } else {
        // The second or third principal direction through the centroid. The first is the
        // axis of the line_3d fit already.
        const principal_axes axes = principal_directions(points);
        const Float* d = axes.scatter.vectors[route == axis_route::middle_spread ? 1 : 2];
        place_axis(d, axes.centroid);
    }
}

void cylinder::start_along(axis_route route) {
    approx_axis(route);
    const Float p[3] = {shift(1), shift(2), shift(3)};
    Float d[3];
    axis_direction(angles(1), angles(2), d);
    // Whatever the route to the axis, R is the mean distance of the points from it.
    shape(1) = mean_distance_from_axis(points, p, d);
}

start_list cylinder::axis_starts() {
    return {{"the axis of the points' line", [this] { start_along(axis_route::line); }, false},
            {"the axis of the points' circle", [this] { start_along(axis_route::circle); }, false},
            {"the axis along the points' middle spread", [this] { start_along(axis_route::middle_spread); }, false},
            {"the axis along the points' least spread", [this] { start_along(axis_route::least_spread); }, false}};
}

start_list cylinder::starts() {
    start_list list = axis_starts();
    list.push_back({"the circle of the section across the largest spread", [this] { start_on_section_circle(); }, true});
    list.push_back({"the bend of the points' surface", [this] { start_on_surface_bend(); }, true});
    add_scan_starts(list);
    return list;
}

void cylinder::add_scan_starts(start_list& list) {
    append_scanned_starts(list, *this, "a scan of section circles", [this](std::size_t k) { start_from_scan(k); });
}

section_fit cylinder::section_of(const axis_frame_points& p) const { return circle_section(p); }

void cylinder::start_from_scan(std::size_t k) {
    const scanned_start& s = scan.start(
        k, *this, [this](const axis_frame_points& p) { return section_of(p); }, "cylinder::start_from_scan");
    place_axis(s.d, s.point);
    shape(1) = s.r0;
}

// Collinear points lie on every cylinder that touches their line, of any radius (of the
// fixed one too, turned about the line). Points of one circle still have their cylinder.
void cylinder::check_configuration() {
    require_spanned_dimensions(*this, "cylinder::check_configuration", 3, 2);
}

// A long strip of a wide cylinder (a piece of 10 to 40 degrees) has its axis along its largest
// spread, but the line through its centroid with the mean distance is a thin cylinder inside
// the strip, a fit of its own: the section's circle puts the axis where it belongs.
void cylinder::start_on_section_circle() {
    const principal_axes axes = principal_directions(points);
    const Float* d = axes.scatter.vectors[0];
    const Float* e1 = axes.scatter.vectors[1];
    const Float* e2 = axes.scatter.vectors[2];
    // These are each point's coordinates in the plane across d through the centroid, measured
    // along e1 and e2.
    Mat section(static_cast<linalg::Index>(n), 2);
    for (int k = 1; k <= n; ++k) {
        Float u = 0, v = 0;
        for (int j = 0; j < 3; ++j) {
            const Float q = points(k, j + 1) - axes.centroid[j];
            u += q * e1[j];
            v += q * e2[j];
        }
        section(k, 1) = u;
        section(k, 2) = v;
    }
    Float centre[2], radius = 0;
    // The algebraic circle of these 2-D coordinates gives the centre and radius across the largest
    // spread; if it finds none, this start throws.
    if (!algebraic_circle(section, 2, centre, radius))
        throw ke_exception("cylinder::start_on_section_circle", "The section of the points has no circle");
    Float point[3];
    // The centre is lifted back into space as centroid + c1·e1 + c2·e2, and the axis then runs
    // along d through it.
    for (int j = 0; j < 3; ++j) point[j] = axes.centroid[j] + centre[0] * e1[j] + centre[1] * e2[j];
    place_axis(d, point);
    shape(1) = radius;
}

void cylinder::start_on_surface_bend() {
    surface_bend bend;
    Float centre[3], radius = 0;
    if (!bend_of(points, bend) || !centre_across(bend, centre, radius))
        throw ke_exception("cylinder::start_on_surface_bend", "The points' surface has no bend");
    // The axis runs along the patch's least-bend direction through the centre found across the
    // bend, with R the radius of that bend.
    place_axis(bend.along, centre);
    shape(1) = radius;
}

void cylinder::ApproxSolution() { start_along(axis_route::line); }

void cylinder::write_heading(std::ostream& out) {
    out << '\n' << name << " (without constraints)";
    if (solved) write_local_z_axis(out, ("The vector of " + name + " axis is: ").c_str(), R);
    out << '\n' << "The equation of cylinder (by ISO 10360-6) is (1/2)*(x^2+y^2-r^2)=0";
    out << '\n'
        << "Computed parameters and their standard deviations are (in order "
           "R,mR,X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],mfi[rad])";
}

// ---- cylinder_radius -----------------------------------------------------------------------

cylinder_radius::cylinder_radius(const Mat& points, const Vec& constants, const Vec& approx)
    : cylinder(points, constants, approx) {
    init();
}

cylinder_radius::cylinder_radius(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : cylinder(points, covariance, constants, approx) {
    init();
}

// nc = 2: the axis-point row plus the radius row n*dim+2 that linearize writes.
void cylinder_radius::init() {
    nc = 2;
    equations = n + nc;
    name = "cylinder_radius";
    R0 = constants(1);
}

// Unlike the free cylinder, R starts at R0 and not at the mean distance from the axis.
void cylinder_radius::start_along(axis_route route) {
    approx_axis(route);
    shape(1) = R0;
}

void cylinder_radius::ApproxSolution() { start_along(axis_route::line); }

// There are no section-circle or surface-bend starts; the last entry also carries a variant that
// walks from the axis the figure already has.
start_list cylinder_radius::starts() {
    start_list list = axis_starts();
    add_scan_starts(list);
    list.push_back({"the axis of the fixed radius walked about the points' line", [this] { about_line_start(false); },
                    true, [this] { about_line_start(true); }});
    return list;
}

void cylinder_radius::about_line_start(bool from_here) {
    // The current shift and direction are passed only when from_here; otherwise
    // cylinder_axis_about_line gets null pointers for both.
    Float here_point[3] = {shift(1), shift(2), shift(3)}, here_direction[3], point[3], d[3];
    axis_direction(angles(1), angles(2), here_direction);
    if (!cylinder_axis_about_line(points, R0, point, d, from_here ? here_point : nullptr,
                                  from_here ? here_direction : nullptr))
        throw ke_exception("cylinder_radius::about_line_start", "The points have no axis about their line");
    place_axis(d, point);
    shape(1) = R0;
}

section_fit cylinder_radius::section_of(const axis_frame_points& p) const { return circle_section(p, R0); }

void cylinder_radius::linearize(int i) {
    cylinder::linearize(i);
    if (i != 1) return;
    // Row n*dim+2 holds R: coefficient 1 in column 1 (R) and misclosure R0 - R. For example, R =
    // 5.1 and R0 = 5 give w = -0.1.
    const int row = n * dim + 2;
    A(row, 1) = 1;
    w(row) = -(shape(1) - R0);
}

void cylinder_radius::write_heading(std::ostream& out) {
    out << '\n' << name << " (with fixed radius)";
    if (solved)
        write_local_z_axis(out, ("The normal vector of " + name + " axis is: ").c_str(), R);
    out << '\n' << "The equation of cylinder (by ISO 10360-6) is (1/2)*(x^2+y^2-r^2)=0";
    out << '\n'
        << "Computed parameters and their standard deviations are (in order "
           "R,mR,X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],mfi[rad])";
}

const char* cylinder::flat_limit() const { return "plane"; }

const char* cylinder_radius::flat_limit() const { return nullptr; }

// ref moves with the points, so the axis-point row keeps measuring from the same place relative to
// them.
void cylinder::translate_members(const Float* t) {
    for (int j = 0; j < 3; ++j) ref[j] += t[j];
}
