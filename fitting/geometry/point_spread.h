// How far a point set reaches: the one place the engine measures the size of its points, for
// tolerances (rounding against the spread), for judging fits (a figure far beyond the points,
// residuals that are not small against them) and for scans.
#pragma once

#include "linalg.h"

// The centroid of the points (rows; at most 3 columns) into c; zeros without points. Summed
// from 0 in the order of the rows, then divided by their count.
void centroid_of(const linalg::Mat& points, linalg::Float* c);

// The root mean square distance of the points (rows, all columns) from their centroid; 0
// without points.
linalg::Float rms_spread(const linalg::Mat& points);

// The measures above, and the sum of the squared coordinates, of one point set: what a solve
// needs of its points, measured once.
struct point_facts {
    linalg::Float spread = 0;   // rms_spread
    linalg::Float extent = 0;   // the largest distance of a point from the centroid
    linalg::Float squares = 0;  // sum of the squared coordinates (the rounding of sums near 0)
};
point_facts facts_of(const linalg::Mat& points);
