// The virtual scanner's geometry: plane angles, the usable root of a
// quadratic, rotations in gon, the three frames and ray hits on the six
// surfaces, each checked against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "dekl.h"
#include "plochy.h"
#include "rothmans.h"

namespace {

constexpr double pi = std::numbers::pi;
const double h = std::sqrt(0.5);  // 45 degrees

using rothmans::rotmat;
using rothmans::TMat3;
using rothmans::transform;

// A plain row-by-column product, so the expected rotations are built without using rothmans.
TMat3 Mul(const TMat3& a, const TMat3& b) {
  TMat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) c[i][k] += a[i][j] * b[j][k];
  return c;
}

// The right-handed turns about the axes, written out one by one.
TMat3 Rx(double p) { return {{{1, 0, 0}, {0, std::cos(p), -std::sin(p)}, {0, std::sin(p), std::cos(p)}}}; }
TMat3 Ry(double p) { return {{{std::cos(p), 0, std::sin(p)}, {0, 1, 0}, {-std::sin(p), 0, std::cos(p)}}}; }
TMat3 Rz(double p) { return {{{std::cos(p), -std::sin(p), 0}, {std::sin(p), std::cos(p), 0}, {0, 0, 1}}}; }

// Compares every element within tol and names the failing element in the message.
void ExpectMat(const TMat3& actual, const TMat3& expected, double tol, const std::string& what) {
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(actual[i][k], expected[i][k], tol) << what << " [" << i << "][" << k << "]";
}

void ExpectXYZ(const TXYZ& a, const TXYZ& e, double tol, const std::string& what) {
  EXPECT_NEAR(a.x, e.x, tol) << what;
  EXPECT_NEAR(a.y, e.y, tol) << what;
  EXPECT_NEAR(a.z, e.z, tol) << what;
}

// FullCircleAngle is expected to give the angle of (x, y) from the positive x axis in [0, 2 pi).
// For example, (1, -1) gives 7 pi / 4 rather than -pi / 4, and the origin, even written as (-0.0,
// 0.0), gives 0.
TEST(Dekl, FullCircleAngle) {
  const struct {
    double x, y, angle;
  } cases[] = {
      {1, 0, 0},          {-1, 0, pi},           {0, 1, pi / 2},       {0, -1, 3 * pi / 2},
      {0, 0, 0},          {1, -1, 7 * pi / 4},   {-1, 1, 3 * pi / 4},  {2, 2, pi / 4},
      {-3, -3, 5 * pi / 4}, {-0.0, 0.0, 0},    {-5, 0, pi},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(FullCircleAngle(c.x, c.y), c.angle, 1e-15) << c.x << ", " << c.y;
  // Just below the positive x axis the angle stays inside [0, 2 pi).
  const double nearTurn = FullCircleAngle(1, -1e-300);
  EXPECT_GE(nearTurn, 0);
  EXPECT_LT(nearTurn, 2 * pi);
}

// SolveQuadratic is expected to return the smallest root above a small margin. Roots 0, 0.0005 and
// 0.0009 are rejected while 2 is taken. With a = 0 it solves b t + c = 0, and with a = b = 0 there
// is never a hit.
TEST(Dekl, SolveQuadraticTakesTheSmallestRootAboveTheMargin) {
  // Coefficients of a (t - r1)(t - r2) unless noted.
  const struct {
    const char* what;
    double a, b, c;
    bool hit;
    double t;
  } cases[] = {
      {"negative discriminant", 1, 0, 1, false, 0},
      {"roots 0.0005 and 5: the first is within the margin", 1, -5.0005, 0.0025, true, 5},
      {"roots -3 and 0.0009: none usable", 1, 2.9991, -0.0027, false, 0},
      {"roots 4 and 2", 1, -6, 8, true, 2},
      {"roots 4 and 2, scaled by -2", -2, 12, -16, true, 2},
      {"double root 3", 1, -6, 9, true, 3},
      {"both roots behind", 1, 5, 6, false, 0},
      {"roots 0 and 20: a ray starting on the surface", 1, -20, 0, true, 20},
      {"linear: 2 t - 6 = 0", 0, 2, -6, true, 3},
      {"linear root behind", 0, 2, 6, false, 0},
      {"linear root within the margin", 0, 1, -0.0005, false, 0},
      {"no equation at all", 0, 0, 5, false, 0},
      {"no equation, zero constant", 0, 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    const TRayHit r = SolveQuadratic(c.a, c.b, c.c);
    EXPECT_EQ(r.hit, c.hit) << c.what;
    EXPECT_NEAR(r.t, c.t, 1e-12) << c.what;
    // The solver always leaves height at 0; the surfaces fill it in.
    EXPECT_EQ(r.height, 0) << c.what << ": height is the caller's";
  }
}

TEST(Dekl, SolveQuadraticKeepsTheNearRootOfANearlyLinearEquation) {
  // 1e-12 t^2 - 2 t + 10 = 0: roots about 5 and 2e12. Forming the near root
  // as (b - sqrt(disc)) / 2a would cancel and be off by about 1e-4.
  const TRayHit r = SolveQuadratic(1e-12, -2, 10);
  ASSERT_TRUE(r.hit);
  // The expected value is the stable form 2c / (-b + sqrt(disc)) written out: 20 / (2 + sqrt(4 -
  // 4e-11)), about 5.
  EXPECT_NEAR(r.t, 20 / (2 + std::sqrt(4 - 4e-11)), 1e-12);
  // Negating all three coefficients must give the same root.
  const TRayHit s = SolveQuadratic(-1e-12, 2, -10);
  ASSERT_TRUE(s.hit);
  EXPECT_NEAR(s.t, r.t, 1e-12);
}

TEST(Dekl, CopyXYZ) {
  TXYZ d{9, 9, 9};
  CopyXYZ({1, -2, 3.5}, d);
  EXPECT_EQ(d.x, 1);
  EXPECT_EQ(d.y, -2);
  EXPECT_EQ(d.z, 3.5);
}

// A new rotmat holds zero matrices. FromAngles takes gon, so gama 100 is a quarter turn about z,
// and the two matrices at that angle are each other's transpose.
TEST(Rotmat, NewIsZeroAndKnownAngles) {
  rotmat m;
  ExpectMat(m.R, TMat3{}, 0, "new R");
  ExpectMat(m.RT, TMat3{}, 0, "new RT");
  m.FromAngles(0, 0, 0);
  ExpectMat(m.R, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0, "zero angles");
  m.FromAngles(0, 0, 100);
  ExpectMat(m.R, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, 1e-15, "gama 100 gon");
  ExpectMat(m.RT, {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, 1e-15, "gama 100 gon, RT");
}

TEST(Rotmat, FromAnglesIsTheTransposeOfRzRyRx) {
  const struct {
    double alfa, beta, gama;
  } cases[] = {{10, 10, 10}, {100, 0, 0}, {0, 100, 0}, {33.3, -71, 250}, {-400, 399.9, 12.5}};
  // The expected matrix is Rz(gama) Ry(beta) Rx(alfa), with gon converted by pi / 200. RT must
  // equal it, R must be its exact transpose, and R RT must be the identity. Angles of -400 and
  // 399.9 check values outside one turn.
  for (const auto& c : cases) {
    const double k = pi / 200;
    const TMat3 M = Mul(Rz(c.gama * k), Mul(Ry(c.beta * k), Rx(c.alfa * k)));
    rotmat m;
    m.FromAngles(c.alfa, c.beta, c.gama);
    const std::string what = std::to_string(c.alfa) + " " + std::to_string(c.beta) + " " +
                             std::to_string(c.gama);
    ExpectMat(m.RT, M, 1e-15, what + " RT");
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(m.R[i][j], m.RT[j][i]) << what;
    ExpectMat(Mul(m.R, m.RT), {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 1e-15, what + " orthonormal");
  }
}

TEST(Rotmat, ApplyAndTranspose) {
  rotmat m;
  m.R = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}};
  // Transpose fills RT from the hand-set R. For v = (1, -1, 2), row (1, 2, 3) of R gives 1 - 2 + 6
  // = 5, and column (1, 4, 7) gives 1 - 4 + 14 = 11.
  m.Transpose();
  ExpectXYZ(rotmat::Apply(m.R, {1, -1, 2}), {5, 11, 19}, 0, "R v");
  ExpectXYZ(rotmat::Apply(m.RT, {1, -1, 2}), {11, 13, 17}, 0, "RT v");
}

TEST(Rotmat, FromBearingAimsAtTheVerticalThroughTheOrigin) {
  const struct {
    TXYZ p;
    TXYZ x;  // the scanner's x axis in the world
  } cases[] = {
      {{10, 0, 0}, {-1, 0, 0}},  {{0, 10, 3}, {0, -1, 0}},    {{-4, 0, -1}, {1, 0, 0}},
      {{0, -2, 0}, {0, 1, 0}},   {{3, 4, 100}, {-0.6, -0.8, 0}}, {{-3, 4, 0}, {0.6, -0.8, 0}},
  };
  // FromBearing turns only about the vertical. The scanner's x axis points horizontally from p
  // towards the z axis, so p = (3, 4, 100) gives -(3, 4) / 5 = (-0.6, -0.8, 0), whatever the
  // height of p.
  for (const auto& c : cases) {
    rotmat m;
    m.FromBearing(c.p);
    const std::string what = std::to_string(c.p.x) + ", " + std::to_string(c.p.y);
    ExpectXYZ(rotmat::Apply(m.R, {1, 0, 0}), c.x, 1e-15, what + ": x axis");
    // y is 100 gon counter-clockwise from x seen from above; z stays vertical.
    ExpectXYZ(rotmat::Apply(m.R, {0, 1, 0}), {-c.x.y, c.x.x, 0}, 1e-15, what + ": y axis");
    ExpectXYZ(rotmat::Apply(m.R, {0, 0, 1}), {0, 0, 1}, 0, what + ": z axis");
  }
  rotmat above;
  // A point on the vertical gives no bearing, and the identity is expected.
  above.FromBearing({0, 0, 7});
  ExpectMat(above.R, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0, "on the vertical: identity");
}

// A new transform has zero matrices and zero positions until angles are set.
TEST(Transform, NewFramesAreEmpty) {
  transform f;
  ExpectMat(f.A.R, TMat3{}, 0, "A");
  ExpectMat(f.B.R, TMat3{}, 0, "B");
  ExpectXYZ(f.position, {0, 0, 0}, 0, "position");
  ExpectXYZ(f.localPosition, {0, 0, 0}, 0, "local position");
}

TEST(Transform, SurfaceCoordinatesAreMTimesWorld) {
  transform f;
  // alfa 100 gon turns the world's y axis onto the surface frame's z axis.
  f.SetAngles(100, 0, 0);
  ExpectXYZ(f.ToSurface({0, 1, 0}), {0, 0, 1}, 1e-15, "Rx(100 gon) y");
  // gama 100 gon turns -x onto -y, as Rz applied to (-1, 0, 0) gives (0, -1, 0).
  f.SetAngles(0, 0, 100);
  ExpectXYZ(f.ToSurface({-1, 0, 0}), {0, -1, 0}, 1e-15, "Rz(100 gon) -x");

  f.SetAngles(12, -34, 256);
  f.position = {10, -3, 2};
  // localPosition must be Rz Ry Rx applied to position, and FromSurface must undo ToSurface within
  // 1e-14.
  f.ComputeLocalPosition();
  const double k = pi / 200;
  const TMat3 M = Mul(Rz(256 * k), Mul(Ry(-34 * k), Rx(12 * k)));
  ExpectXYZ(f.localPosition, rotmat::Apply(M, f.position), 1e-13, "local position");
  const TXYZ v{1.5, -7.25, 3};
  ExpectXYZ(f.FromSurface(f.ToSurface(v)), v, 1e-14, "round trip");
}

// SetAim reads position only when called. ByAim keeps using that reading until SetAim runs again,
// so moving position alone changes nothing.
TEST(Transform, AimReadsThePositionAtTheCall) {
  transform f;
  f.SetAngles(0, 0, 0);
  f.position = {10, 0, 0};
  f.SetAim();
  ExpectXYZ(f.ByAim({1, 0, 0}), {-1, 0, 0}, 1e-15, "aim from (10, 0, 0)");
  f.position = {0, 10, 3};
  ExpectXYZ(f.ByAim({1, 0, 0}), {-1, 0, 0}, 1e-15, "not yet renewed");
  f.SetAim();
  ExpectXYZ(f.ByAim({1, 0, 0}), {0, -1, 0}, 1e-15, "renewed");
}

// One ray per row: origin and unit direction in surface coordinates, the
// expected distance, height and hit.
struct RayCase {
  // Each row holds a label, the ray origin o and unit direction d, and the expected hit flag,
  // distance t and height.
  const char* what;
  TXYZ o, d;
  bool hit;
  double t, height;
};

template <class Surface, class Make>
void CheckRays(const char* surface, Make make, std::initializer_list<RayCase> cases) {
  for (const RayCase& c : cases) {
    const Surface s = make(c.o);
    const TRayHit r = s.Intersect(c.d);
    EXPECT_EQ(r.hit, c.hit) << surface << ": " << c.what;
    EXPECT_NEAR(r.t, c.t, 1e-12) << surface << ": " << c.what;
    EXPECT_NEAR(r.height, c.height, 1e-12) << surface << ": " << c.what;
  }
}

TEST(Plochy, Plane) {
  auto x0 = [](const TXYZ& o) { return plochy::plane(o, 1, 0, 0, 0); };
  // The plane is a x + b y + c z + d = 0. The oblique ray from (4, 0, 1) along (-0.8, 0, 0.6)
  // reaches x = 0 at t = 4 / 0.8 = 5, at height 1 + 0.6 * 5 = 4.
  CheckRays<plochy::plane>("plane x = 0", x0, {
      {"towards it", {10, 0, 0}, {-1, 0, 0}, true, 10, 0},
      {"away from it keeps its t", {10, 0, 0}, {1, 0, 0}, false, -10, 0},
      {"parallel", {10, 0, 0}, {0, 1, 0}, false, 0, 0},
      {"parallel, height of the origin", {10, 0, 4}, {0, 1, 0}, false, 0, 4},
      {"starting on it", {0, 0, 0}, {-1, 0, 0}, false, 0, 0},
      {"oblique", {4, 0, 1}, {-0.8, 0, 0.6}, true, 5, 4},
  });
  auto x2 = [](const TXYZ& o) { return plochy::plane(o, 1, 0, 0, -2); };
  CheckRays<plochy::plane>("plane x = 2", x2, {{"towards it", {10, 0, 0}, {-1, 0, 0}, true, 8, 0}});
  // Scaling the coefficients must not change t, so the normal need not be a unit vector.
  auto x2scaled = [](const TXYZ& o) { return plochy::plane(o, 2, 0, 0, -4); };
  CheckRays<plochy::plane>("plane 2x = 4", x2scaled, {{"towards it", {10, 0, 0}, {-1, 0, 0}, true, 8, 0}});
  auto z1 = [](const TXYZ& o) { return plochy::plane(o, 0, 0, 1, -1); };
  // A z component of 0.5e-6 counts as parallel, while 2e-6 gives a hit at t = 1 / 2e-6 = 5e5.
  CheckRays<plochy::plane>("plane z = 1", z1, {
      {"up and out", {0, 0, 0}, {0.6, 0, 0.8}, true, 1.25, 1},
      {"within the tolerance of parallel", {0, 0, 0}, {std::sqrt(1 - 0.25e-12), 0, 0.5e-6}, false, 0, 0},
      {"just outside it", {0, 0, 0}, {std::sqrt(1 - 4e-12), 0, 2e-6}, true, 5e5, 1},
  });
  auto none = [](const TXYZ& o) { return plochy::plane(o, 0, 0, 0, 3); };
  CheckRays<plochy::plane>("plane without normal", none, {
      {"x", {1, 2, 3}, {1, 0, 0}, false, 0, 3},
      {"z", {1, 2, 3}, {0, 0, -1}, false, 0, 3},
  });
}

TEST(Plochy, Sphere) {
  auto r10 = [](const TXYZ& o) { return plochy::sphere(o, 10); };
  // From (20, 0, 15) along (-2, 0, -1) / sqrt 5, t = 7 sqrt 5 reaches (6, 0, 8), at distance 10
  // from the centre. From the sphere itself the root t = 0 is skipped, so the far side at t = 20
  // is taken.
  CheckRays<plochy::sphere>("sphere r 10", r10, {
      {"scanner on the sphere sees the far side", {10, 0, 0}, {-1, 0, 0}, true, 20, 0},
      {"scanner on the sphere, looking out", {10, 0, 0}, {1, 0, 0}, false, 0, 0},
      {"from outside, near side first", {20, 0, 15}, {-2 / std::sqrt(5.0), 0, -1 / std::sqrt(5.0)},
       true, 7 * std::sqrt(5.0), 8},
      {"from the centre", {0, 0, 0}, {0.6, 0, 0.8}, true, 10, 8},
  });
  auto r1 = [](const TXYZ& o) { return plochy::sphere(o, 1); };
  // The touching ray meets the double root at t = 10 and counts as a hit.
  CheckRays<plochy::sphere>("sphere r 1", r1, {
      {"from outside", {10, 0, 0}, {-1, 0, 0}, true, 9, 0},
      {"passing by", {10, 0, 2}, {0, 1, 0}, false, 0, 2},
      {"behind", {10, 0, 0}, {1, 0, 0}, false, 0, 0},
      {"touching", {10, 1, 0}, {-1, 0, 0}, true, 10, 0},
  });
}

TEST(Plochy, Cylinder) {
  auto r2 = [](const TXYZ& o) { return plochy::cylinder(o, 2); };
  // The wall is at radius 2 from the z axis. From (0, 0, 1) along (0.6, 0, 0.8), 0.6 t = 2 gives t
  // = 10 / 3 and height 1 + 8 / 3. Rays along the axis never hit.
  CheckRays<plochy::cylinder>("cylinder r 2", r2, {
      {"the near wall", {10, 0, 0}, {-1, 0, 0}, true, 8, 0},
      {"from inside, up and out", {0, 0, 1}, {0.6, 0, 0.8}, true, 10.0 / 3, 1 + 8.0 / 3},
      {"from inside, along the axis", {0, 0, 0}, {0, 0, 1}, false, 0, 0},
      {"from outside, along the axis", {10, 0, 5}, {0, 0, -1}, false, 0, 5},
      {"passing by", {10, 0, 0}, {0, 1, 0}, false, 0, 0},
      {"unbounded in height", {10, 0, 0}, {-0.6, 0, 0.8}, true, 8 / 0.6, 8 / 0.6 * 0.8},
  });
}

TEST(Plochy, Cone) {
  auto k1 = [](const TXYZ& o) { return plochy::cone(o, 1); };
  // The expected values put the surface at radius k |z|. From (2, 0, 0) along (-h, 0, h), 2 - h t
  // = h t gives h t = 1, so t = sqrt 2 at height 1.
  CheckRays<plochy::cone>("cone k 1", k1, {
      {"upper half", {10, 0, 5}, {-1, 0, 0}, true, 5, 5},
      {"lower half", {10, 0, -5}, {-1, 0, 0}, true, 5, -5},
      {"along a surface line of the other half", {2, 0, 0}, {-h, 0, h}, true, std::sqrt(2.0), 1},
      {"along a surface line, away", {2, 0, 0}, {h, 0, h}, false, 0, 0},
      // From the axis at the half-angle: a nearly linear equation whose near
      // root would be lost to cancellation.
      {"from the axis at the half-angle", {0, 0, -5}, {std::sin(pi / 4), 0, std::cos(pi / 4)}, true,
       5 / std::sqrt(2.0), -2.5},
  });
  auto k05 = [](const TXYZ& o) { return plochy::cone(o, 0.5); };
  // With k 0.5 the radius at height 4 is 2, so the ray from the axis hits at t = 2.
  CheckRays<plochy::cone>("cone k 0.5", k05, {
      {"up the axis to the apex", {0, 0, -3}, {0, 0, 1}, true, 3, 0},
      {"from inside the upper half", {0, 0, 4}, {1, 0, 0}, true, 2, 4},
  });
}

TEST(Plochy, EllipticCylinder) {
  auto e = [](const TXYZ& o) { return plochy::e_cylinder(o, 4, 2); };
  // The expected values put the wall where x^2 / a^2 + y^2 / b^2 = 1. Along x from 10 it meets x =
  // 4 at t = 6, and along y from 10 it meets y = 2 at t = 8.
  CheckRays<plochy::e_cylinder>("elliptic cylinder a 4, b 2", e, {
      {"along x meets a", {10, 0, 0}, {-1, 0, 0}, true, 6, 0},
      {"along y meets b", {0, 10, 1}, {0, -1, 0}, true, 8, 1},
      {"from inside", {0, 0, 0}, {0, 1, 0}, true, 2, 0},
      {"from inside, up and out along x", {0, 0, 0}, {0.6, 0, 0.8}, true, 4 / 0.6, 0.8 * 4 / 0.6},
      {"along the axis", {1, 1, 0}, {0, 0, -1}, false, 0, 0},
      {"passing by", {10, 3, 0}, {-1, 0, 0}, false, 0, 0},
  });
  auto circle = [](const TXYZ& o) { return plochy::e_cylinder(o, 2, 2); };
  // With a = b = 2 the result must match the cylinder of radius 2, t = 8.
  CheckRays<plochy::e_cylinder>("elliptic cylinder a = b = 2", circle, {
      {"as the cylinder", {10, 0, 0}, {-1, 0, 0}, true, 8, 0},
  });
}

TEST(Plochy, EllipticCone) {
  auto e = [](const TXYZ& o) { return plochy::e_cone(o, 2, 1); };
  // The semi-axes grow as a |z| and b |z|. At height 3 the x extent is 6, so t = 10 - 6 = 4. From
  // (4, 0, 0) along (-2, 0, 1) / sqrt 5, (2 - s)^2 = s^2 gives s = 1, so t = sqrt 5 at height 1.
  CheckRays<plochy::e_cone>("elliptic cone a 2, b 1", e, {
      {"along x at height 3 meets 2 * 3", {10, 0, 3}, {-1, 0, 0}, true, 4, 3},
      {"along y at height -2 meets 1 * 2", {0, 10, -2}, {0, -1, 0}, true, 8, -2},
      {"up the axis to the apex", {0, 0, -3}, {0, 0, 1}, true, 3, 0},
      {"along a surface line of the other half", {4, 0, 0}, {-2 / std::sqrt(5.0), 0, 1 / std::sqrt(5.0)},
       true, std::sqrt(5.0), 1},
      {"passing above", {10, 5, 1}, {-1, 0, 0}, false, 0, 1},
  });
}

}  // namespace
