/*
 * Finds the centre of a sphere of given radius R0 through points that lie near a line, walking the
 * centre in coordinates about that line. sphere_centre_about_line builds the line_frame, expresses
 * R0 in the frame's units, takes starts either from a given centre or at four angles around the
 * line, lets best_walk keep the lowest sum, and maps that centre back to the caller's coordinates.
 */
#include "sphere_about_line.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "least_squares_walk.h"

using linalg::Float;
using linalg::Mat;
using least_squares_walk::line_frame;

namespace {

// The centre at t along the points' line, rho from it in the direction cos(phi) f1 + sin(phi) f2.
struct about_line {
    const line_frame& frame;
    // In the frame's units: R0 divided by the spread.
    Float radius;

    void centre_of(const std::vector<Float>& p, Float c[3]) const {
        const Float cp = std::cos(p[2]), sp = std::sin(p[2]);
        for (int j = 0; j < 3; ++j) c[j] = p[0] * frame.e[j] + p[1] * (cp * frame.f1[j] + sp * frame.f2[j]);
    }

    bool residuals(const std::vector<Float>& p, std::vector<Float>& r) const {
        Float c[3];
        centre_of(p, c);
        const std::vector<Float>& q = frame.q;
        const std::size_t count = q.size() / 3;
        r.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            Float d = 0;
            for (int j = 0; j < 3; ++j) d += (q[3 * i + j] - c[j]) * (q[3 * i + j] - c[j]);
            // The residual is the distance of the normalised point from the centre minus the
            // radius.
            r[i] = std::sqrt(d) - radius;
        }
        return true;
    }
};

}  // namespace

bool sphere_centre_about_line(const Mat& points, Float R0, Float centre[3], const Float* from) {
    line_frame frame;
    // Fewer than four points, or points without spread, give no frame.
    if (!(R0 > 0) || !least_squares_walk::line_frame_of(points, 4, frame)) return false;
    const about_line problem{frame, R0 / frame.spread};
    std::vector<std::vector<Float>> starts;
    if (from != nullptr) {
        // The given centre in (along, distance, angle).
        Float t = 0, a = 0, b = 0;
        for (int j = 0; j < 3; ++j) {
            const Float c = (from[j] - frame.centroid[j]) / frame.spread;
            t += c * frame.e[j];
            a += c * frame.f1[j];
            b += c * frame.f2[j];
        }
        // hypot and atan2 invert centre_of: the distance from the line and the angle from f1
        // towards f2.
        starts.push_back({t, std::hypot(a, b), std::atan2(b, a)});
    } else {
        Float mean = 0;
        const std::size_t count = frame.q.size() / 3;
        for (std::size_t i = 0; i < count; ++i)
            mean += std::hypot(frame.q[3 * i], frame.q[3 * i + 1], frame.q[3 * i + 2]) / static_cast<Float>(count);
        const Float R = problem.radius;
        // Points on a circle of radius mean about the centroid lie at R from a centre sqrt(R^2 -
        // mean^2) off the line: R = 5, mean = 3 gives 4. When R does not exceed mean, R/2 is used.
        const Float distance = R > mean ? std::sqrt(R * R - mean * mean) : R / 2;
        // Four starts a quarter turn apart around the line, since the side of the line the centre
        // lies on is not known.
        for (int k = 0; k < 4; ++k) starts.push_back({0, distance, k * std::numbers::pi_v<Float> / 2});
    }
    const auto finite = [&](const std::vector<Float>& p) {
        Float c[3];
        problem.centre_of(p, c);
        // Summing the coordinates lets one isfinite test catch an infinite or NaN coordinate.
        return std::isfinite(c[0] + c[1] + c[2]);
    };
    std::vector<Float> best;
    if (!least_squares_walk::best_walk(problem, starts, finite, best)) return false;
    Float c[3];
    problem.centre_of(best, c);
    for (int j = 0; j < 3; ++j) centre[j] = frame.centroid[j] + frame.spread * c[j];
    return true;
}
