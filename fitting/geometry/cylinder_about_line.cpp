#include "cylinder_about_line.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "least_squares_walk.h"
#include "point_spread.h"
#include "start_values.h"

using linalg::Float;
using linalg::Mat;

namespace {

// Points about their centroid in units of their spread. The axis leans beta off e towards
// cos(psi) f1 + sin(psi) f2 and passes at rho from the centroid towards
// cos(phi) f1 + sin(phi) f2: p = (beta, psi, rho, phi).
struct about_line {
    std::vector<Float> q;
    Float e[3], f1[3], f2[3], radius;

    void axis_of(const std::vector<Float>& p, Float a[3], Float u[3]) const {
        const Float cb = std::cos(p[0]), sb = std::sin(p[0]);
        const Float cs = std::cos(p[1]), ss = std::sin(p[1]), cf = std::cos(p[3]), sf = std::sin(p[3]);
        for (int j = 0; j < 3; ++j) {
            u[j] = cb * e[j] + sb * (cs * f1[j] + ss * f2[j]);
            a[j] = p[2] * (cf * f1[j] + sf * f2[j]);
        }
    }

    bool residuals(const std::vector<Float>& p, std::vector<Float>& r) const {
        Float a[3], u[3];
        axis_of(p, a, u);
        const std::size_t count = q.size() / 3;
        r.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            Float v[3], along = 0;
            for (int j = 0; j < 3; ++j) {
                v[j] = q[3 * i + j] - a[j];
                along += v[j] * u[j];
            }
            Float d = 0;
            for (int j = 0; j < 3; ++j) d += (v[j] - along * u[j]) * (v[j] - along * u[j]);
            r[i] = std::sqrt(d) - radius;
        }
        return true;
    }
};

}  // namespace

bool cylinder_axis_about_line(const Mat& points, Float R0, Float point[3], Float direction[3],
                              const Float* from_point, const Float* from_direction) {
    const int n = static_cast<int>(points.rows());
    if (n <= 4 || points.cols() != 3 || !(R0 > 0)) return false;
    const principal_axes axes = principal_directions(points);
    const Float spread = rms_spread(points);
    if (!(spread > 0)) return false;
    about_line problem;
    for (int j = 0; j < 3; ++j) {
        problem.e[j] = axes.scatter.vectors[0][j];
        problem.f1[j] = axes.scatter.vectors[1][j];
        problem.f2[j] = axes.scatter.vectors[2][j];
    }
    problem.radius = R0 / spread;
    problem.q.resize(static_cast<std::size_t>(3 * n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j)
            problem.q[static_cast<std::size_t>(3 * i + j)] = (points(i + 1, j + 1) - axes.centroid[j]) / spread;
    const Float pi = std::numbers::pi_v<Float>;
    std::vector<std::vector<Float>> starts;
    if (from_point != nullptr && from_direction != nullptr) {
        // The given axis in these parameters: its direction turned towards e, and the point
        // where it meets the plane through the centroid across e.
        Float u[3], ue = 0;
        for (int j = 0; j < 3; ++j) ue += from_direction[j] * problem.e[j];
        for (int j = 0; j < 3; ++j) u[j] = ue < 0 ? -from_direction[j] : from_direction[j];
        ue = std::fabs(ue);
        Float u1 = 0, u2 = 0, c[3], ce = 0;
        for (int j = 0; j < 3; ++j) {
            u1 += u[j] * problem.f1[j];
            u2 += u[j] * problem.f2[j];
            c[j] = (from_point[j] - axes.centroid[j]) / spread;
        }
        if (!(ue > 0)) return false;
        for (int j = 0; j < 3; ++j) ce += c[j] * problem.e[j];
        Float a1 = 0, a2 = 0;
        for (int j = 0; j < 3; ++j) {
            const Float aj = c[j] - ce / ue * u[j];
            a1 += aj * problem.f1[j];
            a2 += aj * problem.f2[j];
        }
        starts.push_back({std::atan2(std::hypot(u1, u2), ue), std::atan2(u2, u1), std::hypot(a1, a2),
                          std::atan2(a2, a1)});
    } else {
        // The axis at the radius from the line, parallel to it or leaning along the tangent.
        for (int k = 0; k < 4; ++k)
            for (const Float lean : {Float(0.02), Float(0.2)})
                for (const Float side : {Float(-1), Float(1)})
                    starts.push_back({lean, k * pi / 2 + side * pi / 2, problem.radius, k * pi / 2});
    }
    bool found = false;
    Float best = 0;
    std::vector<Float> r;
    for (std::vector<Float> p : starts) {
        if (!least_squares_walk::minimize(problem, p) || !problem.residuals(p, r)) continue;
        const Float sum = least_squares_walk::sum_of(r);
        Float a[3], u[3];
        problem.axis_of(p, a, u);
        if (!std::isfinite(sum) || !std::isfinite(a[0] + a[1] + a[2] + u[0] + u[1] + u[2]) || (found && !(sum < best)))
            continue;
        found = true;
        best = sum;
        for (int j = 0; j < 3; ++j) {
            point[j] = axes.centroid[j] + spread * a[j];
            direction[j] = u[j];
        }
    }
    return found;
}
