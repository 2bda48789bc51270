/*
 * Fits a circle, or through the matrix overload a sphere, by linear least squares about the
 * centroid in units of the points' spread. It returns false rather than a circle from an
 * ill-conditioned system; both public overloads only differ in how the template fit reads
 * coordinates.
 */
#include "algebraic_circle.h"

#include <cmath>

using linalg::Float;
using linalg::Mat;

namespace {

// The largest absolute row sum (the infinity norm); taken with the same norm of the inverse it
// estimates the condition number.
Float row_sum_norm(const Mat& M) {
    Float largest = 0;
    for (linalg::Index r = 1; r <= M.rows(); ++r) {
        Float sum = 0;
        for (linalg::Index c = 1; c <= M.cols(); ++c) sum += std::fabs(M(r, c));
        largest = std::fmax(largest, sum);
    }
    return largest;
}

// The fit over `count` points of `dim` coordinates, read through coordinate(k, j) (0-based).
template <class Coordinate>
bool fit(int count, int dim, Coordinate coordinate, Float* centre, Float& radius) {
    // At least as many points as unknowns (dim centre terms plus d): three for a circle, four for
    // a sphere.
    if (count < dim + 1 || dim < 2 || dim > 3) return false;
    Float g[3] = {0, 0, 0};
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < dim; ++j) g[j] += coordinate(k, j);
    for (int j = 0; j < dim; ++j) g[j] /= count;
    Float spread = 0;
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < dim; ++j) spread += (coordinate(k, j) - g[j]) * (coordinate(k, j) - g[j]);
    spread = std::sqrt(spread / count);
    // Equal points, or non-finite input, leave no unit to scale by.
    if (!(spread > 0) || !std::isfinite(spread)) return false;
    // Normal equations of the rows [2 q, 1] (c, d) = |q|^2, q = (p - g) / spread.
    const int m = dim + 1;
    Float sums[4][4] = {}, right[4] = {};
    for (int k = 0; k < count; ++k) {
        Float row[4], qq = 0;
        for (int j = 0; j < dim; ++j) {
            const Float q = (coordinate(k, j) - g[j]) / spread;
            row[j] = 2 * q;
            qq += q * q;
        }
        row[dim] = 1;
        for (int r = 0; r < m; ++r) {
            for (int s = 0; s < m; ++s) sums[r][s] += row[r] * row[s];
            right[r] += row[r] * qq;
        }
    }
    Mat N(m, m), rhs(m, 1);
    for (int r = 0; r < m; ++r) {
        for (int s = 0; s < m; ++s) N(r + 1, s + 1) = sums[r][s];
        rhs(r + 1, 1) = right[r];
    }
    Mat inverse;
    try {
        inverse = linalg::inverse(N);
    } catch (const linalg::Exception::matvec&) {
        return false;
    }
    // Points on a line (within rounding) have no circle, only ever larger ones.
    if (!(row_sum_norm(N) * row_sum_norm(inverse) < 1e12)) return false;
    const Mat solution = inverse * rhs;
    // Worked case: the points (1, 0), (-1, 0), (0, 1), (0, -1) give g = 0, spread 1, c = 0 and d =
    // 1, so r2 = 1 and radius 1.
    Float r2 = solution(m, 1);
    for (int j = 1; j <= dim; ++j) r2 += solution(j, 1) * solution(j, 1);
    if (!(r2 > 0) || !std::isfinite(r2)) return false;
    // Back from spread units; the outputs are written only here, so every earlier false leaves
    // centre and radius as they were.
    for (int j = 0; j < dim; ++j) centre[j] = g[j] + solution(j + 1, 1) * spread;
    radius = std::sqrt(r2) * spread;
    return true;
}

}  // namespace

bool algebraic_circle(const Mat& points, int dim, Float* centre, Float& radius) {
    const int n = static_cast<int>(points.rows());
    // Reads the storage as consecutive rows of `columns` values, using the first dim of each.
    const Float* p = points.begin();
    const int columns = static_cast<int>(points.cols());
    if (columns < dim) return false;
    return fit(n, dim, [&](int k, int j) { return p[k * columns + j]; }, centre, radius);
}

bool algebraic_circle(const Float* x, const Float* y, int count, Float centre[2], Float& radius) {
    return fit(count, 2, [&](int k, int j) { return j == 0 ? x[k] : y[k]; }, centre, radius);
}
