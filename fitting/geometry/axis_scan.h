// Scans of axis directions: starts for the figures with an axis that need no start of their own.
//
// On few points (a cylinder on six) or a short piece of a figure, the nested fits and the
// principal directions of the points can all point the iteration at a wrong local minimum.
// A scan tries 200 axis directions spread evenly over the half sphere (a Fibonacci lattice)
// and judges each by how well the points' section across it fits the figure's section there:
// a circle (cylinder), a circle whose radius changes linearly along the axis (cone), an
// ellipse (elliptic cylinder). Each judgement is linear least squares, so a scan costs little
// more than one fit; its best few directions, apart from each other, become starts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "kelmo_base.h"

// Direction i (0 .. scan_directions - 1) of the scan: unit vectors over the half sphere z > 0.
inline constexpr int scan_directions = 200;
void scan_direction(int i, Float e[3]);

// Two unit vectors across the unit vector d, completing it to a right-handed frame.
void across(const Float d[3], Float e1[3], Float e2[3]);

// The points about `centre` in the frame (e1, e2, d) of an axis direction d: x, y across the
// axis, h along it. With `stride` k only every k-th point.
struct axis_frame_points {
    Float e1[3], e2[3];
    std::vector<Float> x, y, h;
    axis_frame_points(const Mat& points, const Float d[3], const Float centre[3], int stride = 1);
    int count() const { return static_cast<int>(x.size()); }
};

// A direction of a scan and how far the points lie from the figure's section across it.
struct scanned_axis {
    Float d[3] = {0, 0, 1};
    Float rms = 0;
};

// The `count` directions of the scan with the smallest finite rms_about(d), best first, no two
// of them closer than `separation` radians (as lines).
std::vector<scanned_axis> best_scan_directions(const std::function<Float(const Float* d)>& rms_about, int count,
                                               Float separation);

// ---- Sections across a direction (x, y about the centre, h along the axis) -----------------

// A circle whose radius changes linearly along the axis, r(h) = r0 + slope h (slope 0 for a
// cylinder), centred at (a, b).
struct section_fit {
    bool found = false;
    Float a = 0, b = 0, r0 = 0, slope = 0;
    Float rms = 0;  // rms of the radial distances from it
};

// The cylinder's section: the algebraic circle; with `fixed_radius` > 0 that circle's centre
// with the fixed radius.
section_fit circle_section(const axis_frame_points& p, Float fixed_radius = 0);

// The cone's section by linear least squares on (x - a)^2 + (y - b)^2 = (r0 + t h)^2:
//     x^2 + y^2 = 2 a x + 2 b y + c0 + c1 h + c2 h^2,   t^2 = c2, 2 r0 t = c1,
// or, with the slope t given (a fixed apex angle), x^2 + y^2 - t^2 h^2 on the other four.
section_fit cone_section(const axis_frame_points& p);
section_fit cone_section_with_slope(const axis_frame_points& p, Float slope);

// A start from a scan: the axis direction d, the section's centre on the axis (at the height of
// the points' centroid) and its radius there, r0, changing by `slope` per unit along d.
struct scanned_start {
    Float d[3] = {0, 0, 1};
    Float point[3] = {0, 0, 0};
    Float r0 = 0, slope = 0;
};

// The `count` best directions of a scan of the points' sections about their centroid, judged
// by `section`, as starts.
std::vector<scanned_start> scanned_starts(const Mat& points, int count,
                                          const std::function<section_fit(const axis_frame_points&)>& section);

// How many of a scan's best directions become starts: 3, and on few points (a redundancy of
// at most the number of parameters), where a fit costs next to nothing and the points leave
// many directions about as good, up to 60.
int scanned_start_count(const kelmo_base& figure);

// "the best axis of <what>", "the 2nd best axis of <what>", ...
std::string scanned_start_name(std::size_t k, const char* what);

// Appends a scan's further starts to `list`, as many as scanned_start_count(figure) and named
// by scanned_start_name(k, what); place(k) places start k (0-based) when it is tried.
void append_scanned_starts(start_list& list, const kelmo_base& figure, const char* what,
                           const std::function<void(std::size_t)>& place);

// A figure's scan of sections: made when its first start is asked for, kept for the others.
class section_scan {
public:
    using section_fn = std::function<section_fit(const axis_frame_points&)>;
    // Start k of the scan of the figure's points by `section`; throws ke_exception from
    // `where` when the scan gives fewer starts.
    const scanned_start& start(std::size_t k, const kelmo_base& figure, const section_fn& section, const char* where);

private:
    std::vector<scanned_start> starts;
    bool made = false;
};
