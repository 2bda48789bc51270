// An ellipse through points of a plane by the direct least-squares conic fit that is
// constrained to ellipses: minimise the algebraic distance |D a|^2 of the conic
// a1 x^2 + a2 xy + a3 y^2 + a4 x + a5 y + a6 = 0 subject to 4 a1 a3 - a2^2 = 1. Splitting
// the quadratic and linear parts reduces it to a 3 x 3 eigenproblem whose one eigenvector
// with 4 a1 a3 - a2^2 > 0 is the ellipse. Unlike the spread of the points it also finds the
// ellipse of a short arc, so it starts the fit of a one-sided elliptic cylinder.
#pragma once

#include <vector>

#include "kelmo_base.h"

struct plane_ellipse {
    bool found = false;
    Float cx = 0, cy = 0;      // centre
    Float major = 0, minor = 0;  // semi-axes
    Float angle = 0;            // of the major semi-axis from the x axis
};

// At least 5 points in general position; found is false when no ellipse results.
plane_ellipse fit_plane_ellipse(const std::vector<Float>& x, const std::vector<Float>& y);
