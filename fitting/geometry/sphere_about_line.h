// The centre of a sphere of given radius over points that lie near a line (an edge, a narrow
// strip of a large ball): in the figure's own parameters its fit turns the centre about that
// line by Gauss-Newton steps along the tangent, each leaving the circle the centre may move
// on, and crawls. Fitted in (along the line, distance from it, angle about it) the turn is
// one parameter, and the walk goes round.
#pragma once

#include "linalg.h"

// Points are the rows of `points` (n x 3, n > 3), R0 > 0. The least-squares centre found from
// four angles about the points' line of largest spread, at the distance from it that the
// radius asks for, or, given `from`, by one walk from that centre; false when no walk ends at
// a finite centre.
bool sphere_centre_about_line(const linalg::Mat& points, linalg::Float R0, linalg::Float centre[3],
                              const linalg::Float* from = nullptr);
