// Start values that come from the spread of the points rather than from a nested fit.
//
// The principal directions of a point set are the eigenvectors of its scatter matrix
//     S = sum (p - c)(p - c)^T,   c the centroid,
// found by the cyclic Jacobi method: plane rotations that zero one off-diagonal element at a
// time until S is diagonal. For a 3 x 3 symmetric matrix it needs a handful of sweeps, is
// accurate for every eigenvalue (also repeated ones) and returns orthonormal vectors.
//
// On a short cylinder the axis is not the points' long direction; it is one of the three
// principal directions, so a fit started from each of them meets the right one.
#pragma once

#include "kelmo_base.h"

// Eigenvalues (descending) and unit eigenvectors of a symmetric 3 x 3 matrix; vectors[k] is
// the eigenvector of values[k].
struct symmetric_eigen_3 {
    Float values[3];
    Float vectors[3][3];
};
symmetric_eigen_3 jacobi_eigen_3(const Float S[3][3]);

// The centroid of the points and the principal directions of their scatter about it, the
// direction of the largest spread first.
struct principal_axes {
    Float centroid[3];
    symmetric_eigen_3 scatter;
};
principal_axes principal_directions(const Mat& points);

// The mean distance of the points from the line through `point` along the unit vector d.
Float mean_distance_from_axis(const Mat& points, const Float point[3], const Float d[3]);

// The spread of the points across the axis through `point` along the unit vector d (their
// projections onto the plane normal to d, about their centroid): the two semi-axes of the
// ellipse that has that spread, the larger first, and the angle kappa that turns the local x
// axis of (omega, fi) onto the direction of the larger. Points spread evenly round an ellipse
// of semi-axes A, B have a variance of A^2/2 and B^2/2 along them, hence sqrt(2) * std.
struct section_spread {
    Float semi_major = 0, semi_minor = 0, kappa = 0;
};
section_spread spread_across_axis(const Mat& points, const Float point[3], Float omega, Float fi);
