// The right circular cone and its fixed-angle variant.
//
// cone: the implicit surface (x^2 + y^2 - (R - z t)^2) / 2 = 0, t = tan(psi/2), of its local
//   frame R_fi R_omega (p - P0); parameters psi, R, X0, Y0, Z0, omega, fi. psi is the full
//   apex angle, R the radius in the plane z = 0 through P0; for psi > 0 the apex lies at
//   z = R/t on the positive side of the axis, for psi < 0 on the negative side. psi = 0 is
//   the cylinder of radius R.
// cone_angle: the same with psi held at constants(1) by a heavily weighted row.
//
// The shift point is held on the axis nearest to the centroid of the points by the
// cylinder's axis-point row.
#pragma once

#include "kelmo_implicit_base.h"

// The closed-form foot point on the cone (psi, r) of the local point (x, y, z). A point on
// the axis has a whole circle of nearest points (or the apex): it takes the one in the
// direction of the local x axis, so its foot point is always a point of the surface.
void cone_foot_point(Float psi, Float r, Float x, Float y, Float z, Float foot[3]);

class cone : public kelmo_implicit_base {
public:
    cone(const Mat& points, const Vec& constants, const Vec& approx);
    cone(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void outline_points() override;
    void write_heading(std::ostream& out) override;
    void check_configuration() override;
    // psi = 0 and the rest from a nested fit, one route per solver attempt: a cylinder (the
    // cylinder's R, axis and axis point), a line_3d (its axis, R the mean distance of the
    // points from it), a circle_3d (its radius, centre and normal). The solver runs all three
    // and keeps the best: a short cone can lead one route to a wrong cone, and a long wide
    // or nearly flat one can leave a nested fit without a solution (that attempt then fails).
    void ApproxSolution() override;
    void linearize(int i) override;
    void inner_iteration_cfs() override;
    void translate_members(const Float* t) override;

    Float ref[3] = {0, 0, 0};  // reference point: the centroid of the points

private:
    void init();
};

class cone_angle : public cone {
public:
    cone_angle(const Mat& points, const Vec& constants, const Vec& approx);
    cone_angle(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void write_heading(std::ostream& out) override;
    // From a nested free cone, turned to open the way psi0 asks, with psi = psi0.
    void ApproxSolution() override;
    void linearize(int i) override;

    Float psi0 = 0;  // the fixed apex angle

private:
    void init();
};
