// kelmo_parametric_base: the family of curves given in the figure's local frame as a point
// X(u) of one curve parameter u, every measured point having its own u (line_3d, circle_3d).
//
// The foot point of a local point p is X(u) at the u where p - X(u) is orthogonal to the
// tangent X'(u). The family builds the rows of the design matrix that belong to the points:
// the foot point in input coordinates, R^T X(u) + shift, differentiated by every parameter,
// the dependence through u included. The u derivatives come from the orthogonality condition
//     g(u, params) = (p - X(u)) . X'(u) = 0
// by implicit differentiation: du/dparam = -(dg/dparam) / (dg/du), where
//     -dg/du = X'.X' - (p - X).X''   (kept in `orthogonality_du`).
//
// The figures supply X, its derivatives (`linearize`) and the closed-form foot points with
// their curve parameters (`inner_iteration_cfs`). Work matrices as this family uses them:
//     work1  dim x 1   X'' = d2X/du2
//     work2  dim x a   dX / d shape
//     work3  dim x u   derivatives of the local measured point (sized and zeroed by the base)
//     work5  1 x u     first a columns: X'.(dX/d shape) - (p - X).(dX'/d shape)
#pragma once

#include "axis_angles.h"
#include "kelmo_base.h"

class kelmo_parametric_base : public kelmo_base {
public:
    kelmo_parametric_base(const Mat& points, const Vec& constants, const Vec& approx, int a, int dim, int c);
    kelmo_parametric_base(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx, int a,
                          int dim, int c);

    // 2: curve_parameters to n (kept when n is unchanged); tangent, work1, work2,
    //    mixed_derivatives and work5 sized and zeroed; orthogonality_du and u_derivatives sized.
    void resize_work_matrices() override;
    // 6: rows 1 .. n*dim of A from the foot-point derivatives.
    void outer_iteration() override;
    // 7: with a covariance matrix the foot points of a curve are still those of its closed
    //    form (the weights change the adjustment, not the geometry of the nearest point), so
    //    this is the figure's closed form.
    void inner_iteration_no_cfs() override;

    Mat orthogonality_du;   // 1 x 1
    Mat tangent;            // dim x 1, X'(u)
    Mat mixed_derivatives;  // dim x a, dX'/d shape
    Mat u_derivatives;      // 1 x u, du/d parameters of one point
    Vec curve_parameters;   // n, the curve parameter of every point
};

// Writes "<label>", a line end, R^T (0, 0, 1) as a 3 x 1 matrix and a line end: the local z
// axis of the last rotation in input coordinates.
void write_local_z_axis(std::ostream& out, const char* label, const Mat& R);
