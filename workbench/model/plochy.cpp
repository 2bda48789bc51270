/*
 * Finds where a ray from each surface's stored origin along a unit direction d first meets that
 * surface. Each quadric puts origin + t d into its equation, collects the coefficients of t^2, t
 * and 1, and hands them to SolveQuadratic. The plane solves its linear equation directly, and
 * WithHeight then adds the surface-frame z at t.
 */
#include "plochy.h"

#include <cmath>

namespace plochy {

namespace {
TRayHit WithHeight(TRayHit h, const TXYZ& o, const TXYZ& d) {
  // Uses h.t as it stands, whether or not the ray hit.
  h.height = o.z + h.t * d.z;
  return h;
}
}  // namespace

plane::plane(const TXYZ& o, double A_, double B_, double C_, double D_)
    : A(A_), B(B_), C(C_), D(D_), origin(o) {}

TRayHit plane::Intersect(const TXYZ& d) const {
  const TXYZ& o = origin;
  const double den = A * d.x + B * d.y + C * d.z;
  const double num = -(A * o.x + B * o.y + C * o.z + D);
  TRayHit h;
  if (std::fabs(den) >= 1e-6) {
    h.t = num / den;
    h.hit = h.t > 0;
  }
  return WithHeight(h, o, d);
}

sphere::sphere(const TXYZ& o, double r_) : r(r_), origin(o) {}

TRayHit sphere::Intersect(const TXYZ& d) const {
  const TXYZ& o = origin;
  // With |d| = 1 the t^2 coefficient is 1, so only the linear and constant terms are computed.
  const double q1 = 2 * (d.x * o.x + d.y * o.y + d.z * o.z);
  const double q0 = o.x * o.x + o.y * o.y + o.z * o.z - r * r;
  return WithHeight(SolveQuadratic(1, q1, q0), o, d);
}

cylinder::cylinder(const TXYZ& o, double r_) : r(r_), origin(o) {}

TRayHit cylinder::Intersect(const TXYZ& d) const {
  const TXYZ& o = origin;
  // A direction along z gives q2 = 0 and q1 = 0, so SolveQuadratic reports no hit.
  const double q2 = d.x * d.x + d.y * d.y;
  const double q1 = 2 * (d.x * o.x + d.y * o.y);
  const double q0 = o.x * o.x + o.y * o.y - r * r;
  return WithHeight(SolveQuadratic(q2, q1, q0), o, d);
}

cone::cone(const TXYZ& o, double k_) : k(k_), origin(o) {}

TRayHit cone::Intersect(const TXYZ& d) const {
  const TXYZ& o = origin;
  const double k2 = k * k;
  // Example: k = 1 and d = (0.6, 0, 0.8) give q2 = 0.36 - 0.64 = -0.28, a ray steeper than the
  // cone's flank.
  const double q2 = d.x * d.x + d.y * d.y - k2 * d.z * d.z;
  const double q1 = 2 * (d.x * o.x + d.y * o.y - k2 * d.z * o.z);
  const double q0 = o.x * o.x + o.y * o.y - k2 * o.z * o.z;
  return WithHeight(SolveQuadratic(q2, q1, q0), o, d);
}

e_cylinder::e_cylinder(const TXYZ& o, double a_, double b_) : a(a_), b(b_), origin(o) {}

TRayHit e_cylinder::Intersect(const TXYZ& d) const {
  const TXYZ& o = origin;
  const double a2 = a * a, b2 = b * b;
  // Scaling x by b^2 and y by a^2 keeps the equation free of divisions; a = b = r gives r^2 times
  // the cylinder's coefficients and therefore the same roots.
  const double q2 = b2 * d.x * d.x + a2 * d.y * d.y;
  const double q1 = 2 * (b2 * d.x * o.x + a2 * d.y * o.y);
  const double q0 = b2 * o.x * o.x + a2 * o.y * o.y - a2 * b2;
  return WithHeight(SolveQuadratic(q2, q1, q0), o, d);
}

e_cone::e_cone(const TXYZ& o, double a_, double b_) : a(a_), b(b_), origin(o) {}

TRayHit e_cone::Intersect(const TXYZ& d) const {
  const TXYZ& o = origin;
  const double a2 = a * a, b2 = b * b, ab2 = a2 * b2;
  const double q2 = b2 * d.x * d.x + a2 * d.y * d.y - ab2 * d.z * d.z;
  const double q1 = 2 * (b2 * d.x * o.x + a2 * d.y * o.y - ab2 * d.z * o.z);
  const double q0 = b2 * o.x * o.x + a2 * o.y * o.y - ab2 * o.z * o.z;
  return WithHeight(SolveQuadratic(q2, q1, q0), o, d);
}

}  // namespace plochy
