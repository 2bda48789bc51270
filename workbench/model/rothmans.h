// Rotations of the virtual scanner and its three frames:
// - world: the scanner position and the scanned points;
// - surface: same origin, turned by alfa, beta, gama (gon); a world vector w
//   has surface coordinates M w with M = Rz(gama) Ry(beta) Rx(alfa);
// - scanner: at the scanner position, z up, x horizontal towards the vertical
//   through the world origin.
#pragma once

#include <array>

#include "dekl.h"

namespace rothmans {

using TMat3 = std::array<std::array<double, 3>, 3>;  // row by row

class rotmat {
 public:
  rotmat() = default;  // R and RT zero

  // R := transpose of Rz(gama) Ry(beta) Rx(alfa), angles in gon.
  void FromAngles(double alfa, double beta, double gama);
  // R := the turn about the vertical that aims from p towards the origin, so
  // R (1, 0, 0) is the horizontal unit vector from p towards the vertical
  // through the origin. A p on that vertical gives the identity.
  void FromBearing(const TXYZ& p);
  void Transpose();  // RT := transpose of R
  // matrix v, for matrix = R or RT.
  static TXYZ Apply(const TMat3& matrix, const TXYZ& v);

  TMat3 R{};
  TMat3 RT{};
};

class transform {
 public:
  transform() = default;
  transform(const transform&) = delete;
  transform& operator=(const transform&) = delete;

  void SetAngles(double alfa, double beta, double gama);  // A, gon
  void SetAim();                // B from position
  void ComputeLocalPosition();  // localPosition := A.RT position
  TXYZ ToSurface(const TXYZ& v) const { return rotmat::Apply(A.RT, v); }
  TXYZ FromSurface(const TXYZ& v) const { return rotmat::Apply(A.R, v); }
  TXYZ ByAim(const TXYZ& v) const { return rotmat::Apply(B.R, v); }  // scanner to world

  rotmat A;               // orientation of the surface frame
  TXYZ position;          // scanner, world
  rotmat B;               // aim of the scanner frame
  TXYZ localPosition;     // scanner, surface frame
};

}  // namespace rothmans
