// The bend of a patch of points that lies nearly in a plane: where a cylinder, cone or torus
// of a radius thousands of times the patch's extent fits it, no start from the points' line,
// circle or principal directions comes near that figure.
//
// In the frame of the points' plane (centroid c, in-plane directions e1, e2 of their largest
// spreads, normal n of the least), the height over the plane is fitted by linear least squares
//     h(s, t) = a s^2 + b s t + c t^2 + d s + e t + f,
// in coordinates divided by the patch's spread. The Hessian [[2a, b], [b, 2c]] gives the two
// principal curvatures (the slopes d, e are small in this frame, so the second derivatives are
// the curvatures to their first order) and their directions in the plane: the surface bends
// most across one, least along the other. A curvature k > 0 bends the surface towards +n; its
// centre of curvature lies at the distance 1 / k along n from the surface.
#pragma once

#include "linalg.h"

struct surface_bend {
    linalg::Float point[3];   // the fitted surface over the centroid
    linalg::Float normal[3];  // of the points' plane
    linalg::Float across[3];  // the direction in the plane of the larger curvature
    linalg::Float along[3];   // and of the smaller
    linalg::Float curvature_across = 0, curvature_along = 0;  // signed, along the normal
};

// False when the points do not span a patch (fewer than six, or on one line) or the fit fails.
bool bend_of(const linalg::Mat& points, surface_bend& bend);

// The centre of curvature of the bend across: `centre` on the normal at 1 / k from the surface,
// and its distance from it, the radius. False for a patch without a bend across.
bool centre_across(const surface_bend& bend, linalg::Float centre[3], linalg::Float& radius);
