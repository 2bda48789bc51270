// The orthogonal-distance circle or sphere of a point set, fitted in parameters that pass
// through the plane (or line) as the radius grows without bound.
//
// A sphere A |x|^2 + B.x + D = 0 with |B|^2 - 4 A D = 1 has the centre -B / (2A) and the radius
// 1 / (2 |A|); as A goes to 0 it becomes the plane B.x + D = 0 with a unit normal B. The
// distance of a point from it is
//     d = 2 P / (1 + sqrt(1 + 4 A P)),   P = A |x|^2 + B.x + D,
// smooth through A = 0. In centre and radius a shallow cap or arc fits a valley of figures
// whose radius and centre move together, thousands of times longer than it is wide, along
// which a Gauss-Newton step of the figure's own parameters crawls or stalls; in (A, D, and the
// direction of B) that valley is a bowl. So this fit finds the least-squares optimum of a cap
// of a sphere of 100 km as readily as of a ball, and says when it lies at the plane itself.
//
// Levenberg-Marquardt on (A, D, the angles of B), about the points' centroid and in units of
// their spread, from the algebraic circle (algebraic_circle.h); no fit without it.
#pragma once

#include "linalg.h"

struct geometric_circle_fit {
    linalg::Float centre[3] = {0, 0, 0};
    linalg::Float radius = 0;
    // The optimum is the plane or line itself (A = 0 to rounding): centre and radius are then
    // not set.
    bool flat = false;
};

// Points are the rows of `points` (n x dim, dim 2 or 3, n > dim + 1). False when the fit fails.
bool geometric_circle(const linalg::Mat& points, int dim, geometric_circle_fit& fit);

// A circle in space: the same in the plane of the circle, whose normal and offset are fitted
// with it. A point's distance from the circle has two parts, across the plane and in it:
// both are residuals of the fit, which starts from the points' plane of least spread and the
// circle in it.
struct circle_in_space_fit {
    linalg::Float centre[3] = {0, 0, 0};
    linalg::Float normal[3] = {0, 0, 1};
    linalg::Float radius = 0;
    bool flat = false;  // the optimum is the line itself
};

// Points are the rows of `points` (n x 3, n > 5). False when the fit fails.
bool geometric_circle_in_space(const linalg::Mat& points, circle_in_space_fit& fit);
