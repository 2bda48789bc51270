/*
 * Builds the scanner's rotation matrices from gon angles and applies them to vectors. A transform
 * holds the surface orientation A and the scanner aim B, and derives the scanner's surface-frame
 * position through A.RT.
 */
#include "rothmans.h"

#include <cmath>
#include <cstddef>

namespace rothmans {

void rotmat::FromAngles(double alfa, double beta, double gama) {
  const double a = alfa * GonToRad, b = beta * GonToRad, g = gama * GonToRad;
  const double ca = std::cos(a), sa = std::sin(a);
  const double cb = std::cos(b), sb = std::sin(b);
  const double cg = std::cos(g), sg = std::sin(g);
  R[0] = {cb * cg, cb * sg, -sb};
  R[1] = {sa * sb * cg - ca * sg, sa * sb * sg + ca * cg, sa * cb};
  R[2] = {ca * sb * cg + sa * sg, ca * sb * sg - sa * cg, ca * cb};
  // RT has to follow every change of R, since ToSurface and ComputeLocalPosition read RT.
  Transpose();
}

void rotmat::FromBearing(const TXYZ& p) {
  // The angle goes back to gon because FromAngles expects gon and multiplies by GonToRad again.
  FromAngles(0, 0, FullCircleAngle(-p.x, p.y) / GonToRad);
}

void rotmat::Transpose() {
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t k = 0; k < 3; ++k) RT[i][k] = R[k][i];
}

TXYZ rotmat::Apply(const TMat3& m, const TXYZ& v) {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
          m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

void transform::SetAngles(double alfa, double beta, double gama) { A.FromAngles(alfa, beta, gama); }

void transform::SetAim() { B.FromBearing(position); }

void transform::ComputeLocalPosition() { localPosition = A.Apply(A.RT, position); }

}  // namespace rothmans
