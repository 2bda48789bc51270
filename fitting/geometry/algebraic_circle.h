// The algebraic circle or sphere of a point set (Kasa's fit): the least-squares solution of
//     |p - g|^2 = 2 c.(p - g) + d      (g the centroid of the points),
// centre g + c and radius sqrt(d + |c|^2). The problem is linear, so it needs no start; on
// a short noisy arc its answer lies near the orthogonal-distance optimum, where the
// centroid with the mean distance (the usual start) is far from it. The sums run about the
// centroid and in units of the points' spread, so the squares keep their digits.
#pragma once

#include "linalg.h"

// Points are the rows of `points` (n x dim, dim 2 or 3). False when the system is singular
// or the radius is not real; centre (dim values) and radius are then unchanged.
bool algebraic_circle(const linalg::Mat& points, int dim, linalg::Float* centre, linalg::Float& radius);

// The circle of the pairs (x[k], y[k]), k < count; as above.
bool algebraic_circle(const linalg::Float* x, const linalg::Float* y, int count, linalg::Float centre[2],
                      linalg::Float& radius);
