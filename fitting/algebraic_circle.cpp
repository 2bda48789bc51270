/*
 * Fits a circle (dim 2) or sphere (dim 3) to the rows of points by linear least squares, with
 * coordinates taken from the centroid; it returns false, leaving centre and radius unset, for
 * fewer than dim + 1 points, normal equations that can't be inverted, or a squared radius that is
 * not positive and finite.
 */
#include "algebraic_circle.h"

#include <cmath>

using linalg::Float;
using linalg::Mat;

bool algebraic_circle(const Mat& points, int dim, Float* centre, Float& radius) {
    const int n = static_cast<int>(points.rows());
    if (n < dim + 1 || dim < 2 || dim > 3) return false;
    Float g[3] = {0, 0, 0};
    for (int i = 1; i <= n; ++i)
        for (int k = 0; k < dim; ++k) g[k] += points(i, k + 1);
    for (int k = 0; k < dim; ++k) g[k] /= n;
    // Normal equations of the rows [2 q, 1] (c, d) = |q|^2, q = p - g.
    const int m = dim + 1;
    Mat N(m, m), rhs(m, 1);
    N.set_zero();
    rhs.set_zero();
    for (int i = 1; i <= n; ++i) {
        Float row[4], qq = 0;
        for (int k = 0; k < dim; ++k) {
            const Float q = points(i, k + 1) - g[k];
            row[k] = 2 * q;
            qq += q * q;
        }
        row[dim] = 1;
        for (int r = 0; r < m; ++r) {
            for (int s = 0; s < m; ++s) N(r + 1, s + 1) += row[r] * row[s];
            rhs(r + 1, 1) += row[r] * qq;
        }
    }
    Mat solution;
    try {
        solution = linalg::inverse(N) * rhs;
    } catch (const linalg::Exception::matvec&) {
        return false;
    }
    // |q - c|^2 = r^2 expands to 2 q·c + d = |q|^2 with d = r^2 - |c|^2, so r^2 = d + |c|^2.
    Float r2 = solution(m, 1);
    for (int k = 1; k <= dim; ++k) r2 += solution(k, 1) * solution(k, 1);
    if (!(r2 > 0) || !std::isfinite(r2)) return false;
    for (int k = 0; k < dim; ++k) centre[k] = g[k] + solution(k + 1, 1);
    radius = std::sqrt(r2);
    return true;
}
