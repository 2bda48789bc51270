/*
 * Converts between the angles (omega, fi) and a figure's axis direction and section frame by the
 * closed forms of the two rotations.
 */
#include "axis_angles.h"

#include <algorithm>
#include <cmath>

#include "kelmo_base.h"

void axis_direction(Float omega, Float fi, Float d[3]) {
    d[0] = std::sin(fi);
    d[1] = -std::sin(omega) * std::cos(fi);
    d[2] = std::cos(omega) * std::cos(fi);
}

void section_axes(Float omega, Float fi, Float ex[3], Float ey[3]) {
    const Float so = std::sin(omega), co = std::cos(omega), sf = std::sin(fi), cf = std::cos(fi);
    ex[0] = cf, ex[1] = sf * so, ex[2] = -sf * co;
    ey[0] = 0, ey[1] = co, ey[2] = so;
}

void direction_to_angles(const Float d[3], Float& omega, Float& fi) {
    // Clamping keeps asin real when rounding pushes dx a hair past 1 in size.
    fi = std::asin(std::clamp(d[0], Float(-1), Float(1)));
    omega = kelmo_base::quadrant_angle(-d[1], d[2]);
}
