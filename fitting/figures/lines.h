// The two straight-line figures.
//
// line_2d: a line in the plane, the implicit curve y = 0 of its local frame
//   R2(kappa) (p - P0); parameters X0, Y0, kappa; direction (cos kappa, sin kappa).
// line_3d: a line in space, the parametric curve X(u) = (0, 0, u) of its local frame
//   R_fi R_omega (p - P0); parameters X0, Y0, Z0, omega, fi; direction
//   (sin fi, -sin omega cos fi, cos omega cos fi); a point's curve parameter is its local z.
//
// Both hold the shift point at the foot of the centroid of their points on the line by one
// constraint row, held exactly: its deviations are those across the line. Without a
// covariance the fitted line passes through the centroid, and the shift is the centroid
// itself; with one it need not. Both start from the principal direction of the points'
// scatter matrix.
#pragma once

#include "kelmo_implicit_base.h"
#include "kelmo_parametric_base.h"

class line_2d : public kelmo_implicit_base {
public:
    line_2d(const Mat& points, const Vec& constants, const Vec& approx);
    line_2d(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void write_heading(std::ostream& out) override;
    void check_configuration() override;
    void ApproxSolution() override;
    void linearize(int i) override;
    void inner_iteration_cfs() override;
    void translate_members(const Float* t) override;

    Float cx = 0, cy = 0;  // centroid of the points

private:
    void init();
};

class line_3d : public kelmo_parametric_base {
public:
    line_3d(const Mat& points, const Vec& constants, const Vec& approx);
    line_3d(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void outline_points() override;
    void write_heading(std::ostream& out) override;
    void check_configuration() override;
    void ApproxSolution() override;
    void linearize(int i) override;
    void inner_iteration_cfs() override;
    void translate_members(const Float* t) override;

    Float cx = 0, cy = 0, cz = 0;  // centroid of the points

private:
    void init();
};
