// The least sum of squared distances of a point set from a plane or from a line: what a
// sphere, cylinder, cone or torus (a plane) or a circle (a line) comes to as it grows without
// bound. A fit of such a figure that does not beat it has its optimum beyond any sense for
// the points.
//
// The best plane and line pass through the centroid, along the principal directions of the
// points' scatter (the normal of least spread, the direction of largest spread). The distances
// are then measured point by point: the eigenvalues alone would lose the digits of a set
// thinner than 1e-8 of its extent.
#pragma once

#include "linalg.h"

// Points of 2 columns have a line as their flat limit, points of 3 a plane or (`line`) a line.
linalg::Float flat_sum_of_squares(const linalg::Mat& points, bool line);
