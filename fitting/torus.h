// The ring torus: the surface at distance R1 from the circle of radius R2 about the local z
// axis, in the local frame R_fi R_omega (p - P0); parameters R1, R2, X0, Y0, Z0, omega, fi.
// Implicit function ((s + R2^2 - R1^2)^2 - 4 R2^2 (x^2 + y^2)) / 4, s = x^2 + y^2 + z^2.
#pragma once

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
    // Attempt 1 from a nested circle_3d fit: its circle is the centre circle, its
    // a-posteriori standard error the start of the tube radius. Attempt 2 bends a nested
    // cylinder (torus_from_bent_tube: a short piece of fat tube); attempts 3 to 6 take the
    // axis direction of the points' least spread, of that circle's normal, of their largest
    // and of their middle spread and the rest from torus_about_axis; attempt 7 takes the
    // best of a scan of axis directions, attempt 8 the best of a scan of the cylinder's
    // bends, attempt 9 bends the tube along the points' longest spread instead of the
    // cylinder, attempt 10 takes the best of a scan of axis directions each with the ring
    // centre that suits it best (a piece of ring and of tube, which all other starts miss).
    // A fat tube or one seen from one side can lead the first start to a wrong torus.
    void ApproxSolution() override;
    // The first fit is kept without the other starts when its tube is thin (R1 at most 0.35
    // R2) and its residuals stay below half a percent of the tube radius.
    bool first_fit_is_final() const override;
    // The closed-form foot point, for the points where the general search gives up.
    bool exact_foot_point(int i) override;
    void linearize(int i) override;
    void inner_iteration_cfs() override;
    // The general search, but a point where the gradient of the torus function vanishes
    // (the centre, or a point of the centre circle) gets the closed-form foot point.
    void inner_iteration_no_cfs() override;

private:
    void init();
    // The start of attempt 1 or of the nested circle_3d fit again (attempt 1 of a job of
    // more than 100 points comes from a subset's torus instead).
    void circle_start(Vec& circle);
    void take_start(const torus_start_values& start, const Float d[3]);
    Vec first_circle;
    Vec tube_cylinder;  // the nested cylinder of attempt 2, kept for attempt 8  // the nested circle of attempt 1, kept for the later start about its axis
};
