/*
 * Start values from the spread of a point set, with no iteration beyond one eigen solver.
 * principal_directions sums the scatter of the points about their centroid and hands it to
 * jacobi_eigen_3, which diagonalises it by plane rotations and sorts the eigenpairs in descending
 * order. mean_distance_from_axis and spread_across_axis measure the points against an axis already
 * chosen. The functions share no state, and points are read 1-based as rows (k, 1..3).
 */
#include "start_values.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "axis_angles.h"
#include "point_spread.h"

symmetric_eigen_3 jacobi_eigen_3(const Float S[3][3]) {
    Float a[3][3], v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Only the symmetric part of S is used, so a slightly asymmetric input is averaged rather than
    // trusted on one side.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = (S[i][j] + S[j][i]) / 2;
    // At most 50 sweeps. If the test below never holds, the current diagonal is returned as it
    // stands.
    for (int sweep = 0; sweep < 50; ++sweep) {
        const Float off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        const Float diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        // Stops once the off-diagonal norm is below 1e-18 of the diagonal's. A zero matrix stops
        // at once, with values 0 and the identity as vectors.
        if (off == 0 || off <= 1e-36 * diag) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0) continue;
                // The rotation (c, s) in the plane (p, q) that zeroes a[p][q]; the smaller
                // root t keeps the rotation below 45 degrees, which makes the method converge.
                const Float theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                // Example: a[p][p] = a[q][q] = a[p][q] = 1 gives theta = 0, t = 1 and c = s =
                // 1/sqrt(2), a 45-degree turn that leaves 0 and 2 on the diagonal.
                const Float t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const Float c = 1 / std::sqrt(t * t + 1), s = t * c;
                // Rotating A on both sides keeps it symmetric, so only the upper elements need
                // testing above.
                for (int k = 0; k < 3; ++k) {  // A <- A J
                    const Float akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {  // A <- J^T A
                    const Float apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {  // V <- V J: the columns are the eigenvectors
                    const Float vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    int order[3] = {0, 1, 2};
    // Descending by eigenvalue. Equal eigenvalues come out in no fixed order.
    std::sort(order, order + 3, [&](int i, int j) { return a[i][i] > a[j][j]; });
    symmetric_eigen_3 result{};
    for (int k = 0; k < 3; ++k) {
        result.values[k] = a[order[k]][order[k]];
        // The column order[k] of v becomes the row vectors[k].
        for (int j = 0; j < 3; ++j) result.vectors[k][j] = v[j][order[k]];
    }
    return result;
}

principal_axes principal_directions(const Mat& points) {
    principal_axes result{};
    const int n = static_cast<int>(points.rows());
    centroid_of(points, result.centroid);
    // A plain sum, not divided by n, so the eigenvalues grow with the number of points.
    Float S[3][3] = {};
    for (int k = 1; k <= n; ++k) {
        Float d[3];
        for (int j = 0; j < 3; ++j) d[j] = points(k, j + 1) - result.centroid[j];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) S[i][j] += d[i] * d[j];
    }
    result.scatter = jacobi_eigen_3(S);
    return result;
}

Float mean_distance_from_axis(const Mat& points, const Float point[3], const Float d[3]) {
    const int n = static_cast<int>(points.rows());
    Float sum = 0;
    for (int k = 1; k <= n; ++k) {
        Float v[3], along = 0;
        for (int j = 0; j < 3; ++j) {
            // Subtracting the part along d leaves the perpendicular offset. This needs d of unit
            // length, or the distances are wrong.
            v[j] = points(k, j + 1) - point[j];
            along += v[j] * d[j];
        }
        Float across = 0;
        for (int j = 0; j < 3; ++j) across += (v[j] - along * d[j]) * (v[j] - along * d[j]);
        sum += std::sqrt(across);
    }
    return n > 0 ? sum / n : 0;
}

// Returns all zeros for no points.
section_spread spread_across_axis(const Mat& points, const Float point[3], Float omega, Float fi) {
    // The local x and y axes of (omega, fi) at kappa = 0: the first two rows of R_fi R_omega.
    Float ex[3], ey[3];
    section_axes(omega, fi, ex, ey);
    const int n = static_cast<int>(points.rows());
    section_spread result;
    if (n == 0) return result;
    Float mx = 0, my = 0;
    // A first pass for the mean and a second for the centred moments, which avoids the
    // cancellation of one-pass sums far from `point`.
    for (int k = 1; k <= n; ++k)
        for (int j = 0; j < 3; ++j) {
            const Float d = points(k, j + 1) - point[j];
            mx += d * ex[j];
            my += d * ey[j];
        }
    mx /= n;
    my /= n;
    Float sxx = 0, sxy = 0, syy = 0;
    for (int k = 1; k <= n; ++k) {
        Float x = -mx, y = -my;
        for (int j = 0; j < 3; ++j) {
            const Float d = points(k, j + 1) - point[j];
            x += d * ex[j];
            y += d * ey[j];
        }
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
    }
    sxx /= n;
    sxy /= n;
    syy /= n;
    // The 2 x 2 eigenproblem in closed form: the larger variance and its direction.
    const Float mean = (sxx + syy) / 2, half = std::hypot((sxx - syy) / 2, sxy);
    // Example: sxx = 4, syy = 1, sxy = 0 gives mean 2.5 and half 1.5, so kappa = 0, semi_major =
    // sqrt(8) and semi_minor = sqrt(2).
    result.kappa = std::atan2(2 * sxy, sxx - syy) / 2;
    result.semi_major = std::sqrt(2 * (mean + half));
    // Rounding can make mean - half slightly negative on a line-like section, so it is clamped
    // before the root.
    result.semi_minor = std::sqrt(2 * std::max(Float(0), mean - half));
    return result;
}
