/*
 * Two points give the long direction from their 2x2 scatter and sum squared offsets across it.
 * Three points take the principal directions once and sum either squared distances from the line
 * along vectors[0] or squared heights along vectors[2].
 */
#include "flat_limit.h"

#include <cmath>

#include "point_spread.h"
#include "start_values.h"

using linalg::Float;
using linalg::Mat;

namespace {

// The unit direction of largest spread of points in the plane about their centroid c.
void long_direction_2d(const Mat& points, const Float c[2], Float d[2]) {
    Float sxx = 0, sxy = 0, syy = 0;
    for (linalg::Index k = 1; k <= points.rows(); ++k) {
        const Float x = points(k, 1) - c[0], y = points(k, 2) - c[1];
        sxx += x * x, sxy += x * y, syy += y * y;
    }
    // Half of atan2(2 sxy, sxx - syy) is the major axis of the 2x2 scatter; sxx = syy with sxy > 0
    // gives atan2(2 sxy, 0) / 2 = pi/4, i.e. 45 degrees. All-zero sums give angle 0, d = (1, 0).
    const Float angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    d[0] = std::cos(angle);
    d[1] = std::sin(angle);
}

}  // namespace

Float flat_sum_of_squares(const Mat& points, bool line) {
    const linalg::Index n = points.rows();
    Float sum = 0;
    if (points.cols() == 2) {
        Float c[2], d[2];
        centroid_of(points, c);
        long_direction_2d(points, c, d);
        for (linalg::Index k = 1; k <= n; ++k) {
            // The offset along the unit normal (-d[1], d[0]) of the long direction.
            const Float across = -(points(k, 1) - c[0]) * d[1] + (points(k, 2) - c[1]) * d[0];
            sum += across * across;
        }
        return sum;
    }
    const principal_axes axes = principal_directions(points);
    const Float* along = axes.scatter.vectors[0];
    const Float* normal = axes.scatter.vectors[2];
    for (linalg::Index k = 1; k <= n; ++k) {
        Float q[3];
        for (int j = 0; j < 3; ++j) q[j] = points(k, j + 1) - axes.centroid[j];
        if (line) {
            const Float t = q[0] * along[0] + q[1] * along[1] + q[2] * along[2];
            for (int j = 0; j < 3; ++j) {
                // What remains of q after removing its projection onto the line.
                const Float e = q[j] - t * along[j];
                sum += e * e;
            }
        } else {
            const Float h = q[0] * normal[0] + q[1] * normal[1] + q[2] * normal[2];
            sum += h * h;
        }
    }
    return sum;
}
