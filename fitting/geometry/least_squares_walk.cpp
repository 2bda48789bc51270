/*
 * Supplies the non-template parts of the Levenberg-Marquardt walk: the damped normal-equation
 * solve that proposes each step, the sum of squared residuals that judges it, and the normalised
 * frame of a point set along its principal line. line_frame_of must succeed before a problem reads
 * frame.q, whose coordinates are centred and divided by the spread so the walk works at unit
 * scale.
 */
#include "least_squares_walk.h"

#include "point_spread.h"
#include "start_values.h"

namespace least_squares_walk {

// (M + lambda diag(M)) s = -g for the m x m symmetric M; false when singular.
bool damped_solve(const std::vector<Float>& M, const std::vector<Float>& g, Float lambda, int m, std::vector<Float>& s) {
    // The system is stored as m rows of m + 1 entries with -g in the last column, so each row swap
    // carries the right-hand side along.
    std::vector<Float> a(static_cast<std::size_t>(m * (m + 1)));
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < m; ++c)
            a[static_cast<std::size_t>(r * (m + 1) + c)] =
                M[static_cast<std::size_t>(r * m + c)] * (r == c ? 1 + lambda : 1);
        a[static_cast<std::size_t>(r * (m + 1) + m)] = -g[static_cast<std::size_t>(r)];
    }
    // Gaussian elimination with partial pivoting on the augmented rows.
    for (int c = 0; c < m; ++c) {
        int pivot = c;
        for (int r = c + 1; r < m; ++r)
            if (std::fabs(a[static_cast<std::size_t>(r * (m + 1) + c)]) > std::fabs(a[static_cast<std::size_t>(pivot * (m + 1) + c)]))
                pivot = r;
        // The negated comparison also rejects a NaN pivot, not only an exact zero.
        if (!(std::fabs(a[static_cast<std::size_t>(pivot * (m + 1) + c)]) > 0)) return false;
        for (int k = 0; k <= m; ++k)
            std::swap(a[static_cast<std::size_t>(c * (m + 1) + k)], a[static_cast<std::size_t>(pivot * (m + 1) + k)]);
        for (int r = c + 1; r < m; ++r) {
            const Float f = a[static_cast<std::size_t>(r * (m + 1) + c)] / a[static_cast<std::size_t>(c * (m + 1) + c)];
            for (int k = c; k <= m; ++k) a[static_cast<std::size_t>(r * (m + 1) + k)] -= f * a[static_cast<std::size_t>(c * (m + 1) + k)];
        }
    }
    s.assign(static_cast<std::size_t>(m), 0);
    for (int r = m - 1; r >= 0; --r) {
        Float v = a[static_cast<std::size_t>(r * (m + 1) + m)];
        for (int k = r + 1; k < m; ++k) v -= a[static_cast<std::size_t>(r * (m + 1) + k)] * s[static_cast<std::size_t>(k)];
        s[static_cast<std::size_t>(r)] = v / a[static_cast<std::size_t>(r * (m + 1) + r)];
    }
    // A tiny but nonzero pivot can still overflow the step; any non-finite entry counts as a
    // failed solve, and minimize then raises lambda.
    for (Float v : s)
        if (!std::isfinite(v)) return false;
    return true;
}

Float sum_of(const std::vector<Float>& r) {
    Float s = 0;
    for (Float e : r) s += e * e;
    return s;
}

bool line_frame_of(const linalg::Mat& points, int least, line_frame& frame) {
    const int n = static_cast<int>(points.rows());
    if (n < least || points.cols() != 3) return false;
    const principal_axes axes = principal_directions(points);
    frame.spread = rms_spread(points);
    // Coincident points give spread 0, which would divide by zero when q is filled below.
    if (!(frame.spread > 0)) return false;
    for (int j = 0; j < 3; ++j) {
        frame.centroid[j] = axes.centroid[j];
        frame.e[j] = axes.scatter.vectors[0][j];
        frame.f1[j] = axes.scatter.vectors[1][j];
        frame.f2[j] = axes.scatter.vectors[2][j];
    }
    frame.q.resize(static_cast<std::size_t>(3 * n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j)
            frame.q[static_cast<std::size_t>(3 * i + j)] = (points(i + 1, j + 1) - frame.centroid[j]) / frame.spread;
    return true;
}

}  // namespace least_squares_walk
