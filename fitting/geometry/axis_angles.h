// Axis directions and the angles (omega, fi) of the figures with an axis or a normal.
//
// A figure's local z axis, R_omega^T R_fi^T (0, 0, 1), is the unit vector
//     d = (sin fi, -sin omega cos fi, cos omega cos fi)
// in input coordinates: the axis of a cylinder, cone, elliptic cylinder or torus, the normal
// of a circle in space, the direction of a line in space.
#pragma once

#include "linalg.h"

// d of the angles (omega, fi).
void axis_direction(linalg::Float omega, linalg::Float fi, linalg::Float d[3]);

// The local x and y axes of the angles (omega, fi) in input coordinates, R_omega^T R_fi^T of
// (1, 0, 0) and (0, 1, 0): ex = (cos fi, sin fi sin omega, -sin fi cos omega),
// ey = (0, cos omega, sin omega). With d they are the frame of an axis and its section.
void section_axes(linalg::Float omega, linalg::Float fi, linalg::Float ex[3], linalg::Float ey[3]);

// Angles (omega, fi) whose local z axis is the unit vector d: fi = asin(dx), omega = direction
// angle of (dz, -dy).
void direction_to_angles(const linalg::Float d[3], linalg::Float& omega, linalg::Float& fi);
