// Camera moves of a cloud: orbiting, swinging, zooming and the settings.
// Drawing needs an OpenGL context and is tested with the view window.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "LongDoubleNear.h"
#include "PointHolder.h"

namespace {

constexpr long double pi = std::numbers::pi_v<long double>;
// Multiplying by deg turns degrees into radians for the angle cases.
constexpr long double deg = pi / 180;

// Point at distance r from c with the given azimuth and zenith angle.
TVec3 Polar(const TVec3& c, long double r, long double az, long double zen) {
  // The azimuth is counted from +x towards +y and the zenith angle from +z.
  return {c[0] + r * std::sin(zen) * std::cos(az), c[1] + r * std::sin(zen) * std::sin(az),
          c[2] + r * std::cos(zen)};
}

void ExpectVecNear(const TVec3& got, const TVec3& want, long double tol = 1e-12L) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR_L(got[k], want[k], tol) << "component " << k;
}

struct OrbitCase {
  const char* what;
  long double az, zen;    // start, seen from the centre
  long double dAz, dZen;  // steps
  long double wantAz, wantZen;
};

TEST(OrbitPoint, TurnsAtConstantDistanceAndKeepsOffTheVertical) {
  const OrbitCase cases[] = {
      {"plain turn", 0.5L, 1.0L, 0.25L, -0.25L, 0.75L, 0.75L},
      {"azimuth wraps below zero", 0.1L, 1.0L, -0.2L, 0, 2 * pi - 0.1L, 1.0L},
      {"azimuth wraps past a full turn", 2 * pi - 0.1L, 1.0L, 0.3L, 0, 0.2L, 1.0L},
      {"over the zenith stops at 1 degree", 0.3L, 5 * deg, 0, -10 * deg, 0.3L, 1 * deg},
      {"landing exactly on the zenith stops at 1 degree", 0.3L, 5 * deg, 0, -5 * deg, 0.3L,
       1 * deg},
      {"half a degree off the zenith goes to 1 degree", 0.3L, 5 * deg, 0, -4.5L * deg, 0.3L,
       1 * deg},
      {"past the nadir stops at 179 degrees", 0.3L, 170 * deg, 0, 20 * deg, 0.3L, 179 * deg},
      {"179.5 degrees stands", 0.3L, 170 * deg, 0, 9.5L * deg, 0.3L, 179.5L * deg},
  };
  const TVec3 c{3, -4, 5};
  for (const OrbitCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    TVec3 p = Polar(c, 7, tc.az, tc.zen);
    ASSERT_TRUE(OrbitPoint(c, p, tc.dAz, tc.dZen));
    ExpectVecNear(p, Polar(c, 7, tc.wantAz, tc.wantZen), 1e-9L);
    // However the angles change, the point stays 7 from the centre.
    EXPECT_NEAR_L(Distance3D(c, p), 7, 1e-12L);
  }
}

TEST(OrbitPoint, RefusesPointsOnTheVerticalOfTheCentre) {
  const TVec3 c{1, 2, 3};
  // The two points straight above and below the centre, and the centre itself, have no azimuth.
  // OrbitPoint refuses them and leaves p as it was.
  for (const TVec3& start : {TVec3{1, 2, 9}, TVec3{1, 2, -9}, TVec3{1, 2, 3}}) {
    TVec3 p = start;
    EXPECT_FALSE(OrbitPoint(c, p, 0.1L, 0.1L));
    EXPECT_EQ(p, start);
  }
}

// A camera 10 m east of the target, level with it.
struct CameraFixture : ::testing::Test {
  TPHolder cloud{"c"};
  void SetUp() override {
    SetVec(cloud.Camera.Target, 0, 0, 0);
    SetVec(cloud.Camera.Eye, 10, 0, 0);
    SetVec(cloud.Camera.Up, 0, 0, 1);
  }
};

TEST_F(CameraFixture, DraggingRightTurnsTheEyeClockwiseAndDownLiftsIt) {
  // Dragging 4 pixels right lowers the azimuth by 4 x 0.025 = 0.1 rad, from 0 to 2 pi - 0.1.
  cloud.MoveEye(4, 0, true);  // 4 pixels at 0.025 rad
  ExpectVecNear(cloud.Camera.Eye, Polar({0, 0, 0}, 10, 2 * pi - 0.1L, pi / 2));
  // Ten pixels down at the small step lower the zenith angle by 0.05 rad from pi / 2.
  cloud.MoveEye(0, 10, false);  // 10 pixels at 0.005 rad, towards the zenith
  ExpectVecNear(cloud.Camera.Eye, Polar({0, 0, 0}, 10, 2 * pi - 0.1L, pi / 2 - 0.05L));
  EXPECT_EQ(cloud.Camera.Target, (TVec3{0, 0, 0}));
}

TEST_F(CameraFixture, SwingingMovesTheTargetAboutTheEye) {
  // From the eye the target lies due west (azimuth pi) on the horizon.
  cloud.MoveTarget(2, 3, true);
  ExpectVecNear(cloud.Camera.Target, Polar({10, 0, 0}, 10, pi + 0.05L, pi / 2 + 0.075L));
  EXPECT_EQ(cloud.Camera.Eye, (TVec3{10, 0, 0}));
}

struct ZoomCase {
  const char* what;
  long double eyeDistance;
  int32_t n;
  bool large;
  bool result;
  long double wantDistance;  // along +x from the target
};

TEST_F(CameraFixture, ZoomMovesAlongTheLineOfSightButNeverOntoOrThroughTheTarget) {
  // A large step is DistStep (10) and a small one SmallDistStep (1); negative n moves towards the
  // target. A move that would end at or beyond the target is refused and the eye stays put. An eye
  // already on the target has no line of sight and cannot move either way.
  const ZoomCase cases[] = {
      {"one large step away", 20, 1, true, true, 30},
      {"one small step closer", 20, -1, false, true, 19},
      {"three small steps closer", 20, -3, false, true, 17},
      {"a step that would land on the target is refused", 10, -1, true, false, 10},
      {"a step that would pass through the target is refused", 4, -1, true, false, 4},
      {"eye already on the target", 0, 1, true, false, 0},
  };
  for (const ZoomCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    SetVec(cloud.Camera.Target, 1, 2, 3);
    SetVec(cloud.Camera.Eye, 1 + tc.eyeDistance, 2, 3);
    EXPECT_EQ(cloud.Zoom(tc.n, tc.large), tc.result);
    ExpectVecNear(cloud.Camera.Eye, {1 + tc.wantDistance, 2, 3});
    EXPECT_EQ(cloud.Camera.Target, (TVec3{1, 2, 3}));
  }
}

TEST_F(CameraFixture, EyeOnTheTargetStaysPut) {
  // With eye and target at one point there is no direction to turn about, so both calls leave the
  // camera unchanged.
  SetVec(cloud.Camera.Eye, 0, 0, 0);
  cloud.MoveEye(5, 5, true);
  cloud.MoveTarget(5, 5, true);
  EXPECT_EQ(cloud.Camera.Eye, (TVec3{0, 0, 0}));
  EXPECT_EQ(cloud.Camera.Target, (TVec3{0, 0, 0}));
}

TEST(PointHolderView, SettingsReachOnlyTheCloudTheyAreAppliedTo) {
  TPHolder active("a"), other("b");
  TViewSettings s;
  s.AngleStep = 0.1L;
  s.SmallAngleStep = 0.02L;
  s.DistStep = 5;
  s.SmallDistStep = 0.5L;
  s.PointSize = 2;
  s.SelPointSize = 6;
  s.PickRadius = 20;
  active.ApplySettings(s);
  EXPECT_EQ(active.AngleStep, 0.1L);
  EXPECT_EQ(active.SmallAngleStep, 0.02L);
  EXPECT_EQ(active.DistStep, 5);
  EXPECT_EQ(active.SmallDistStep, 0.5L);
  EXPECT_EQ(active.PointSize, 2);
  EXPECT_EQ(active.SelPointSize, 6);
  EXPECT_EQ(active.PickRadius, 20);
  // The untouched cloud keeps the defaults, PickRadius 12 and DistStep 10, that the defaults test
  // also checks.
  EXPECT_EQ(other.PickRadius, 12);
  EXPECT_EQ(other.DistStep, 10);
}

}  // namespace
