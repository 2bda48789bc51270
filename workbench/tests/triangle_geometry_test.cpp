/*
 * Checks the long double geometry helpers used for triangulation: vector arithmetic,
 * IntersectParams, Circumcircle and TOctantus. IntersectParams solves s d1 - t d2 = r by least
 * squares and must match the matrix unit bit for bit. Circumcircle gives a centre and radius in
 * space, or radius 0 with the centre untouched for degenerate corners. TOctantus::Compute sorts
 * points into eight octants about their centroid, derives a plane normal and the largest centroid
 * distance, and returns a super triangle whose circumradius is the given factor, 10 here, times
 * that distance. Degenerate sets give a NaN normal and a super triangle with radius 0.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "JPPM_new.h"
#include "ModelTestSupport.h"
#include "unitDelaunay.h"

namespace {

// This is the circumradius of a right triangle with legs 2. It is also used in the unit square
// test, where the super triangle's circumradius is 10 × sqrt 0.5 = 5 sqrt 2.
constexpr long double sqrt2 = std::numbers::sqrt2_v<long double>;

// Compares component by component after converting to double; a tolerance of 0 asks for equality.
void ExpectVecNear(const TVec3& v, const TVec3& want, long double tol) {
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(static_cast<double>(v[k]), static_cast<double>(want[k]), static_cast<double>(tol))
        << "component " << k;
}

TEST(TriangleGeometry, VectorOperations) {
  const TVec3 a{1, 2, 3}, b{4, -5, 6};
  TVec3 r;
  EXPECT_EQ(VecDot(a, b), 4 - 10 + 18);
  VecCross(a, b, r);
  // The cross product works out to (27, 6, -13).
  ExpectVecNear(r, {2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4}, 0);
  VecMid(a, b, r);
  ExpectVecNear(r, {2.5L, -1.5L, 4.5L}, 0);
  VecScale(a, -2, r);
  ExpectVecNear(r, {-2, -4, -6}, 0);
  // 3, 4, 12 gives an exact 13, and so does the difference (3, 4, 12) of the two points.
  EXPECT_EQ(VecNorm({3, 4, 12}), 13);
  EXPECT_EQ(VecDistance({1, 1, 1}, {4, 5, 13}), 13);
  VecNormalize({0, 3, 4}, r);
  ExpectVecNear(r, {0, 0.6L, 0.8L}, 1e-18L);
  VecNormalize({0, 0, 0}, r);  // no error, just not a number
  EXPECT_TRUE(std::isnan(r[0]) && std::isnan(r[1]) && std::isnan(r[2]));
}

TEST(TriangleGeometry, IntersectParamsOfSkewAndParallelLines) {
  long double s = 0, t = 0;
  // s (1,0,0) - t (0,1,0) comes closest to (2, 3, 5) at s = 2, t = -3
  IntersectParams({1, 0, 0}, {0, 1, 0}, {2, 3, 5}, s, t);
  EXPECT_NEAR(static_cast<double>(s), 2, 1e-15);
  EXPECT_NEAR(static_cast<double>(t), -3, 1e-15);
  // oblique directions meeting exactly: s d1 - t d2 = r with s = 1.5, t = -0.5
  const TVec3 d1{1, 1, 0}, d2{0, 2, 1};
  IntersectParams(d1, d2, {1.5L, 2.5L, 0.5L}, s, t);
  EXPECT_NEAR(static_cast<double>(s), 1.5, 1e-15);
  EXPECT_NEAR(static_cast<double>(t), -0.5, 1e-15);
  // Parallel directions make the 2 × 2 normal system singular, so neither parameter comes out
  // finite.
  IntersectParams({1, 2, 3}, {-2, -4, -6}, {1, 0, 0}, s, t);
  EXPECT_FALSE(std::isfinite(s) && std::isfinite(t)) << "parallel directions";
}

// IntersectParams runs the small matrix unit's steps on fixed arrays; its
// numbers must be those of the unit, bit for bit, singular systems included.
TEST(TriangleGeometry, IntersectParamsEqualsTheMatrixUnitBitForBit) {
  // Builds the reference result: a 3 × 2 matrix with columns d1 and -d2, then the normal equations
  // (MᵀM)⁻¹ Mᵀ r, with 1-based indices. Row 1 of the result is s and row 2 is t.
  auto byMatrices = [](const TVec3& d1, const TVec3& d2, const TVec3& r, long double& s, long double& t) {
    PMatice m = MatNew(3, 2), rhs = MatNew(3, 1);
    for (int i = 1; i <= 3; ++i) {
      m->SetValue(i, 1, d1[static_cast<std::size_t>(i - 1)]);
      m->SetValue(i, 2, -d2[static_cast<std::size_t>(i - 1)]);
      rhs->SetValue(i, 1, r[static_cast<std::size_t>(i - 1)]);
    }
    PMatice mt = MatTranspose(*m);
    PMatice x = MatMultiply(*MatInverse(*MatMultiply(*mt, *m)), *MatMultiply(*mt, *rhs));
    x->GetValue(1, 1, s);
    x->GetValue(2, 1, t);
  };
  // NaN never equals NaN, so two NaNs count as the same result here.
  auto same = [](long double a, long double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  std::vector<std::array<TVec3, 3>> cases = {
      {{{1, 0, 0}, {0, 1, 0}, {2, 3, 5}}},
      {{{1, 2, 3}, {-2, -4, -6}, {1, 0, 0}}},  // parallel
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 1}}},     // one direction zero
      {{{0, 0, 1}, {0, 1, 0}, {0, 0, 0}}},     // zero in the pivot's row and column
  };
  uint32_t seed = 12345;
  // A 32-bit linear congruential generator with wraparound, mapped to [-0.5, 0.5) so the cases
  // repeat exactly.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<long double>(seed) / 4294967296.0L - 0.5L;
  };
  for (int k = 0; k < 2000; ++k) {
    std::array<TVec3, 3> c;
    for (TVec3& v : c) v = {next(), next(), next()};
    if (k % 3 == 0) {  // nearly parallel
      // c[1] becomes c[0] scaled by 1e-6, with its z nudged by at most 5e-10, which leaves MᵀM
      // close to singular.
      VecScale(c[0], 1e-6L, c[1]);
      c[1][2] += 1e-9L * next();
    }
    cases.push_back(c);
  }
  for (const auto& c : cases) {
    long double s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    IntersectParams(c[0], c[1], c[2], s0, t0);
    byMatrices(c[0], c[1], c[2], s1, t1);
    ASSERT_TRUE(same(s0, s1) && same(t0, t1)) << static_cast<double>(s0) << " " << static_cast<double>(s1);
  }
}

// The right angle at the origin puts the centre at the hypotenuse's midpoint, (1, 1, 0), and the
// radius at sqrt 2.
TEST(TriangleGeometry, CircleOfARightTriangle) {
  TVec3 centre{};
  long double radius = 0;
  Circumcircle({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, centre, radius);
  ExpectVecNear(centre, {1, 1, 0}, 1e-18L);
  EXPECT_NEAR(static_cast<double>(radius), static_cast<double>(sqrt2), 1e-18);
}

// Uses triangles tilted in space, one with millimetre sides and one 100 m long but nearly flat.
// The centre must match AnalyticCentre's closed formula and lie at the returned radius from all
// three corners.
TEST(TriangleGeometry, CirclesInSpaceMatchTheClosedFormula) {
  const std::vector<std::array<TVec3, 3>> triangles = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}},
      {{{1, 2, 3}, {4, -1, 2}, {0.5L, 0.5L, -2}}},
      {{{-3, 7, 1}, {2, 2, 9}, {5, -4, 0}}},
      {{{10, 10, 10}, {10.001L, 10, 10}, {10, 10.001L, 10.0005L}}},  // millimetre sides
      {{{0, 0, 0}, {100, 0, 0}, {50, 0.5L, 3}}},                      // flat and long
  };
  for (const auto& tr : triangles) {
    TVec3 centre{};
    long double radius = 0;
    Circumcircle(tr[0], tr[1], tr[2], centre, radius);
    const TVec3 want = AnalyticCentre(tr[0], tr[1], tr[2]);
    ExpectVecNear(centre, want, 1e-12L);
    for (const TVec3& p : tr)
      EXPECT_NEAR(static_cast<double>(VecDistance(centre, p)), static_cast<double>(radius), 1e-12);
  }
}

// Centre and radius are preset, so the test sees what gets written. For every degenerate case only
// the radius is written, as 0, and the centre stays as it was.
TEST(TriangleGeometry, DegenerateCornersGiveRadiusZeroAndKeepTheCentre) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  struct Case {
    const char* name;
    TVec3 a, b, c;
  };
  const Case cases[] = {
      {"collinear", {0, 0, 0}, {1, 1, 1}, {3, 3, 3}},
      {"collinear, middle point last", {0, 0, 0}, {4, 0, 0}, {2, 0, 0}},
      {"two equal", {1, 2, 3}, {1, 2, 3}, {5, 0, 0}},
      {"last two equal", {1, 2, 3}, {5, 0, 0}, {5, 0, 0}},
      {"all equal", {7, 7, 7}, {7, 7, 7}, {7, 7, 7}},
      {"not a number", {0, 0, 0}, {1, 0, 0}, {nan, 1, 0}},
      {"angle below 1e-10", {0, 0, 0}, {1, 0, 0}, {2, 1e-11L, 0}},
  };
  for (const Case& c : cases) {
    TVec3 centre{-1, -2, -3};
    long double radius = 99;
    Circumcircle(c.a, c.b, c.c, centre, radius);
    EXPECT_EQ(radius, 0) << c.name;
    EXPECT_EQ(centre, (TVec3{-1, -2, -3})) << c.name;
  }
}

// Moves the same triangle by about a million metres in x and y. After shifting the centre back, it
// and the radius must agree with the triangle at the origin to 1e-6.
TEST(TriangleGeometry, CircleAtNationalGridCoordinatesMatchesTheOneAtTheOrigin) {
  const TVec3 shift{1234567.891L, 987654.321L, 100};
  const TVec3 local[3] = {{0, 0, 0}, {3.2L, 0.4L, 0}, {1.1L, 2.7L, 0}};
  TVec3 far[3];
  for (int k = 0; k < 3; ++k) VecAdd(local[k], shift, far[k]);
  TVec3 c0{}, c1{};
  long double r0 = 0, r1 = 0;
  Circumcircle(local[0], local[1], local[2], c0, r0);
  Circumcircle(far[0], far[1], far[2], c1, r1);
  ASSERT_NE(r1, 0);
  TVec3 back;
  VecSub(c1, shift, back);
  ExpectVecNear(back, c0, 1e-6L);
  EXPECT_NEAR(static_cast<double>(r1), static_cast<double>(r0), 1e-6);
}

// Returns the points followed by three default-constructed entries; every Compute call in these
// tests gets its list this way.
APoints WithSlots(std::vector<TVec3> pts) {
  pts.resize(pts.size() + 3);
  return pts;
}

// With the centroid at (0.5, 0.5, 0), the corners fall in octants 7, 4, 1 and 5, since z = 0
// counts as not above. After Compute each octant's sum holds its mean. The largest centroid
// distance is sqrt 0.5, so the circumradius is 5 sqrt 2. B and C lie that far along x and y from
// the centroid, and A lies at (-5, -5) from it, also 5 sqrt 2.
TEST(Octantus, SuperTriangleOfTheUnitSquare) {
  const APoints pts = WithSlots({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  TOctantus o;
  TVec3 A, B, C;
  o.Compute(pts, 10, A, B, C);
  ExpectVecNear(o.centroid, {0.5L, 0.5L, 0}, 0);
  const uint32_t wantCounts[8] = {0, 1, 0, 0, 1, 1, 0, 1};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(o.octants[k].count, wantCounts[k]) << "octant " << k;
  ExpectVecNear(o.octants[7].sum, {0, 0, 0}, 0);  // means now
  ExpectVecNear(o.octants[1].sum, {1, 1, 0}, 0);
  ExpectVecNear(o.normal, {0, 0, -1}, 1e-18L);
  EXPECT_EQ(o.far, 0);
  EXPECT_NEAR(static_cast<double>(o.largest), std::sqrt(0.5), 1e-18);
  const long double h = 5 * sqrt2;
  ExpectVecNear(A, {-4.5L, -4.5L, 0}, 1e-17L);
  ExpectVecNear(B, {0.5L + h, 0.5L, 0}, 1e-17L);
  ExpectVecNear(C, {0.5L, 0.5L + h, 0}, 1e-17L);
}

// Octants are numbered by how many of x, y, z exceed the centroid: 0 for all three, 1 to 3 for
// two, 4 to 6 for one and 7 for none. A coordinate equal to the centroid's counts as not greater.
TEST(Octantus, OctantNumbering) {
  TOctantus o;
  o.centroid = {0, 0, 0};
  struct Case {
    TVec3 p;
    int octant;
  };
  const Case cases[] = {{{1, 1, 1}, 0},  {{1, 1, -1}, 1}, {{1, -1, 1}, 2},  {{-1, 1, 1}, 3},
                        {{1, -1, -1}, 4}, {{-1, 1, -1}, 5}, {{-1, -1, 1}, 6}, {{-1, -1, -1}, 7},
                        {{0, 0, 0}, 7},  {{1, 0, 1}, 2}};  // on the centroid counts as not greater
  for (const Case& c : cases) EXPECT_EQ(o.OctantOf(c.p), c.octant) << c.p[0] << c.p[1] << c.p[2];
}

TEST(Octantus, SuperCircleHoldsEveryPointOfARandomTerrain) {
  std::vector<TVec3> pts;
  uint32_t s = 12345;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return static_cast<long double>(s) / 4294967296.0L;
  };
  for (int i = 0; i < 500; ++i) {
    // Spreads 500 points over 200 by 150 m at large map coordinates, at height 300 with a 5 m sine
    // swell and up to 1 m of noise.
    const long double x = 600000 + 200 * next(), y = 5400000 + 150 * next();
    pts.push_back({x, y, 300 + 5 * std::sin(x / 20) + next()});
  }
  const APoints list = WithSlots(pts);
  TOctantus o;
  TVec3 A, B, C, centre;
  o.Compute(list, 10, A, B, C);
  long double radius = 0;
  Circumcircle(A, B, C, centre, radius);
  ASSERT_NE(radius, 0);
  EXPECT_NEAR(static_cast<double>(radius), static_cast<double>(10 * o.largest), 1e-6);
  // Every point lies within largest of the centroid, so it must sit well inside a fifth of a
  // circle of radius 10 × largest.
  for (const TVec3& p : pts) EXPECT_LT(VecDistance(centre, p), radius / 5);
}

// The point sets here are all equal points, a line, and an oblique line through the origin. None
// defines a plane, so every normal component comes out NaN and the super triangle's circumradius
// is 0.
TEST(Octantus, DegeneratePointSetsGiveADegenerateSuperTriangle) {
  const std::vector<std::vector<TVec3>> sets = {
      {{2, 3, 4}, {2, 3, 4}, {2, 3, 4}, {2, 3, 4}, {2, 3, 4}},  // all equal
      {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}},  // one line
      // one oblique line about a point in its middle: the directions are
      // opposite only up to rounding
      {{-2, 1, 0.3L}, {2, -1, -0.3L}, {0, 0, 0}, {1, -0.5L, -0.15L}, {-1, 0.5L, 0.15L}},
  };
  for (const auto& set : sets) {
    TOctantus o;
    TVec3 A, B, C, centre{};
    o.Compute(WithSlots(set), 10, A, B, C);
    EXPECT_TRUE(std::isnan(o.normal[0]) && std::isnan(o.normal[1]) && std::isnan(o.normal[2]));
    long double radius = 1;
    Circumcircle(A, B, C, centre, radius);
    EXPECT_EQ(radius, 0);
  }
}

// Sets symmetric about their centroid whose two fullest octants have opposite
// means: the plane comes from another pair of octants, or from the points
// when all octant means lie on one line. The super triangle must lie in the
// points' plane with its circle of ten times the largest distance.
TEST(Octantus, SymmetricSetsStillGiveTheirPlane) {
  // p and q are orthogonal unit vectors spanning an oblique plane. Each (cos, sin) pair for 30, 90
  // and 150 degrees gives a corner at distance 3 plus its opposite, so the centroid stays at the
  // origin. Their cross product pq is the plane's normal.
  const long double h3 = std::sqrt(3.0L) / 2, r3 = 1 / std::sqrt(3.0L), r2 = 1 / sqrt2;
  const TVec3 p = {r3, r3, r3}, q = {r2, -r2, 0};
  std::vector<TVec3> hexagon = {{0, 0, 0}};  // corners at 30, 90, .. 330 degrees
  for (const auto& cs : {std::pair{h3, 0.5L}, std::pair{0.0L, 1.0L}, std::pair{-h3, 0.5L}}) {
    TVec3 v;
    for (int k = 0; k < 3; ++k) v[k] = 3 * (cs.first * p[k] + cs.second * q[k]);
    hexagon.push_back(v);
    hexagon.push_back({-v[0], -v[1], -v[2]});
  }
  TVec3 pq;
  VecCross(p, q, pq);
  struct Case {
    const char* name;
    std::vector<TVec3> pts;
    TVec3 plane;  // a normal of the points' plane
  };
  const Case cases[] = {
      {"square with its centre", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}}, {0, 0, 1}},
      {"rectangle along the diagonal (two octants)",
       {{1, 2, 0}, {2, 1, 0}, {-1, -2, 0}, {-2, -1, 0}, {0, 0, 0}},
       {0, 0, 1}},
      {"hexagon with its centre in an oblique plane", hexagon, pq},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOctantus o;
    TVec3 A, B, C, centre;
    o.Compute(WithSlots(c.pts), 10, A, B, C);
    EXPECT_NEAR(static_cast<double>(VecNorm(o.normal)), 1, 1e-15);
    // The normal must have unit length and be parallel to the plane's normal, with either sign.
    EXPECT_NEAR(static_cast<double>(std::fabs(VecDot(o.normal, c.plane))), 1, 1e-15);
    long double radius = 0;
    Circumcircle(A, B, C, centre, radius);
    // A radius of 0 means the super triangle is degenerate, so its circle checks are skipped.
    if (radius == 0) {
      ADD_FAILURE() << "degenerate super triangle";
      continue;
    }
    EXPECT_NEAR(static_cast<double>(radius), static_cast<double>(10 * o.largest), 1e-12);
    ExpectVecNear(centre, o.centroid, 1e-12L);
    // Each corner's offset from the centroid has no part along the plane normal, so the triangle
    // lies in the points' plane.
    for (const TVec3* corner : {&A, &B, &C}) {
      TVec3 d;
      VecSub(*corner, o.centroid, d);
      EXPECT_NEAR(static_cast<double>(VecDot(d, c.plane)), 0, 1e-12);
    }
  }
}

}  // namespace
