// The ring torus: the surface at distance R1 from the circle of radius R2 about the local z
// axis, in the local frame R_fi R_omega (p - P0); parameters R1, R2, X0, Y0, Z0, omega, fi.
// Implicit function ((s + R2^2 - R1^2)^2 - 4 R2^2 (x^2 + y^2)) / 4, s = x^2 + y^2 + z^2.
#pragma once

#include <vector>

#include "kelmo_implicit_base.h"
#include "torus_start.h"

// The closed-form foot point on the torus (r1, r2) of the local point (x, y, z): the point
// at distance r1 from the nearest point of the centre circle. A point on the axis takes the
// centre-circle point in the direction of the local x axis, a point on the centre circle
// the outward radial direction, so the foot point is always a point of the surface.
void torus_foot_point(Float r1, Float r2, Float x, Float y, Float z, Float foot[3]);

class torus : public kelmo_implicit_base {
public:
    torus(const Mat& points, const Vec& constants, const Vec& approx);
    torus(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void outline_points() override;
    void write_heading(std::ostream& out) override;
    void check_configuration() override;
    // From a nested circle_3d fit: its circle is the centre circle, its a-posteriori standard
    // error the start of the tube radius.
    void ApproxSolution() override;
    // The start above, then further ones for a fat tube or one seen from one side, which can
    // lead it to a wrong torus: a nested cylinder bent (torus_from_bent_tube: a short piece of
    // fat tube); the axis along the points' least spread, the circle's normal, the largest and
    // the middle spread with the rest from torus_about_axis; the best of a scan of axis
    // directions; the best of a scan of the cylinder's bends; the tube bent along the points'
    // longest spread instead of the cylinder; the best of a scan of axis directions each with
    // the ring centre that suits it best (a piece of ring and of tube, which all others miss);
    // the bend of the points' surface (a nearly flat patch of a large torus).
    start_list starts() override;
    // Grown without bound, a torus is a plane where its points are.
    const char* flat_limit() const override;
    // The closed-form foot point, for the points where the general search gives up.
    bool exact_foot_point(int i) override;
    void linearize(int i) override;
    void inner_iteration_cfs() override;
    // The general search, but a point where the gradient of the torus function vanishes
    // (the centre, or a point of the centre circle) gets the closed-form foot point.
    void inner_iteration_no_cfs() override;

private:
    void surface_bend_start();
    void init();
    // The start from the nested circle_3d fit, which it keeps in `circle`.
    void circle_start(Vec& circle);
    // The nested cylinder's tube bent: by the fit of its bend, else (or with `scan`) by the
    // scan of its bends.
    void bent_cylinder_start(bool scan);
    void bent_spread_start();
    // The axis along a principal direction of the points (0 largest, 1 middle, 2 least spread)
    // or the nested circle's normal (-1), the rest about it.
    void axis_start(int direction);
    void take_start(const torus_start_values& start, const Float d[3]);
    // The k-th best direction (0-based) of the scan with the ring centres that suit each.
    void refined_scan_start(std::size_t k);
    std::vector<scanned_torus> refined_scan;
    bool refined_scan_made = false;
    Vec first_circle;   // the nested circle of the first start, kept for the start about its axis
    Vec tube_cylinder;  // the nested cylinder, kept for both bent starts
};
