#include "cylinder_about_line.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "least_squares_walk.h"

using linalg::Float;
using linalg::Mat;
using least_squares_walk::line_frame;

namespace {

// The axis leans beta off the points' line e towards cos(psi) f1 + sin(psi) f2 and passes at
// rho from the centroid towards cos(phi) f1 + sin(phi) f2: p = (beta, psi, rho, phi).
struct about_line {
    const line_frame& frame;
    Float radius;

    void axis_of(const std::vector<Float>& p, Float a[3], Float u[3]) const {
        const Float cb = std::cos(p[0]), sb = std::sin(p[0]);
        const Float cs = std::cos(p[1]), ss = std::sin(p[1]), cf = std::cos(p[3]), sf = std::sin(p[3]);
        for (int j = 0; j < 3; ++j) {
            u[j] = cb * frame.e[j] + sb * (cs * frame.f1[j] + ss * frame.f2[j]);
            a[j] = p[2] * (cf * frame.f1[j] + sf * frame.f2[j]);
        }
    }

    bool residuals(const std::vector<Float>& p, std::vector<Float>& r) const {
        Float a[3], u[3];
        axis_of(p, a, u);
        const std::vector<Float>& q = frame.q;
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

// The given axis in the walk's parameters: its direction turned towards e, and the point where
// it meets the plane through the centroid across e. False for an axis across the line.
bool parameters_of(const line_frame& frame, const Float from_point[3], const Float from_direction[3],
                   std::vector<Float>& p) {
    Float ue = 0;
    for (int j = 0; j < 3; ++j) ue += from_direction[j] * frame.e[j];
    const Float sign = ue < 0 ? -1 : 1;
    ue = std::fabs(ue);
    if (!(ue > 0)) return false;
    Float u1 = 0, u2 = 0, c[3], ce = 0;
    for (int j = 0; j < 3; ++j) {
        u1 += sign * from_direction[j] * frame.f1[j];
        u2 += sign * from_direction[j] * frame.f2[j];
        c[j] = (from_point[j] - frame.centroid[j]) / frame.spread;
        ce += c[j] * frame.e[j];
    }
    Float a1 = 0, a2 = 0;
    for (int j = 0; j < 3; ++j) {
        const Float aj = c[j] - ce / ue * sign * from_direction[j];
        a1 += aj * frame.f1[j];
        a2 += aj * frame.f2[j];
    }
    p = {std::atan2(std::hypot(u1, u2), ue), std::atan2(u2, u1), std::hypot(a1, a2), std::atan2(a2, a1)};
    return true;
}

}  // namespace

bool cylinder_axis_about_line(const Mat& points, Float R0, Float point[3], Float direction[3],
                              const Float* from_point, const Float* from_direction) {
    line_frame frame;
    if (!(R0 > 0) || !least_squares_walk::line_frame_of(points, 5, frame)) return false;
    const about_line problem{frame, R0 / frame.spread};
    const Float pi = std::numbers::pi_v<Float>;
    std::vector<std::vector<Float>> starts;
    if (from_point != nullptr && from_direction != nullptr) {
        std::vector<Float> p;
        if (!parameters_of(frame, from_point, from_direction, p)) return false;
        starts.push_back(p);
    } else {
        // The axis at the radius from the line, parallel to it or leaning along the tangent.
        for (int k = 0; k < 4; ++k)
            for (const Float lean : {Float(0.02), Float(0.2)})
                for (const Float side : {Float(-1), Float(1)})
                    starts.push_back({lean, k * pi / 2 + side * pi / 2, problem.radius, k * pi / 2});
    }
    const auto finite = [&](const std::vector<Float>& p) {
        Float a[3], u[3];
        problem.axis_of(p, a, u);
        return std::isfinite(a[0] + a[1] + a[2] + u[0] + u[1] + u[2]);
    };
    std::vector<Float> best;
    if (!least_squares_walk::best_walk(problem, starts, finite, best)) return false;
    Float a[3], u[3];
    problem.axis_of(best, a, u);
    for (int j = 0; j < 3; ++j) {
        point[j] = frame.centroid[j] + frame.spread * a[j];
        direction[j] = u[j];
    }
    return true;
}
