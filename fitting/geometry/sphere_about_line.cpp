#include "sphere_about_line.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "least_squares_walk.h"
#include "point_spread.h"
#include "start_values.h"

using linalg::Float;
using linalg::Mat;

namespace {

// Points about their centroid in units of their spread; the centre at t along e, rho from the
// line in the direction cos(phi) f1 + sin(phi) f2.
struct about_line {
    std::vector<Float> q;
    Float e[3], f1[3], f2[3], radius;

    void centre_of(const std::vector<Float>& p, Float c[3]) const {
        const Float cp = std::cos(p[2]), sp = std::sin(p[2]);
        for (int j = 0; j < 3; ++j) c[j] = p[0] * e[j] + p[1] * (cp * f1[j] + sp * f2[j]);
    }

    bool residuals(const std::vector<Float>& p, std::vector<Float>& r) const {
        Float c[3];
        centre_of(p, c);
        const std::size_t count = q.size() / 3;
        r.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            Float d = 0;
            for (int j = 0; j < 3; ++j) d += (q[3 * i + j] - c[j]) * (q[3 * i + j] - c[j]);
            r[i] = std::sqrt(d) - radius;
        }
        return true;
    }
};

}  // namespace

bool sphere_centre_about_line(const Mat& points, Float R0, Float centre[3], const Float* from) {
    const int n = static_cast<int>(points.rows());
    if (n <= 3 || points.cols() != 3 || !(R0 > 0)) return false;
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
    Float mean = 0;
    for (int i = 0; i < n; ++i) {
        Float d = 0;
        for (int j = 0; j < 3; ++j) {
            const Float v = (points(i + 1, j + 1) - axes.centroid[j]) / spread;
            problem.q[static_cast<std::size_t>(3 * i + j)] = v;
            d += v * v;
        }
        mean += std::sqrt(d) / n;
    }
    const Float R = problem.radius;
    const Float distance = R > mean ? std::sqrt(R * R - mean * mean) : R / 2;
    std::vector<std::vector<Float>> starts;
    if (from != nullptr) {
        // The given centre in (along, distance, angle).
        Float c[3], t = 0, a = 0, b = 0;
        for (int j = 0; j < 3; ++j) c[j] = (from[j] - axes.centroid[j]) / spread;
        for (int j = 0; j < 3; ++j) {
            t += c[j] * problem.e[j];
            a += c[j] * problem.f1[j];
            b += c[j] * problem.f2[j];
        }
        starts.push_back({t, std::hypot(a, b), std::atan2(b, a)});
    } else {
        for (int k = 0; k < 4; ++k) starts.push_back({0, distance, k * std::numbers::pi_v<Float> / 2});
    }
    bool found = false;
    Float best = 0;
    std::vector<Float> r;
    for (std::vector<Float> p : starts) {
        if (!least_squares_walk::minimize(problem, p) || !problem.residuals(p, r)) continue;
        const Float sum = least_squares_walk::sum_of(r);
        Float c[3];
        problem.centre_of(p, c);
        if (!std::isfinite(sum) || !std::isfinite(c[0] + c[1] + c[2]) || (found && !(sum < best))) continue;
        found = true;
        best = sum;
        for (int j = 0; j < 3; ++j) centre[j] = axes.centroid[j] + spread * c[j];
    }
    return found;
}
