// The starts of the elliptic cylinder's iteration. The first is the nested circular
// cylinder's axis with the spread of the section; further ones are the ellipse fitted to the
// section on that axis and axes along the section's two principal directions.
#include <algorithm>
#include <cmath>
#include <vector>

#include "axis_angles.h"
#include "axis_scan.h"
#include "cylinder_e.h"
#include "ellipse_foot_point.h"
#include "kelmo_parametric_base.h"
#include "point_spread.h"
#include "section_ellipse.h"
#include "start_values.h"

namespace {

Vec parameter_vector(Float A, Float B, const Float point[3], Float omega, Float fi, Float kappa) {
    Vec v(8);
    v(1) = A;
    v(2) = B;
    for (int j = 1; j <= 3; ++j) v(2 + j) = point[j - 1];
    v(6) = omega;
    v(7) = fi;
    v(8) = kappa;
    return v;
}

}  // namespace

// The start: the axis of a nested cylinder fit, A, B and kappa from the spread of the points
// across it.
Vec cylinder_e::start_on_nested_cylinder() {
    Vec no_constants;
    // cylinder: R, X0, Y0, Z0, omega, fi
    const Vec cyl = kelmo_base::nested_solution("cylinder", points, no_constants);
    // A = B would leave kappa undetermined (it jumps by about pi per iteration): the section's
    // own spread gives both semi-axes and the direction of the longer.
    const Float p[3] = {cyl(2), cyl(3), cyl(4)};
    const section_spread spread = spread_across_axis(points, p, cyl(5), cyl(6));
    return parameter_vector(spread.semi_major, spread.semi_minor, p, cyl(5), cyl(6), spread.kappa);
}

// The start on the axis through `point` along (omega, fi) with A, B and kappa from the
// spread of the points across it; empty when they have no spread across it.
Vec cylinder_e::start_from_spread(const Float point[3], Float omega, Float fi) const {
    const section_spread spread = spread_across_axis(points, point, omega, fi);
    if (!(spread.semi_minor > 0)) return Vec();
    return parameter_vector(spread.semi_major, spread.semi_minor, point, omega, fi, spread.kappa);
}

// The start on the axis along the points' largest spread, for a section so flat that the
// nested cylinder finds no fit; empty when the points have no spread across it.
Vec cylinder_e::start_along_longest_spread() const {
    const principal_axes axes = principal_directions(points);
    Float omega = 0, fi = 0;
    direction_to_angles(axes.scatter.vectors[0], omega, fi);
    return start_from_spread(axes.centroid, omega, fi);
}

// The start on the axis through `point` along (omega, fi) whose section is the ellipse fitted
// to the points' projections across it; empty when they give no ellipse.
Vec cylinder_e::start_on_section_ellipse(const Float point[3], Float omega, Float fi) const {
    // The local x and y axes of (omega, fi) at kappa = 0: the first two rows of R_fi R_omega.
    Float ex[3], ey[3];
    section_axes(omega, fi, ex, ey);
    std::vector<Float> x, y;
    for (int k = 1; k <= n; ++k) {
        Float px = 0, py = 0;
        for (int j = 0; j < 3; ++j) {
            px += (points(k, j + 1) - point[j]) * ex[j];
            py += (points(k, j + 1) - point[j]) * ey[j];
        }
        x.push_back(px);
        y.push_back(py);
    }
    const plane_ellipse e = fit_plane_ellipse(x, y);
    if (!e.found) return Vec();
    Float centre[3];
    for (int j = 0; j < 3; ++j) centre[j] = point[j] + e.cx * ex[j] + e.cy * ey[j];
    return parameter_vector(e.major, e.minor, centre, omega, fi, e.angle);
}

// The further starts from `first_start`: the section ellipse on its axis (0), the axes along
// the two principal directions of its section (1, 2). Empty when there is none.
Vec cylinder_e::further_start(int which) const {
    if (first_start.dim() == 0) return Vec();
    const Vec& first = first_start;
    const Float omega = first(6), fi = first(7), kappa = first(8);
    if (which == 0) {
        const Float axis_point[3] = {first(3), first(4), first(5)};
        return start_on_section_ellipse(axis_point, omega, fi);
    }
    // The local x and y axes of (omega, fi, kappa): the first two rows of R_kappa R_fi R_omega.
    const Float sk = std::sin(kappa), ck = std::cos(kappa);
    Float ex[3], ey[3];
    section_axes(omega, fi, ex, ey);
    Float d[3];
    for (int j = 0; j < 3; ++j) d[j] = which == 1 ? ck * ex[j] + sk * ey[j] : -sk * ex[j] + ck * ey[j];
    const principal_axes axes = principal_directions(points);
    Float om = 0, f = 0;
    direction_to_angles(d, om, f);
    Vec across = start_on_section_ellipse(axes.centroid, om, f);
    if (across.dim() == 0) across = start_from_spread(axes.centroid, om, f);
    return across;
}

void cylinder_e::take_start(const Vec& values) {
    shape(1) = values(1);
    shape(2) = values(2);
    for (int j = 1; j <= 3; ++j) shift(j) = values(2 + j);
    for (int j = 1; j <= 3; ++j) angles(j) = values(5 + j);
}

void cylinder_e::ApproxSolution() {
    try {
        first_start = start_on_nested_cylinder();
    } catch (const ke_exception&) {
        // A section of A/B well above 2 can leave every start of the cylinder without a fit.
        first_start = start_along_longest_spread();
        if (first_start.dim() == 0) throw;
        kelmo_log() << "\nThe nested cylinder has no fit: the start takes the points' longest spread as the axis";
    }
    take_start(first_start);
}

namespace {

// The rms distance of the pairs from the ellipse fitted to them; not a number without one.
Float ellipse_rms(const std::vector<Float>& x, const std::vector<Float>& y) {
    const plane_ellipse e = fit_plane_ellipse(x, y);
    if (!e.found) return std::nan("");
    const Float c = std::cos(e.angle), s = std::sin(e.angle);
    Float sum = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        // The pair in the ellipse's own frame: centred, the major semi-axis along the first axis.
        const Float u = (x[k] - e.cx) * c + (y[k] - e.cy) * s, v = -(x[k] - e.cx) * s + (y[k] - e.cy) * c;
        Float fu = 0, fv = 0;
        if (!nearest_point_on_ellipse(e.major, e.minor, u, v, fu, fv)) return std::nan("");
        sum += (u - fu) * (u - fu) + (v - fv) * (v - fv);
    }
    return std::sqrt(sum / static_cast<Float>(x.size()));
}

}  // namespace

Vec cylinder_e::scanned_start_of(std::size_t k) {
    if (!scan_made) {
        const principal_axes axes = principal_directions(points);
        // The scan judges each direction on at most about 50 of the points.
        const int stride = 1 + n / 50;
        const auto rms_about = [&](const Float* d) {
            const axis_frame_points p(points, d, axes.centroid, stride);
            return ellipse_rms(p.x, p.y);
        };
        // Directions closer than 15 degrees lead to the same fit.
        for (const scanned_axis& axis : best_scan_directions(rms_about, scanned_start_count(*this), 0.26)) {
            Float omega = 0, fi = 0;
            direction_to_angles(axis.d, omega, fi);
            const Vec start = start_on_section_ellipse(axes.centroid, omega, fi);
            if (start.dim() != 0) scanned.push_back(start);
        }
        scan_made = true;
    }
    return k < scanned.size() ? scanned[k] : Vec();
}

start_list cylinder_e::starts() {
    const auto from_scan = [this](std::size_t k) {
        const Vec values = scanned_start_of(k);
        if (values.dim() == 0) throw ke_exception("cylinder_e::starts", "The scan gives no such start");
        take_start(values);
    };
    const auto further = [this](int which) {
        return [this, which] {
            const Vec values = further_start(which);
            if (values.dim() == 0) throw ke_exception("cylinder_e::starts", "The points give no such start");
            take_start(values);
        };
    };
    start_list list = {{"the nested cylinder's axis with the section's spread", [this] { ApproxSolution(); }, false},
                       {"the section's ellipse on that axis", further(0), true},
                       {"the axis along the section's larger spread", further(1), true},
                       {"the axis along the section's smaller spread", further(2), true}};
    append_scanned_starts(list, *this, "a scan of section ellipses", from_scan);
    return list;
}

const char* cylinder_e::flat_limit() const { return "plane"; }
