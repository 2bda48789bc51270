#include "cone.h"

#include <algorithm>
#include <cmath>

#include "cylinder.h"
#include "kelmo_parametric_base.h"
#include "point_configuration.h"
#include "start_values.h"
#include "surface_bend.h"

namespace {

constexpr Float pi = 3.14159265358979323846;

const char* const cone_equation =
    "The equation of cone (by ISO 10360-6) is (1/2)*(x^2+y^2-(r-z*tg(psi/2))^2)=0";
const char* const cone_legend =
    "Computed parameters and their standard deviations are (in order "
    "psi[rad],mpsi[rad],R,mR,X0,mX0,Y0,mY0,Z0,mZ0,omega[rad],momega[rad],fi[rad],mfi[rad])";

}  // namespace

void cone_foot_point(Float psi, Float r, Float x, Float y, Float z, Float foot[3]) {
    if (psi == 0) {
        cylinder_foot_point(r, x, y, z, foot);
        return;
    }
    const Float h = psi / 2;
    const Float t = std::tan(h), k = std::cos(h);
    const Float rho = planar_norm(x, y);
    // The point is on or beyond the line through the apex perpendicular to the generator
    // when (t rho + r/t - z) has not the sign of psi; multiplied by t this needs no division
    // by a small t.
    if (t * t * rho + r - z * t <= 0) {
        foot[0] = 0;
        foot[1] = 0;
        foot[2] = r / t;
        return;
    }
    // Projection onto the generator in the half-plane of the point. With l = t rho + r/t:
    // |sin(psi) (l - z)| / 2 and r/t - k^2 (l - z), written without the large r/t of a
    // nearly cylindrical cone.
    const Float half_v = std::fabs(std::sin(psi) * (t * rho - z) / 2 + k * k * r);
    const Float ux = rho == 0 ? 1 : x / rho, uy = rho == 0 ? 0 : y / rho;
    foot[0] = half_v * ux;
    foot[1] = half_v * uy;
    foot[2] = std::sin(psi) / 2 * (r - rho) + k * k * z;
}

// ---- cone ----------------------------------------------------------------------------------

cone::cone(const Mat& points, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, constants, approx, 2, 3, 2) {
    init();
}

cone::cone(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, covariance, constants, approx, 2, 3, 2) {
    init();
}

void cone::init() {
    n = static_cast<int>(points.rows());
    nc = 1;
    equations = n + nc;
    name = "cone";
    reference_point_of_points(ref);
}

// Nothing in the engine asks for outline points.
void cone::outline_points() {}

void cone::linearize(int i) {
    const Mat& lp = local_points;
    const Mat& fl = foot_local;
    const Float psi = shape(1), r = shape(2);
    const Float t = std::tan(psi / 2), k = std::cos(psi / 2);
    const Float x = fl(i, 1), y = fl(i, 2), z = fl(i, 3);
    const Float px = lp(i, 1), py = lp(i, 2), pz = lp(i, 3);
    const Float rz = r - z * t, rp = r - pz * t;
    F_foot = (x * x + y * y - rz * rz) / 2;
    F_point = (px * px + py * py - rp * rp) / 2;
    gradient(1, 1) = x;
    gradient(2, 1) = y;
    gradient(3, 1) = t * rz;
    work2(1, 1) = rz * z / (2 * k * k);
    work2(1, 2) = t * z - r;
    work2(4, 1) = (r / 2 - t * z) / (k * k);
    work2(4, 2) = t;
    if (i != 1) return;
    work1(1, 1) = 1;
    work1(2, 2) = 1;
    work1(3, 3) = -t * t;
    axis_point_constraint(*this, ref);
}

void cone::inner_iteration_cfs() {
    const Mat& lp = local_points;
    // psi as a parameter of the figure: its value in (-pi, pi].
    if (shape(1) < -pi || shape(1) > pi) shape(1) = kelmo_base::wrap_angle(shape(1));
    const Float psi = shape(1), r = shape(2);
    Float foot[3];
    for (int k = 1; k <= n; ++k) {
        cone_foot_point(psi, r, lp(k, 1), lp(k, 2), lp(k, 3), foot);
        for (int j = 1; j <= 3; ++j) foot_local(k, j) = foot[j - 1];
    }
}

// Collinear points lie on every cone that touches their line, coplanar ones on every cone
// over their conic section (the apex anywhere along a line). cone_angle starts from a free
// cone, so it refuses the same sets.
void cone::check_configuration() {
    require_spanned_dimensions(*this, "cone::check_configuration", 3, 3);
}

void cone::ApproxSolution() { start_by(route::cylinder); }

const char* cone::flat_limit() const { return "plane"; }

start_list cone::starts() {
    start_list list = {{"the nested cylinder", [this] { start_by(route::cylinder); }, false},
                       {"the axis of the points' line", [this] { start_by(route::line); }, false},
                       {"the points' circle", [this] { start_by(route::circle); }, false},
                       {"the bend of the points' surface", [this] { start_on_surface_bend(0, 1); }, true}};
    add_scan_starts(list);
    return list;
}

void cone::add_scan_starts(start_list& list) {
    append_scanned_starts(list, *this, "a scan of sections", [this](std::size_t k) { start_from_scan(k); });
}

section_fit cone::section_of(const axis_frame_points& p) const { return cone_section(p); }

// The section's radius r0 + slope h along d is the cone's R - z tan(psi / 2): psi from the slope.
void cone::start_from_scan(std::size_t k) {
    const scanned_start& s = scan.start(
        k, *this, [this](const axis_frame_points& p) { return section_of(p); }, "cone::start_from_scan");
    place_axis(s.d, s.point);
    shape(1) = -2 * std::atan(s.slope);
    shape(2) = s.r0;
    after_scan_start();
}

void cone::start_on_surface_bend(Float psi, int way) {
    surface_bend bend;
    Float centre[3], radius = 0;
    if (!bend_of(points, bend) || !centre_across(bend, centre, radius))
        throw ke_exception("cone::start_on_surface_bend", "The points' surface has no bend");
    const Float half = way * psi / 2;
    Float d[3], along = 0;
    for (int j = 0; j < 3; ++j) {
        d[j] = std::cos(half) * bend.along[j] + std::sin(half) * bend.normal[j];
        along += (bend.point[j] - centre[j]) * d[j];
    }
    Float foot[3], r2 = 0;
    for (int j = 0; j < 3; ++j) {
        foot[j] = centre[j] + along * d[j];
        r2 += (bend.point[j] - foot[j]) * (bend.point[j] - foot[j]);
    }
    place_axis(d, foot);
    shape(1) = psi;
    shape(2) = std::sqrt(r2);
}

void cone::start_by(route way) {
    Vec no_constants;
    shape(1) = 0;
    if (way == route::cylinder) {
        // cylinder: R, X0, Y0, Z0, omega, fi
        const Vec cyl = kelmo_base::nested_solution("cylinder", points, no_constants);
        shape(2) = cyl(1);
        for (int j = 1; j <= 3; ++j) shift(j) = cyl(j + 1);
        angles(1) = cyl(5);
        angles(2) = cyl(6);
    } else if (way == route::line) {
        // line_3d: X0, Y0, Z0, omega, fi; R the mean distance of the points from that axis.
        const Vec line = kelmo_base::nested_solution("line_3d", points, no_constants);
        for (int j = 1; j <= 3; ++j) shift(j) = line(j);
        angles(1) = line(4);
        angles(2) = line(5);
        const Float p[3] = {line(1), line(2), line(3)};
        Float d[3];
        axis_direction(line(4), line(5), d);
        shape(2) = mean_distance_from_axis(points, p, d);
    } else {
        // circle_3d: R, X0, Y0, Z0, omega, fi
        const Vec circle = kelmo_base::nested_solution("circle_3d", points, no_constants);
        shape(2) = circle(1);
        for (int j = 1; j <= 3; ++j) shift(j) = circle(j + 1);
        angles(1) = circle(5);
        angles(2) = circle(6);
    }
}

void cone::write_heading(std::ostream& out) {
    out << '\n' << name << " (without constraints)";
    if (solved)
        write_local_z_axis(out, ("The normal vector of " + name + " axis is: ").c_str(), R);
    out << '\n' << cone_equation;
    out << '\n' << cone_legend;
}

// ---- cone_angle ----------------------------------------------------------------------------

cone_angle::cone_angle(const Mat& points, const Vec& constants, const Vec& approx) : cone(points, constants, approx) {
    init();
}

cone_angle::cone_angle(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : cone(points, covariance, constants, approx) {
    init();
}

void cone_angle::init() {
    nc = 2;
    equations = n + nc;
    name = "cone_angle";
    // The apex angle is a condition the points pull against: held exactly at any extent.
    constraints_exact = true;
    psi0 = constants(1);
}

void cone_angle::ApproxSolution() {
    Vec no_constants;
    // cone: psi, R, X0, Y0, Z0, omega, fi
    const Vec free_cone = kelmo_base::nested_solution("cone", points, no_constants);
    shape(2) = free_cone(2);
    for (int j = 1; j <= 3; ++j) shift(j) = free_cone(j + 2);
    angles(1) = free_cone(6);
    angles(2) = free_cone(7);
    shape(1) = free_cone(1);
    open_as_fixed();
}

// Setting psi0 on the mirror of a cone would start from one opening the other way, from which
// the fit does not come back.
void cone_angle::open_as_fixed() {
    if (shape(1) * psi0 < 0) {
        angles(1) = kelmo_base::wrap_angle(angles(1) + pi);
        angles(2) = kelmo_base::wrap_angle(-angles(2));
    }
    shape(1) = psi0;
}

// Its start is a whole free cone fit, which has tried every route already; on few points
// that cone may be any, so the scans of sections with the fixed angle follow.
start_list cone_angle::starts() {
    start_list list = {
        {"the nested free cone turned to the fixed angle", [this] { ApproxSolution(); }, false},
        {"the bend of the points' surface, the cone opening one way", [this] { start_on_surface_bend(psi0, 1); }, true},
        {"the bend of the points' surface, the cone opening the other way", [this] { start_on_surface_bend(psi0, -1); },
         true}};
    add_scan_starts(list);
    return list;
}

// The cone of the fixed angle opens either way along a scanned line: the better of the two.
section_fit cone_angle::section_of(const axis_frame_points& p) const {
    const Float slope = -std::tan(psi0 / 2);
    const section_fit one = cone_section_with_slope(p, slope), other = cone_section_with_slope(p, -slope);
    if (!other.found || (one.found && one.rms <= other.rms)) return one;
    return other;
}

void cone_angle::linearize(int i) {
    cone::linearize(i);
    if (i != 1) return;
    const int row = n * dim + 2;
    A(row, 1) = 1;
    w(row) = -(shape(1) - psi0);
}

void cone_angle::write_heading(std::ostream& out) {
    out << '\n' << name << " (with fixed angle)";
    if (solved)
        write_local_z_axis(out, ("The normal vector of " + name + " axis is: ").c_str(), R);
    out << '\n' << cone_equation;
    out << '\n' << cone_legend;
}

void cone::translate_members(const Float* t) {
    for (int j = 0; j < 3; ++j) ref[j] += t[j];
}
