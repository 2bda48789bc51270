#include "axis_angles.h"

#include <algorithm>
#include <cmath>

#include "kelmo_base.h"

void axis_direction(Float omega, Float fi, Float d[3]) {
    d[0] = std::sin(fi);
    d[1] = -std::sin(omega) * std::cos(fi);
    d[2] = std::cos(omega) * std::cos(fi);
}

void direction_to_angles(const Float d[3], Float& omega, Float& fi) {
    fi = std::asin(std::clamp(d[0], Float(-1), Float(1)));
    omega = kelmo_base::quadrant_angle(-d[1], d[2]);
}
