/*
 * Ranks axis directions for figures with an axis: a fixed spiral of directions over the upper half
 * sphere, a frame across each in which the points get coordinates (x, y, h), and a circle or cone
 * section fitted in that frame, judged by its radial rms. scanned_starts turns the best-ranked
 * directions into starts, section_scan computes them once and keeps them, and
 * append_scanned_starts lists one start entry per rank.
 */
#include "axis_scan.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "algebraic_circle.h"
#include "cylinder.h"

// z steps evenly through (0, 1) by the midpoints (i + 0.5) / scan_directions, so every direction
// lies in the upper half; the turn about z grows by pi (1 + sqrt 5) per index, an irrational part
// of a full turn, so neighbours fan out instead of lining up.
void scan_direction(int i, Float e[3]) {
    const Float golden_turn = std::acos(Float(-1)) * (1 + std::sqrt(Float(5)));
    const Float z = (i + 0.5) / scan_directions, side = std::sqrt(1 - z * z), turn = golden_turn * (i + 0.5);
    e[0] = side * std::cos(turn);
    e[1] = side * std::sin(turn);
    e[2] = z;
}

// e1 = d x h, with h the x axis unless |dx| >= 0.9 (d within about 26 degrees of it), then the y
// axis, so the cross product never nears zero; e2 = d x e1, and (e1, e2, d) is right-handed.
void across(const Float d[3], Float e1[3], Float e2[3]) {
    const Float h[3] = {std::fabs(d[0]) < 0.9 ? Float(1) : Float(0), std::fabs(d[0]) < 0.9 ? Float(0) : Float(1), 0};
    e1[0] = d[1] * h[2] - d[2] * h[1];
    e1[1] = d[2] * h[0] - d[0] * h[2];
    e1[2] = d[0] * h[1] - d[1] * h[0];
    const Float l = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    for (int j = 0; j < 3; ++j) e1[j] /= l;
    e2[0] = d[1] * e1[2] - d[2] * e1[1];
    e2[1] = d[2] * e1[0] - d[0] * e1[2];
    e2[2] = d[0] * e1[1] - d[1] * e1[0];
}

// With stride k only rows 1, 1 + k, 1 + 2k, ... are kept: 250 rows with stride 3 give 84 points.
axis_frame_points::axis_frame_points(const Mat& points, const Float d[3], const Float centre[3], int stride) {
    across(d, e1, e2);
    const int n = static_cast<int>(points.rows());
    for (int k = 1; k <= n; k += stride) {
        Float p[3];
        for (int j = 0; j < 3; ++j) p[j] = points(k, j + 1) - centre[j];
        x.push_back(p[0] * e1[0] + p[1] * e1[1] + p[2] * e1[2]);
        y.push_back(p[0] * e2[0] + p[1] * e2[1] + p[2] * e2[2]);
        h.push_back(p[0] * d[0] + p[1] * d[1] + p[2] * d[2]);
    }
}

std::vector<scanned_axis> best_scan_directions(const std::function<Float(const Float* d)>& rms_about, int count,
                                               Float separation) {
    std::vector<scanned_axis> all;
    for (int i = 0; i < scan_directions; ++i) {
        scanned_axis s;
        scan_direction(i, s.d);
        s.rms = rms_about(s.d);
        // A non-finite rms, such as the NaN of a direction without a section, drops the direction.
        if (std::isfinite(s.rms)) all.push_back(s);
    }
    std::stable_sort(all.begin(), all.end(), [](const scanned_axis& p, const scanned_axis& q) { return p.rms < q.rms; });
    // A direction is near a kept one when the absolute cosine exceeds cos(separation), so d and -d
    // count as one axis; separation 0.26 gives about 0.966, 15 degrees.
    const Float apart = std::cos(separation);
    std::vector<scanned_axis> best;
    for (const scanned_axis& s : all) {
        if (static_cast<int>(best.size()) >= count) break;
        bool near = false;
        for (const scanned_axis& b : best)
            near = near || std::fabs(s.d[0] * b.d[0] + s.d[1] * b.d[1] + s.d[2] * b.d[2]) > apart;
        if (!near) best.push_back(s);
    }
    return best;
}

namespace {

// The rms of the radial distances of the points from the section.
Float radial_rms(const axis_frame_points& p, const section_fit& s) {
    const int n = p.count();
    Float sum = 0;
    for (int k = 0; k < n; ++k) {
        // The section's radius at height h is |r0 + slope h|.
        const Float e = planar_norm(p.x[k] - s.a, p.y[k] - s.b) - std::fabs(s.r0 + s.slope * p.h[k]);
        sum += e * e;
    }
    return n > 0 ? std::sqrt(sum / n) : 0;
}

// The least-squares solution of rows . c = rhs through the matrix library, about the unit scale
// of the columns; false when the system is singular.
bool least_squares(const std::vector<std::vector<Float>>& rows, const std::vector<Float>& rhs, std::vector<Float>& c) {
    const int m = rows.empty() ? 0 : static_cast<int>(rows.front().size());
    if (static_cast<int>(rows.size()) < m || m == 0) return false;
    Mat N(m, m), r(m, 1);
    N.set_zero();
    r.set_zero();
    Float sums[8][8] = {}, right[8] = {};
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < m; ++j) sums[i][j] += rows[k][i] * rows[k][j];
            right[i] += rows[k][i] * rhs[k];
        }
    for (int i = 0; i < m; ++i) {
        r(i + 1, 1) = right[i];
        for (int j = 0; j < m; ++j) N(i + 1, j + 1) = sums[i][j];
    }
    Mat solution;
    try {
        solution = linalg::inverse(N) * r;
    } catch (const linalg::Exception::matvec&) {
        return false;
    }
    c.assign(static_cast<std::size_t>(m), 0);
    for (int i = 0; i < m; ++i) {
        c[static_cast<std::size_t>(i)] = solution(i + 1, 1);
        if (!std::isfinite(c[static_cast<std::size_t>(i)])) return false;
    }
    return true;
}

// The points' spread across and along the axis, for units that keep the sums' digits.
Float unit_of(const axis_frame_points& p) {
    Float sum = 0;
    for (int k = 0; k < p.count(); ++k) sum += p.x[k] * p.x[k] + p.y[k] * p.y[k] + p.h[k] * p.h[k];
    return std::sqrt(sum / std::max(1, p.count()));
}

}  // namespace

section_fit circle_section(const axis_frame_points& p, Float fixed_radius) {
    section_fit s;
    Float centre[2] = {0, 0}, radius = 0;
    if (!algebraic_circle(p.x.data(), p.y.data(), p.count(), centre, radius)) return s;
    s.found = true;
    s.a = centre[0];
    s.b = centre[1];
    s.r0 = fixed_radius > 0 ? fixed_radius : radius;
    s.rms = radial_rms(p, s);
    return s;
}

namespace {

// The cone's section, its slope fitted or, when `fixed_slope` is given, held.
section_fit fit_cone_section(const axis_frame_points& p, const Float* fixed_slope) {
    section_fit s;
    const Float unit = unit_of(p);
    // At least as many points as unknowns: five with the slope free, four with it held.
    if (!(unit > 0) || p.count() < (fixed_slope ? 4 : 5)) return s;
    std::vector<std::vector<Float>> rows;
    std::vector<Float> rhs;
    for (int k = 0; k < p.count(); ++k) {
        // (x - a)^2 + (y - b)^2 = (r0 + t h)^2 expands to these rows with c = (a, b, r0^2 - a^2 -
        // b^2, 2 r0 t, t^2); a held slope moves t^2 h^2 to the right side.
        const Float x = p.x[k] / unit, y = p.y[k] / unit, h = p.h[k] / unit;
        if (fixed_slope) {
            rows.push_back({2 * x, 2 * y, 1, h});
            rhs.push_back(x * x + y * y - *fixed_slope * *fixed_slope * h * h);
        } else {
            rows.push_back({2 * x, 2 * y, 1, h, h * h});
            rhs.push_back(x * x + y * y);
        }
    }
    std::vector<Float> c;
    // A negative h^2 coefficient has no real slope.
    if (!least_squares(rows, rhs, c) || (!fixed_slope && !(c[4] >= 0))) return s;
    const Float rr = c[2] + c[0] * c[0] + c[1] * c[1];
    if (!(rr > 0)) return s;
    s.found = true;
    s.a = c[0] * unit;
    s.b = c[1] * unit;
    s.r0 = std::sqrt(rr) * unit;
    // 2 r0 t = c1 gives a fitted slope's sign.
    s.slope = fixed_slope ? *fixed_slope : c[3] >= 0 ? std::sqrt(c[4]) : -std::sqrt(c[4]);
    s.rms = radial_rms(p, s);
    return s;
}

}  // namespace

section_fit cone_section(const axis_frame_points& p) { return fit_cone_section(p, nullptr); }

section_fit cone_section_with_slope(const axis_frame_points& p, Float slope) { return fit_cone_section(p, &slope); }

std::vector<scanned_start> scanned_starts(const Mat& points, int count,
                                          const std::function<section_fit(const axis_frame_points&)>& section) {
    Float centre[3] = {0, 0, 0};
    const int n = static_cast<int>(points.rows());
    for (int k = 1; k <= n; ++k)
        for (int j = 0; j < 3; ++j) centre[j] += points(k, j + 1) / n;
    // Directions closer than 15 degrees lead to the same fit.
    constexpr Float separation = 0.26;
    const auto rms_about = [&](const Float* d) {
        const section_fit s = section(axis_frame_points(points, d, centre));
        return s.found ? s.rms : std::nan("");
    };
    std::vector<scanned_start> starts;
    for (const scanned_axis& axis : best_scan_directions(rms_about, count, separation)) {
        const axis_frame_points p(points, axis.d, centre);
        // The section is fitted again for each kept direction; a failure skips that rank, so fewer
        // than count starts can come back.
        const section_fit s = section(p);
        if (!s.found) continue;
        scanned_start start;
        for (int j = 0; j < 3; ++j) {
            start.d[j] = axis.d[j];
            // The axis point is the section centre lifted from the frame, in the plane across d
            // through the centroid.
            start.point[j] = centre[j] + s.a * p.e1[j] + s.b * p.e2[j];
        }
        start.r0 = s.r0;
        start.slope = s.slope;
        starts.push_back(start);
    }
    return starts;
}

int scanned_start_count(const kelmo_base& f) {
    // Example: 10 parameters and 15 equations give redundancy 5, at most 10, so 60 starts; with 40
    // equations it is 30, so 3.
    const int redundancy = f.equation_count() - f.parameter_count();
    return redundancy <= f.parameter_count() ? 60 : 3;
}

std::string scanned_start_name(std::size_t k, const char* what) {
    if (k == 0) return std::string("the best axis of ") + what;
    const std::size_t place = k + 1;
    // 11, 12 and 13 (and 111 and so on) take th; otherwise the last digit picks st, nd or rd, so k
    // = 20 names the 21st best axis.
    const bool teen = place % 100 >= 11 && place % 100 <= 13;
    const char* suffix = teen ? "th" : place % 10 == 1 ? "st" : place % 10 == 2 ? "nd" : place % 10 == 3 ? "rd" : "th";
    return "the " + std::to_string(place) + suffix + " best axis of " + what;
}

void append_scanned_starts(start_list& list, const kelmo_base& figure, const char* what,
                           const std::function<void(std::size_t)>& place) {
    const std::size_t count = static_cast<std::size_t>(scanned_start_count(figure));
    for (std::size_t k = 0; k < count; ++k)
        list.push_back({scanned_start_name(k, what), [place, k] { place(k); }, true});
}

const scanned_start& section_scan::start(std::size_t k, const kelmo_base& figure, const section_fn& section,
                                         const char* where) {
    // The scan runs on the first request only; later calls reuse its starts for any k.
    if (!made) {
        starts = scanned_starts(figure.measured_points(), scanned_start_count(figure), section);
        made = true;
    }
    // A k past the starts kept (fewer when sections fail or directions lie too close) throws,
    // naming `where`.
    if (k >= starts.size()) throw ke_exception(where, "The scan gives no such start");
    return starts[k];
}
