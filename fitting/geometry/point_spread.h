// How far a point set reaches: the one place the engine measures the size of its points, for
// tolerances (rounding against the spread), for judging figures (a radius far beyond the
// points) and for scans.
#pragma once

#include "linalg.h"

// The root mean square distance of the points (rows, all columns) from their centroid; 0
// without points.
linalg::Float rms_spread(const linalg::Mat& points);

// The largest distance of a point (rows, all columns) from the centroid; 0 without points.
linalg::Float largest_distance_from_centroid(const linalg::Mat& points);
