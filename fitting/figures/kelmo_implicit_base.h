// kelmo_implicit_base: the family of figures given by an implicit function F(x) = 0 of the
// local coordinates x = R (X - shift): the plane family, sphere and 2-D circle, cylinders,
// cones, the 2-D line, the elliptic cylinder and the torus.
//
// Foot point. The foot point x of a local measured point p is the nearest point of F = 0,
// a stationary point of the Lagrange function |x - p|^2 + lambda F(x). Its conditions are
//     space: f1 = F(x), f2 = g1 (p2 - x2) - g2 (p1 - x1), f3 = g3 (p1 - x1) - g1 (p3 - x3),
//            f4 = g2 (p3 - x3) - g3 (p2 - x2)        (x on the surface, p - x parallel to g)
//     plane: f1 = F(x), f2 = g1 (p2 - x2) - g2 (p1 - x1)
// with g the gradient of F at x. Figures with a closed form override inner_iteration_cfs;
// otherwise Newton's method on the Lagrange system finds x (inner_iteration_no_cfs), with
// restarts at the measured point, a sign test and a normal-direction test per point.
//
// Design rows. Differentiating f(x(params), p(params), params) = 0 gives
//     condition_dx * dx/dparams = -(condition_dp * dp/dparams + df/dparams) = O,
// solved in the least-squares sense for J = dx/dparams (4 x 3 or 2 x 2 system per column).
// The rows of A are then the derivatives of the foot point in input coordinates,
// R^T x + shift, by every parameter.
//
// Contract of linearize(i) for this family: F_foot = F(foot point i), F_point = F(point i),
// gradient = grad F at the foot point, work1 = second derivatives of F there, work2 row 1 =
// dF/dshape, rows 2..dim+1 = d(gradient)/dshape; for i == 1 also the constraint rows.
// Entries that do not depend on the point may be written only when i == 1; entries that
// stay 0 need not be written (resize_work_matrices zeroes gradient, work1, work2).
//
// Work matrices: work1 dim x dim, work2 (dim+1) x a, work3 dim x u (d local point/dparams),
// work4 dim x u (d local foot point/dparams of one point), work5 4 x u or 2 x u
// (d conditions/dparams at fixed points; only the shape columns are non-zero).
#pragma once

#include "kelmo_base.h"

// Parameters an implicit figure may have: the design rows work in arrays of this width.
inline constexpr int max_implicit_parameters = 16;

class kelmo_implicit_base : public kelmo_base {
public:
    kelmo_implicit_base(const Mat& points, const Vec& constants, const Vec& approx, int a, int dim, int c);
    kelmo_implicit_base(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx, int a,
                        int dim, int c);

    // 2: gradient, work1, work2 (zeroed), work4 (zeroed), condition_dx, condition_dp, work5.
    void resize_work_matrices() override;
    // 6: rows 1 .. n*dim of A (implicit_design_rows.cpp).
    void outer_iteration() override;
    // 7: every foot point by the Newton search with restarts and the two tests. A point
    //    whose search fails or whose foot point fails a test in four trials throws
    //    "The nearest point couldn't be found, the maximum number of trial was exceeded".
    void inner_iteration_no_cfs() override;
    // 8: nothing; figures with a closed form override it.
    void inner_iteration_cfs() override;

    // The foot point of point i (local coordinates, into row i of foot_local) by a search
    // that cannot fail, for figures that have one; false (the default) when there is none.
    // Used only where the general search has given up.
    virtual bool exact_foot_point(int i);

    // Newton search for the foot point of point i from the current row i of foot_local (a
    // projection step first when started_at_point is set). Returns false when it gives up
    // after 100 steps (the foot point is then set back to the measured point) - the caller
    // counts that as a failed trial.
    bool foot_point_search(int i);
    // True when some foot coordinate is strictly positive and the same measured coordinate
    // strictly negative, or the reverse.
    bool test_signs(int i);
    // Calls linearize(i). True when |cos(g, p - x) - sign(F_point)| > 1.5: the foot point
    // lies on the wrong side, its normal pointing away from the measured point.
    bool test_normal_direction(int i);
    // |newton_step| <= 1e-5.
    bool foot_point_converged() const;

    // The mean of the input coordinates of the points (the reference point of the cylinder,
    // elliptic cylinder and cone families); zeros when there are no points.
    void reference_point_of_points(Float* point) const;

    // ---- Members, in declaration order ---------------------------------------------------
    Mat gradient;         // dim x 1, grad F at the current foot point
    Mat condition_dx;     // 4 x 3 / 2 x 2, d(foot-point conditions)/d(foot point)
    Mat condition_dp;     // 4 x 3 / 2 x 2, d(foot-point conditions)/d(measured point)
    Vec newton_step;      // dim + 1: foot-point correction, then the multiplier's
    Vec newton_rhs;       // dim + 1
    Mat newton_matrix;    // (dim+1) x (dim+1), replaced by its inverse
    Mat distance_metric;  // dim x dim identity
    Float F_foot = 0;
    Float F_point = 0;
    Float multiplier = 0;
    bool started_at_point = false;

private:
    // The design rows of outer_iteration (implicit_design_rows.cpp) work on the members.
    friend struct implicit_design_rows;
};
