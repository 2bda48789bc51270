/*
 * Counts the dimensions a point set spans by three successive farthest-point searches, from the
 * centroid, from the line through it, and from the plane through that line, all against one
 * tolerance. require_spanned_dimensions runs this on the figure's measured points and turns a
 * shortfall into a ke_exception whose text depends on whether the figure has any redundancy.
 */
#include "point_configuration.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

struct vec3 {
    Float v[3] = {0, 0, 0};
};

Float dot(const vec3& p, const vec3& q) {
    return p.v[0] * q.v[0] + p.v[1] * q.v[1] + p.v[2] * q.v[2];
}

vec3 cross(const vec3& p, const vec3& q) {
    return {{p.v[1] * q.v[2] - p.v[2] * q.v[1], p.v[2] * q.v[0] - p.v[0] * q.v[2],
             p.v[0] * q.v[1] - p.v[1] * q.v[0]}};
}

vec3 scaled(const vec3& p, Float f) { return {{p.v[0] * f, p.v[1] * f, p.v[2] * f}}; }

}  // namespace

int spanned_dimensions(const Mat& points, int columns, Float* normal_out) {
    const int n = static_cast<int>(points.rows());
    // The column count is clamped to 1 through min(3, cols), so a request for 4 uses 3 and a
    // two-column matrix is never tested for a plane.
    const int m = std::clamp(columns, 1, std::min(3, static_cast<int>(points.cols())));
    if (n == 0) return 0;
    const Float* data = points.begin();
    const int stride = static_cast<int>(points.cols());
    vec3 centroid;
    Float scale = 0;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < m; ++k) {
            centroid.v[k] += data[i * stride + k];
            // scale is the largest coordinate magnitude, not a distance from the centroid: points
            // near (1e6, 1e6) with extent 1 still get a rounding floor of 64 eps times 1e6.
            scale = std::max(scale, std::fabs(data[i * stride + k]));
        }
    for (int k = 0; k < m; ++k) centroid.v[k] /= n;
    const auto offset = [&](int i) {
        vec3 d;
        for (int k = 0; k < m; ++k) d.v[k] = data[i * stride + k] - centroid.v[k];
        return d;
    };

    // Farthest point from the centroid: the extent and the direction of the line.
    int far = 0;
    Float extent2 = 0;
    for (int i = 0; i < n; ++i) {
        const vec3 d = offset(i);
        if (dot(d, d) > extent2) extent2 = dot(d, d), far = i;
    }
    const Float extent = std::sqrt(extent2);
    const Float tolerance =
        relative_flatness * extent + 64 * std::numeric_limits<Float>::epsilon() * scale;
    // The negated comparison also returns 0 for a NaN extent; one point, or coincident points,
    // give 0 here.
    if (!(extent > tolerance)) return 0;
    const vec3 along = scaled(offset(far), 1 / extent);

    // Farthest point from that line.
    int off_line = 0;
    Float line_distance = 0;
    for (int i = 0; i < n; ++i) {
        // With along a unit vector, the length of this cross product is the distance of the point
        // from the line through the centroid.
        const vec3 d = cross(offset(i), along);
        const Float dist = std::sqrt(dot(d, d));
        if (dist > line_distance) line_distance = dist, off_line = i;
    }
    if (!(line_distance > tolerance)) {
        if (m == 2 && normal_out != nullptr) {
            // Turning the unit direction by 90 degrees gives the line's unit normal in the plane;
            // with one column nothing is written.
            normal_out[0] = -along.v[1];
            normal_out[1] = along.v[0];
        }
        return 1;
    }
    // With two coordinates a set that leaves the line fills the plane, and no normal is written.
    if (m < 3) return 2;

    // Farthest point from the plane through the line and that point.
    vec3 normal = cross(along, offset(off_line));
    // line_distance above the tolerance keeps this cross product nonzero, so the normalisation
    // does not divide by 0.
    normal = scaled(normal, 1 / std::sqrt(dot(normal, normal)));
    Float plane_distance = 0;
    for (int i = 0; i < n; ++i)
        plane_distance = std::max(plane_distance, std::fabs(dot(offset(i), normal)));
    if (plane_distance > tolerance) return 3;
    if (normal_out != nullptr)
        for (int k = 0; k < 3; ++k) normal_out[k] = normal.v[k];
    return 2;
}

void require_spanned_dimensions(const kelmo_base& figure, const char* where, int columns,
                                int needed) {
    const int spanned = spanned_dimensions(figure.measured_points(), columns);
    if (spanned >= needed) return;
    if (figure.redundancy() == 0)
        throw ke_exception(where,
                           "There is only necessary number of points in unsuitable configuration");
    // spanned is below needed here, so with needed at most 3 the index stays within 0 to 2.
    static const char* const shapes[] = {"they are one point", "they lie on one line",
                                         "they lie in one plane"};
    throw ke_exception(where, std::string("The points are in unsuitable configuration (") +
                                  shapes[spanned] + ")");
}
