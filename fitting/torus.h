// The ring torus: the surface at distance R1 from the circle of radius R2 about the local z
// axis, in the local frame R_fi R_omega (p - P0); parameters R1, R2, X0, Y0, Z0, omega, fi.
// Implicit function ((s + R2^2 - R1^2)^2 - 4 R2^2 (x^2 + y^2)) / 4, s = x^2 + y^2 + z^2.
#pragma once

#include "kelmo_implicit_base.h"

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
    // From a nested circle_3d fit: its circle is the centre circle, its a-posteriori
    // standard error the start of the tube radius.
    void ApproxSolution() override;
    void linearize(int i) override;
    void inner_iteration_cfs() override;
    // The general search, but a point where the gradient of the torus function vanishes
    // (the centre, or a point of the centre circle) gets the closed-form foot point.
    void inner_iteration_no_cfs() override;

private:
    void init();
};
