// circle_3d: a circle in space, the parametric curve X(u) = (R cos u, R sin u, 0) of its
// local frame R_fi R_omega (p - P0). Parameters R, X0, Y0, Z0, omega, fi: the radius, the
// centre, and the two angles whose local z axis (sin fi, -sin omega cos fi,
// cos omega cos fi) is the normal of the circle's plane. Every point has its own curve
// parameter, the angle of its foot point around the centre.
#pragma once

#include "kelmo_parametric_base.h"

class circle_3d : public kelmo_parametric_base {
public:
    circle_3d(const Mat& points, const Vec& constants, const Vec& approx);
    circle_3d(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void outline_points() override;
    void write_heading(std::ostream& out) override;
    // Start values from a nested plane fit: the normal gives the angles, the centroid of the
    // points projected onto the plane the centre, their mean distance from it the radius.
    void ApproxSolution() override;
    // The start above, then (further) the geometric circle of the points, its plane fitted with
    // it (which a shallow arc needs), the algebraic circle in the start's plane, and that circle
    // mirrored through their centroid, for a walk that ends far beyond them.
    start_list starts() override;
    const char* flat_limit() const override;
    void check_configuration() override;
    void linearize(int i) override;
    // u = atan2(y, x) of the local point, foot point X(u).
    void inner_iteration_cfs() override;

private:
    void init();
    // The start in the plane of the points: their circle there by the way asked for.
    enum class in_plane { algebraic, mirrored };
    void in_plane_start(in_plane way);
    void in_space_start();
};
