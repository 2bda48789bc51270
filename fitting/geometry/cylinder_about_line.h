// The axis of a cylinder of given radius through points that lie near a line (a helix of a
// strip, an edge along a pipe): its fit turns the axis about that line by Gauss-Newton steps
// along the tangent and crawls, as a fixed radius's sphere does (sphere_about_line.h). Walked
// in (lean of the axis off the line and its direction, distance of the axis from the line and
// the angle about it) the turn is one parameter.
#pragma once

#include "linalg.h"

// Points are the rows of `points` (n x 3, n > 4), R0 > 0. The least-squares axis (a point
// and a unit direction) found from sixteen axes about the points' line of largest spread at
// the distance R0, or, given `from_point` and `from_direction`, by one walk from that axis;
// false when no walk ends at a finite axis.
bool cylinder_axis_about_line(const linalg::Mat& points, linalg::Float R0, linalg::Float point[3],
                              linalg::Float direction[3], const linalg::Float* from_point = nullptr,
                              const linalg::Float* from_direction = nullptr);
