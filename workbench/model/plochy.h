// The six analytic surfaces that the virtual scanner measures, each in its
// own surface frame (centre or apex at the origin, axis along z). Each answers
// where a ray from its stored origin (the scanner, in surface coordinates)
// first meets it. They belong to the scanner alone, hence the namespace.
#pragma once

#include "dekl.h"

namespace plochy {

// A x + B y + C z + D = 0.
class plane {
 public:
  plane(const TXYZ& origin, double A, double B, double C, double D);
  // Parallel within 1e-6 of the unnormalised normal: no hit, t = 0. A hit
  // at or behind the origin keeps its t but is no hit.
  TRayHit Intersect(const TXYZ& d) const;
  double A, B, C, D;
  TXYZ origin;
};

// x^2 + y^2 + z^2 = r^2.
class sphere {
 public:
  sphere(const TXYZ& origin, double r);
  TRayHit Intersect(const TXYZ& d) const;
  double r;
  TXYZ origin;
};

// x^2 + y^2 = r^2, unbounded along z.
class cylinder {
 public:
  cylinder(const TXYZ& origin, double r);
  TRayHit Intersect(const TXYZ& d) const;
  double r;
  TXYZ origin;
};

// x^2 + y^2 = k^2 z^2, both halves; k is the radius at height 1.
class cone {
 public:
  cone(const TXYZ& origin, double k);
  TRayHit Intersect(const TXYZ& d) const;
  double k;
  TXYZ origin;
};

// b^2 x^2 + a^2 y^2 = a^2 b^2: semi-axis a along x, b along y.
class e_cylinder {
 public:
  e_cylinder(const TXYZ& origin, double a, double b);
  TRayHit Intersect(const TXYZ& d) const;
  double a, b;
  TXYZ origin;
};

// b^2 x^2 + a^2 y^2 = a^2 b^2 z^2: at height z an ellipse a|z| by b|z|.
class e_cone {
 public:
  e_cone(const TXYZ& origin, double a, double b);
  TRayHit Intersect(const TXYZ& d) const;
  double a, b;
  TXYZ origin;
};

// d is a unit direction in surface coordinates. The quadrics take the nearest
// root above 0.001 (SolveQuadratic); every surface sets height to the
// surface-frame z at t, which is the origin's z when nothing is hit.

}  // namespace plochy
