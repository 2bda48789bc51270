// The nearest point of the ellipse x^2/A^2 + y^2/B^2 = 1 to a point (p, q) of its plane.
//
// With t the Lagrange multiplier the nearest point is (A^2 p/(t + A^2), B^2 q/(t + B^2)), and
//     F(t) = (A p/(t + A^2))^2 + (B q/(t + B^2))^2 - 1
// decreases monotonically for t > -min(A, B)^2 (taking p, q >= 0 by symmetry). Its one root
// there lies in a bracket known in advance, so bisection finds it without any start value and
// cannot fail; the nearest point then gets the signs of (p, q) back. On the long axis inside
// the evolute, where F has no root beyond the pole, the nearest points are the pair off that
// axis given in closed form.
#pragma once

#include "kelmo_base.h"

// The nearest point (x, y). False when A or B is not a positive finite number or (p, q) is
// not finite; (x, y) are then left alone.
bool nearest_point_on_ellipse(Float A, Float B, Float p, Float q, Float& x, Float& y);
