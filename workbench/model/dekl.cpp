#include "dekl.h"

#include <cmath>
#include <numbers>

double FullCircleAngle(double x, double y) {
  constexpr double pi = std::numbers::pi;
  double angle;
  if (x != 0 && y != 0)
    angle = std::atan2(y, x);
  else if (x == 0 && y == 0)
    angle = 0;
  else if (y == 0)
    angle = x > 0 ? 0 : pi;
  else
    angle = y > 0 ? pi / 2 : 3 * pi / 2;
  if (angle < 0) angle += 2 * pi;
  // atan2 of a tiny negative y can come within rounding of 2 pi; keep the
  // promised half-open interval.
  if (angle >= 2 * pi) angle = 0;
  return angle;
}

namespace {
constexpr double MinRoot = 0.001;
}

TRayHit SolveQuadratic(double a, double b, double c) {
  TRayHit h;
  if (a == 0) {
    // A ray parallel to a cylinder's axis (b = 0 too: never meets it) or along
    // a surface line of a cone (meets the other half once).
    if (b != 0) {
      const double t = -c / b;
      if (t > MinRoot) {
        h.t = t;
        h.hit = true;
      }
    }
    return h;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return h;
  // The same two roots as (+-sqrt(disc) - b) / 2a, but the root that would
  // cancel is taken from the product of the roots c / a, so a nearly parallel
  // ray (a small) keeps its near root accurate.
  const double s = std::sqrt(disc);
  const double q = b >= 0 ? -(b + s) / 2 : (s - b) / 2;
  const double r1 = q / a;
  const double r2 = q != 0 ? c / q : r1;
  const bool use1 = r1 > MinRoot;
  const bool use2 = r2 > MinRoot;
  if (use1 && use2) {
    h.t = r1 > r2 ? r2 : r1;
    h.hit = true;
  } else if (use1 || use2) {
    h.t = use1 ? r1 : r2;
    h.hit = true;
  }
  return h;
}

void CopyXYZ(const TXYZ& source, TXYZ& destination) { destination = source; }
