// Noise-free random cylinders, cones and elliptic cylinders for the start-value tests and
// benchmark: random axis direction and position, points at random on the surface. Each set
// comes with its truth and a check that a fitted parameter vector is that figure.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

#include "kelmo_base.h"

namespace random_surfaces {

using V3 = std::array<double, 3>;

inline double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(const V3& a) { return std::sqrt(dot(a, a)); }
inline V3 unit(const V3& a) {
    const double l = norm(a);
    return {a[0] / l, a[1] / l, a[2] / l};
}
// The angle between two directions taken as lines (signs ignored).
inline double line_angle(const V3& a, const V3& b) {
    return std::atan2(norm(cross(a, b)), std::fabs(dot(a, b)));
}
// The local z axis of (omega, fi).
inline V3 axis_of(double omega, double fi) {
    return {std::sin(fi), -std::sin(omega) * std::cos(fi), std::cos(omega) * std::cos(fi)};
}
// The local x axis of (omega, fi, kappa): the first row of Rk Rf Ro.
inline V3 local_x_of(double omega, double fi, double kappa) {
    const double so = std::sin(omega), co = std::cos(omega), sf = std::sin(fi),
                 cf = std::cos(fi), sk = std::sin(kappa), ck = std::cos(kappa);
    return {ck * cf, ck * sf * so + sk * co, -ck * sf * co + sk * so};
}

// A random frame: the axis d and two unit vectors e1, e2 across it.
struct frame {
    V3 origin, d, e1, e2;
    V3 at(double x, double y, double z) const {
        V3 p;
        for (int j = 0; j < 3; ++j) p[j] = origin[j] + x * e1[j] + y * e2[j] + z * d[j];
        return p;
    }
};

inline frame random_frame(std::mt19937_64& gen, const V3& offset) {
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> place(-10.0, 10.0);
    frame f;
    f.d = unit({normal(gen), normal(gen), normal(gen)});
    const V3 helper = std::fabs(f.d[0]) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0};
    f.e1 = unit(cross(f.d, helper));
    f.e2 = cross(f.d, f.e1);
    for (int j = 0; j < 3; ++j) f.origin[j] = offset[j] + place(gen);
    return f;
}

// count points of a surface about the frame's axis, lengthwise in [-length/2, length/2]:
// section(z, t) gives the point's (x, y) across the axis at the height z and the angle t.
template <class Section>
Mat random_points(std::mt19937_64& gen, const frame& f, int count, double length, Section section) {
    std::uniform_real_distribution<double> turn(0.0, 2 * M_PI), height(-length / 2, length / 2);
    Mat pts(static_cast<linalg::Index>(count), 3);
    for (int k = 1; k <= count; ++k) {
        const double t = turn(gen), z = height(gen);
        const auto [x, y] = section(z, t);
        const V3 p = f.at(x, y, z);
        for (int j = 1; j <= 3; ++j) pts(k, j) = p[j - 1];
    }
    return pts;
}

// ---- cylinder ------------------------------------------------------------------------------

struct cylinder_case {
    frame truth;
    double radius;
    Mat points;
};

// count points of a cylinder of `radius` and `length` (both in the same unit).
inline cylinder_case random_cylinder(std::uint64_t seed, double radius, double length, int count,
                                     const V3& offset = {0, 0, 0}) {
    std::mt19937_64 gen(seed);
    cylinder_case c{random_frame(gen, offset), radius, Mat()};
    c.points = random_points(gen, c.truth, count, length, [&](double, double t) {
        return std::pair<double, double>(radius * std::cos(t), radius * std::sin(t));
    });
    return c;
}

// The largest of the radius error and the axis angle of a fitted (R, X0, Y0, Z0, omega, fi).
inline double cylinder_error(const cylinder_case& c, const Vec& x) {
    const V3 d = axis_of(x(5), x(6));
    const V3 p = {x(2), x(3), x(4)};
    const V3 off = {p[0] - c.truth.origin[0], p[1] - c.truth.origin[1], p[2] - c.truth.origin[2]};
    // The fitted axis point must lie on the true axis.
    const double miss = norm(cross(off, c.truth.d));
    return std::max({std::fabs(std::fabs(x(1)) - c.radius), line_angle(d, c.truth.d), miss});
}

// ---- cone ----------------------------------------------------------------------------------

struct cone_case {
    frame truth;
    double psi;     // full apex angle, the radius growing along +d
    double radius;  // at the middle of the points
    Mat points;
};

inline cone_case random_cone(std::uint64_t seed, double psi, double radius, double length, int count) {
    std::mt19937_64 gen(seed);
    cone_case c{random_frame(gen, {0, 0, 0}), psi, radius, Mat()};
    const double t = std::tan(psi / 2);
    c.points = random_points(gen, c.truth, count, length, [&](double z, double a) {
        const double r = radius + z * t;
        return std::pair<double, double>(r * std::cos(a), r * std::sin(a));
    });
    return c;
}

// The largest of the apex-angle error and the axis angle of a fitted
// (psi, R, X0, Y0, Z0, omega, fi); (psi, d) and (-psi, -d) are the same cone.
inline double cone_error(const cone_case& c, const Vec& x) {
    const V3 d = axis_of(x(6), x(7));
    return std::max(std::fabs(std::fabs(x(1)) - c.psi), line_angle(d, c.truth.d));
}

// ---- elliptic cylinder ---------------------------------------------------------------------

struct elliptic_case {
    frame truth;  // e1 along the semi-axis a
    double a, b;
    Mat points;
};

// a/b in [1.3, 2], b = 1, length in [3a, 6a], 60 to 100 points.
inline elliptic_case random_elliptic_cylinder(std::uint64_t seed, const V3& offset = {0, 0, 0}) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> ratio(1.3, 2.0), stretch(3.0, 6.0);
    std::uniform_int_distribution<int> count(60, 100);
    elliptic_case c{random_frame(gen, offset), ratio(gen), 1.0, Mat()};
    const double length = stretch(gen) * c.a;
    const int n = count(gen);
    c.points = random_points(gen, c.truth, n, length, [&](double, double t) {
        return std::pair<double, double>(c.a * std::cos(t), c.b * std::sin(t));
    });
    return c;
}

// The largest of the semi-axis errors, the axis angle and the angle of the long semi-axis of
// a fitted (A, B, X0, Y0, Z0, omega, fi, kappa); (A, B, kappa) = (B, A, kappa + pi/2).
inline double elliptic_error(const elliptic_case& c, const Vec& x) {
    const double A = std::fabs(x(1)), B = std::fabs(x(2));
    const V3 long_axis = local_x_of(x(6), x(7), x(8) + (A >= B ? 0 : M_PI / 2));
    return std::max({std::fabs(std::max(A, B) - c.a), std::fabs(std::min(A, B) - c.b),
                     line_angle(axis_of(x(6), x(7)), c.truth.d), line_angle(long_axis, c.truth.e1)});
}

// ---- ring torus ----------------------------------------------------------------------------

struct ring_torus_case {
    frame truth;  // d is the axis of the ring
    double r1, r2;  // tube and ring radius
    Mat points;
};

// count points of the torus of tube radius r1 about the ring of radius r2, ring angles in
// [0, ring_deg) and tube angles all round.
inline ring_torus_case random_ring_torus(std::uint64_t seed, double r1, double r2, double ring_deg, int count,
                                         const V3& offset = {0, 0, 0}) {
    std::mt19937_64 gen(seed);
    ring_torus_case c{random_frame(gen, offset), r1, r2, Mat(static_cast<linalg::Index>(count), 3)};
    std::uniform_real_distribution<double> ring(0.0, ring_deg * M_PI / 180), tube(0.0, 2 * M_PI);
    for (int k = 1; k <= count; ++k) {
        const double u = ring(gen), v = tube(gen);
        const double across = r2 + r1 * std::cos(v);
        const V3 p = c.truth.at(across * std::cos(u), across * std::sin(u), r1 * std::sin(v));
        for (int j = 1; j <= 3; ++j) c.points(k, j) = p[j - 1];
    }
    return c;
}

// ---- arcs: a circle in space and a strip of a cylinder -------------------------------------

struct circle_arc_case {
    frame truth;  // d is the normal of the circle's plane
    double radius;
    Mat points;
};

// count points of an arc of arc_deg of the circle of `radius` in the plane across the axis.
inline circle_arc_case random_circle_arc(std::uint64_t seed, double radius, double arc_deg, int count,
                                         const V3& offset = {0, 0, 0}) {
    std::mt19937_64 gen(seed);
    circle_arc_case c{random_frame(gen, offset), radius, Mat(static_cast<linalg::Index>(count), 3)};
    std::uniform_real_distribution<double> turn(0.0, 2 * M_PI);
    const double from = turn(gen);
    std::uniform_real_distribution<double> along(from, from + arc_deg * M_PI / 180);
    for (int k = 1; k <= count; ++k) {
        const double t = along(gen);
        const V3 p = c.truth.at(radius * std::cos(t), radius * std::sin(t), 0);
        for (int j = 1; j <= 3; ++j) c.points(k, j) = p[j - 1];
    }
    return c;
}

// count points of a strip of a cylinder: arc_deg of its section, lengthwise `length`.
inline cylinder_case random_cylinder_strip(std::uint64_t seed, double radius, double arc_deg, double length,
                                           int count, const V3& offset = {0, 0, 0}) {
    std::mt19937_64 gen(seed);
    cylinder_case c{random_frame(gen, offset), radius, Mat()};
    std::uniform_real_distribution<double> turn(0.0, 2 * M_PI);
    const double from = turn(gen), span = arc_deg * M_PI / 180;
    c.points = random_points(gen, c.truth, count, length, [&](double, double t) {
        // t in [0, 2 pi) mapped onto the strip's arc
        const double a = from + t / (2 * M_PI) * span;
        return std::pair<double, double>(radius * std::cos(a), radius * std::sin(a));
    });
    return c;
}

}  // namespace random_surfaces
