// Small pieces the virtual scanner shares: a point or direction triple, the
// answer of a ray-surface intersection, the gon-radian factor, the angle of a
// plane direction and the smallest usable root of a quadratic.
#pragma once

// A position or a direction, in metres.
struct TXYZ {
  double x = 0;
  double y = 0;
  double z = 0;
};

// The answer of an intersection: the distance t along the unit direction from
// the ray's origin, the surface-frame z of the hit point, and whether the ray
// meets the surface in front of its origin.
struct TRayHit {
  double t = 0;
  double height = 0;
  bool hit = false;
};

// Angles from outside are in gon (400 to the turn).
constexpr double GonToRad = 0.015707963267948967;  // pi / 200

// The direction angle of (x, y) in radians, counted from +x towards +y, in
// [0, 2 pi); (0, 0) gives 0.
double FullCircleAngle(double x, double y);

// The smallest root above 0.001 of a t^2 + b t + c = 0 (t and hit); height is
// left for the caller. The margin keeps a ray from meeting the surface it
// starts on. With a = 0 the equation is linear: its one root counts when it is
// usable, and b = 0 as well gives no hit.
TRayHit SolveQuadratic(double a, double b, double c);

void CopyXYZ(const TXYZ& source, TXYZ& destination);
