// The circular cylinder and its fixed-radius variant.
//
// cylinder: the implicit surface (x^2 + y^2 - R^2) / 2 = 0 of its local frame
//   R_fi R_omega (p - P0); parameters R, X0, Y0, Z0, omega, fi. The local z axis is the
//   cylinder's axis, in input coordinates d = (sin fi, -sin omega cos fi, cos omega cos fi).
// cylinder_radius: the same with R held at constants(1) by a heavily weighted row.
//
// P0 can slide along the axis without changing the surface, so one constraint row holds it
// at the point of the axis nearest to a reference point. The cone and the elliptic cylinder
// use the same row (axis_point_constraint).
#pragma once

#include <cmath>

#include <vector>

#include "axis_scan.h"
#include "kelmo_implicit_base.h"

// Writes constraint row n*dim+1 of f.A and f.w: the position of the shift point along the
// axis d(omega, fi), measured from the foot of the reference point, is 0. The shift columns
// are a+1 .. a+3, omega is column a+4, fi column a+5; every other column stays 0.
void axis_point_constraint(kelmo_base& f, const Float ref[3]);

// sqrt(x^2 + y^2) without the underflow of the squares of tiny x, y (which would give 0 for
// a point off the axis) and, in the common case, without the cost of std::hypot.
inline Float planar_norm(Float x, Float y) {
    const Float sum = x * x + y * y;
    return sum > 1e-280 && sum < 1e280 ? std::sqrt(sum) : std::hypot(x, y);
}

// The closed-form foot point on a circular cylinder of radius r (local frame) of the local
// point (x, y, z). A point on the axis has the whole circle at distance r: it gets the one in
// the direction of the local x axis, so its misclosure is r and never 0 or NaN.
void cylinder_foot_point(Float r, Float x, Float y, Float z, Float foot[3]);

class cylinder : public kelmo_implicit_base {
public:
    cylinder(const Mat& points, const Vec& constants, const Vec& approx);
    cylinder(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void outline_points() override;
    void write_heading(std::ostream& out) override;
    void check_configuration() override;
    // The axis from a nested line_3d fit (the points' direction of largest spread), R the mean
    // distance of the points from it.
    void ApproxSolution() override;
    // Four principal starts: the axis of the nested line_3d fit, of a nested circle_3d fit,
    // along the other two principal directions of the points through their centroid, each
    // with R the mean distance of the points from it; and for the free cylinder a further one,
    // the axis along the largest spread placed by the circle of the points' section, with its
    // radius. On a cylinder about as long as it is wide the points' long direction is not the
    // axis, on a long strip of a wide one the mean distance is not the radius: no one start
    // finds it every time.
    start_list starts() override;
    void linearize(int i) override;
    void inner_iteration_cfs() override;
    // The general search, but a point exactly on the axis gets the closed-form foot point.
    void inner_iteration_no_cfs() override;
    void translate_members(const Float* t) override;
    const char* flat_limit() const override;

    // Reference point: the centroid. The same for every start, so the reported axis point (the
    // one nearest to it) does not depend on the start that was kept.
    Float ref[3] = {0, 0, 0};

protected:
    // The ways to the axis of a start.
    enum class axis_route { line, circle, middle_spread, least_spread };
    // Fills the shift and the angles by the route.
    void approx_axis(axis_route route);
    // The start along the route: the axis, and R the mean distance (the fixed radius) from it.
    virtual void start_along(axis_route route);
    // The principal starts, for both cylinders.
    start_list axis_starts();
    void start_on_section_circle();
    // A further start for a nearly flat patch of a wide cylinder: the axis along the patch's
    // least bend through the centre of its bend across (surface_bend.h).
    void start_on_surface_bend();
    // Further starts: the best axes of a scan of the points' section circles, for few points
    // and short pieces, where every start above can lead to a wrong cylinder.
    void add_scan_starts(start_list& list);
    // The section circle across a scanned direction (with the fixed radius for that keyword).
    virtual section_fit section_of(const axis_frame_points& p) const;

private:
    void init();
    void start_from_scan(std::size_t k);
    section_scan scan;
};

class cylinder_radius : public cylinder {
public:
    cylinder_radius(const Mat& points, const Vec& constants, const Vec& approx);
    cylinder_radius(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void write_heading(std::ostream& out) override;
    void ApproxSolution() override;
    // The principal starts and the scan (the section's own circle says nothing of a fixed
    // radius), then the axis walked about the points' line.
    start_list starts() override;
    void linearize(int i) override;
    // A fixed radius cannot grow.
    const char* flat_limit() const override;

    Float R0 = 0;  // the fixed radius

protected:
    void start_along(axis_route route) override;
    section_fit section_of(const axis_frame_points& p) const override;

private:
    void init();
    // Points near a line: the axis walked about that line (cylinder_about_line.h), from
    // sixteen axes or from the one the figure has.
    void about_line_start(bool from_here);
};
