// Seeded point sets of all seventeen keywords, for fits of one figure placed near the origin
// and far from it. Each case draws its figure (axis, radii, angles) and its points from its
// seed, so a failing case is reproduced from the keyword and the seed alone.
#pragma once

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kelmo_base.h"

namespace offset_cases {

struct point_set {
    std::vector<std::vector<double>> points;  // near the origin of the figure's own frame
    std::vector<double> constants;
};

inline std::vector<double> unit3(std::vector<double> v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double& e : v) e /= l;
    return v;
}

inline std::vector<double> cross3(const std::vector<double>& a, const std::vector<double>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// n points of the figure of `keyword` drawn from `seed`, noise of standard deviation `noise`
// on every coordinate; the figure lies within a few units of the origin.
inline point_set make_case(const std::string& keyword, unsigned seed, int n, double noise) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    const double pi = 3.14159265358979323846;
    // A frame (e1, e2, d) of random direction d and a centre within 2 of the origin.
    std::vector<double> d = keyword == "plane_horizontal"
                                ? std::vector<double>{0, 0, 1}
                                : unit3({uni(gen), uni(gen), uni(gen)});
    if (keyword == "plane_vertical") d = unit3({d[0], d[1], 0});
    const std::vector<double> e1 = unit3(cross3(d, {0.3, 0.5, 0.8}));
    const std::vector<double> e2 = cross3(d, e1);
    const std::vector<double> centre = {2 * uni(gen), 2 * uni(gen), 2 * uni(gen)};
    const double r = 2 + uni(gen), r_small = 0.6 + 0.2 * uni(gen);
    const double psi = (0.5 + 0.3 * uni(gen)) * (uni(gen) < 0 ? -1 : 1);

    point_set s;
    const bool flat = keyword == "circle_2d" || keyword == "circle_2d_radius" || keyword == "line_2d";
    for (int i = 0; i < n; ++i) {
        const double u = 2 * pi * (i + 0.5 * (1 + uni(gen))) / n;  // spread round the figure
        const double h = 2 * uni(gen), v = 2 * pi * (0.5 + 0.5 * uni(gen));
        double l[3] = {0, 0, 0};  // coordinates along e1, e2, d
        if (keyword.rfind("plane", 0) == 0) {
            l[0] = 3 * uni(gen), l[1] = 3 * uni(gen);
        } else if (keyword == "line_3d" || keyword == "line_2d") {
            l[2] = 4 * uni(gen);
        } else if (keyword == "sphere" || keyword == "sphere_radius") {
            const std::vector<double> w = unit3({normal(gen), normal(gen), normal(gen)});
            l[0] = r * w[0], l[1] = r * w[1], l[2] = r * w[2];
        } else if (keyword == "cylinder" || keyword == "cylinder_radius") {
            l[0] = r * std::cos(u), l[1] = r * std::sin(u), l[2] = h;
        } else if (keyword == "cylinder_e") {
            l[0] = 1.5 * r * std::cos(u), l[1] = r * std::sin(u), l[2] = h;
        } else if (keyword == "cone" || keyword == "cone_angle") {
            const double rho = r - h * std::tan(psi / 2);
            l[0] = rho * std::cos(u), l[1] = rho * std::sin(u), l[2] = h;
        } else if (keyword == "torus") {
            const double rho = r + r_small * std::cos(v);
            l[0] = rho * std::cos(u), l[1] = rho * std::sin(u), l[2] = r_small * std::sin(v);
        } else {  // circle_3d and the two circles in the plane
            l[0] = r * std::cos(u), l[1] = r * std::sin(u);
        }
        std::vector<double> p(3);
        if (flat) {
            // In the plane: the circle about the centre, the line along (d0, d1).
            const std::vector<double> d2 = unit3({d[0], d[1], 0});
            p = keyword == "line_2d"
                    ? std::vector<double>{centre[0] + l[2] * d2[0], centre[1] + l[2] * d2[1], 0}
                    : std::vector<double>{centre[0] + l[0], centre[1] + l[1], 0};
            p.resize(2);
        } else {
            for (int j = 0; j < 3; ++j) p[j] = centre[j] + l[0] * e1[j] + l[1] * e2[j] + l[2] * d[j];
        }
        for (double& e : p) e += noise * normal(gen);
        s.points.push_back(p);
    }
    if (keyword == "plane_normal_to_vector") s.constants = d;
    if (keyword == "circle_2d_radius" || keyword == "sphere_radius" || keyword == "cylinder_radius")
        s.constants = {r};
    if (keyword == "cone_angle") s.constants = {psi};
    return s;
}

// The points moved by `offset` (its first 2 or 3 values), as the matrix of a figure.
inline Mat placed(const point_set& s, const std::vector<double>& offset) {
    const int dim = static_cast<int>(s.points.front().size());
    Mat m(static_cast<linalg::Index>(s.points.size()), static_cast<linalg::Index>(dim));
    for (std::size_t i = 0; i < s.points.size(); ++i)
        for (int j = 0; j < dim; ++j)
            m(static_cast<linalg::Index>(i + 1), static_cast<linalg::Index>(j + 1)) =
                s.points[i][static_cast<std::size_t>(j)] + offset[static_cast<std::size_t>(j)];
    return m;
}

}  // namespace offset_cases
