// The scanner engine: its grid, the store of scanned points, the noise source
// and the draws it takes, range and height limits, and whole scans of the six
// surfaces with the noise off, checked against the surface equations and the
// grid directions worked out independently.
#include "skener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Platform.h"
#include "UnitRepository.h"
#include "plochy.h"
#include "pointstore.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr double gon = pi / 200;

// A scanner setup with its angles in gon. The defaults give 120 hz steps of 0.5 (60 / 0.5) and 320
// zenith steps (160 / 0.5), which DialogDefaults checks. The station stands 10 m from the vertical
// through the origin.
struct Station {
  TXYZ position{10, 0, 0};
  TAngleRange hz{-30, 30, 0.5};
  TAngleRange zenith{20, 180, 0.5};
  double range = 150;
  double maxH = 10;
  double alfa = 0, beta = 0, gama = 0;
};

// An engine ready to scan, noise off.
std::unique_ptr<TSkener> Make(const Station& s) {
  // Sets the grid, sets all five noise sigmas to zero and sets the three surface angles, then
  // calls Prepare last, so every test scans after the same sequence of calls.
  auto e = std::make_unique<TSkener>(s.range);
  e->SetScan(s.position, s.hz, s.zenith, s.range, s.maxH);
  e->SetAccuracy(0, 0, 0, 0, 0);
  e->SetAngles(s.alfa, s.beta, s.gama);
  e->Prepare();
  return e;
}

// One angle on each axis.
Station OneRay(TXYZ position, double hz, double zenith) {
  // Start equal to stop with step 0 gives a step count of 0, so the axis holds exactly one angle,
  // as the first case of CountsAndAnglesOfOneAxis shows.
  Station s;
  s.position = position;
  s.hz = {hz, hz, 0};
  s.zenith = {zenith, zenith, 0};
  return s;
}

// The angles one grid walk visits, in gon, and whether each call said more.
struct Walk {
  std::vector<double> hz, z;
  std::vector<bool> more;
};

// Calls NextGridStep the given number of times and records each angle, converted from radians back
// to gon. Asking for more calls than the grid holds shows where the walk goes after its last ray.
Walk WalkGrid(TSkener& e, int calls) {
  Walk w;
  for (int i = 0; i < calls; ++i) {
    bool more = false;
    TScanAngles a;
    e.NextGridStep(more, a);
    w.hz.push_back(a.hz / gon);
    w.z.push_back(a.z / gon);
    w.more.push_back(more);
  }
  return w;
}

// Counts are steps, so an axis visits count + 1 angles. A start above the stop is lowered by whole
// turns of 400 gon: 350 becomes -50, giving 10 steps of 10 up to 50, and 1250 becomes 50, equal to
// the stop. Span over step is rounded half to even: 5 / 2 = 2.5 gives 2; 7 / 2 = 3.5 gives 4, with
// a last angle of 8 past the stop 7; 1 / 0.3 gives 3.
TEST(SkenerGrid, CountsAndAnglesOfOneAxis) {
  const struct {
    const char* what;
    TAngleRange range;
    int32_t count;
    std::vector<double> angles;
  } cases[] = {
      {"start equal to stop", {10, 10, 1}, 0, {10}},
      {"start above stop goes a turn down", {350, 50, 10}, 10,
       {-50, -40, -30, -20, -10, 0, 10, 20, 30, 40, 50}},
      {"several turns down", {1250, 50, 10}, 0, {50}},
      {"millions of turns down", {1e9 + 350, 50, 10}, 10,
       {-50, -40, -30, -20, -10, 0, 10, 20, 30, 40, 50}},
      {"2.5 steps round to the even 2", {0, 5, 2}, 2, {0, 2, 4}},
      {"3.5 steps round to the even 4, beyond the stop", {0, 7, 2}, 4, {0, 2, 4, 6, 8}},
      {"a third of a step is dropped", {0, 1, 0.3}, 3, {0, 0.3, 0.6, 0.9}},
      {"step 0: one angle", {0, 5, 0}, 0, {0}},
      {"negative step counts by its size", {0, 5, -2}, 2, {0, 2, 4}},
  };
  for (const auto& c : cases) {
    Station s = OneRay({10, 0, 0}, 0, 100);
    s.hz = c.range;
    auto e = Make(s);
    // OneRay's single zenith leaves that axis with no steps, so the walk runs along hz alone.
    EXPECT_EQ(e->hzCount, c.count) << c.what;
    EXPECT_EQ(e->zenithCount, 0) << c.what;
    const Walk w = WalkGrid(*e, static_cast<int>(c.angles.size()));
    for (std::size_t i = 0; i < c.angles.size(); ++i) {
      EXPECT_NEAR(w.hz[i], c.angles[i], 1e-12) << c.what << " #" << i;
      // more stays true on every call up to the last angle of the grid, where it turns false.
      EXPECT_EQ(w.more[i], i + 1 < c.angles.size()) << c.what << " #" << i;
    }
  }
}

// Start and stop are stored in radians. 60 gon at 0.5 gives 120 steps, and 160 gon at 0.5 gives
// 320.
TEST(SkenerGrid, DialogDefaults) {
  auto e = Make(Station{});
  EXPECT_EQ(e->hzCount, 120);
  EXPECT_EQ(e->zenithCount, 320);
  EXPECT_DOUBLE_EQ(e->hzStart, -30 * gon);
  EXPECT_DOUBLE_EQ(e->hzStop, 30 * gon);
  EXPECT_DOUBLE_EQ(e->zenithStep, 0.5 * gon);
}

// Two hz angles by three zenith angles make six rays. Zenith changes on every call, and hz changes
// only after zenith has run through its range. The sixth call reports no more, and a seventh
// starts at the first ray again with more true.
TEST(SkenerGrid, HzIsTheSlowAxisAndTheWalkStartsAgain) {
  Station s = OneRay({10, 0, 0}, 0, 0);
  s.hz = {0, 1, 1};
  s.zenith = {10, 12, 1};
  auto e = Make(s);
  const Walk w = WalkGrid(*e, 7);
  const std::vector<double> hz{0, 0, 0, 1, 1, 1, 0}, z{10, 11, 12, 10, 11, 12, 10};
  const std::vector<bool> more{true, true, true, true, true, false, true};
  for (std::size_t i = 0; i < hz.size(); ++i) {
    EXPECT_NEAR(w.hz[i], hz[i], 1e-12) << i;
    EXPECT_NEAR(w.z[i], z[i], 1e-12) << i;
    EXPECT_EQ(w.more[i], more[i]) << i;
  }
}

// Each case makes SetScan throw EScanGrid, and the engine keeps what Make gave it. 99999 steps
// mean 100000 angles per axis, so 1e10 rays. 2147483647 steps mean one angle more than a 32-bit
// signed count holds. -1.7e308 to 1.7e308 is a span of 3.4e308, beyond the largest double.
TEST(SkenerGrid, GridsThatCannotBeWalkedAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    TAngleRange hz, zenith;
  } cases[] = {
      {"ten billion steps on one axis", {0, 10, 1e-9}, {0, 0, 0}},
      {"a product beyond 32 bits", {0, 99999, 1}, {0, 99999, 1}},
      {"one direction more than 32 bits count", {0, 2147483647, 1}, {0, 0, 0}},
      {"start not a number", {nan, 10, 1}, {0, 0, 0}},
      {"infinite stop", {0, 0, 0}, {0, inf, 1}},
      {"infinite step", {0, 10, inf}, {0, 0, 0}},
      {"a span that overflows", {-1.7e308, 1.7e308, 1}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Station s;
    auto e = Make(s);
    EXPECT_THROW(e->SetScan({1, 2, 3}, c.hz, c.zenith, 5, 5), EScanGrid) << c.what;
    // Nothing changed.
    EXPECT_EQ(e->hzCount, 120) << c.what;
    EXPECT_EQ(e->zenithCount, 320) << c.what;
    EXPECT_EQ(e->range, 150) << c.what;
    EXPECT_EQ(e->frames.position.x, 10) << c.what;
  }
  // A start so far above the stop that a turn is below its precision still
  // ends, with a grid or refused.
  {
    // A turn of 400 gon is below the precision of 1e300, so subtracting it leaves the start
    // unchanged. The test only requires SetScan to return with a count of at least 0, or to throw
    // EScanGrid.
    TSkener far(1);
    try {
      far.SetScan({0, 0, 0}, {1e300, 0, 1}, {0, 0, 0}, 1, 1);
      EXPECT_GE(far.hzCount, 0);
    } catch (const EScanGrid&) {
    }
  }
  // The largest grid a store can count is accepted (it is not scanned here).
  TSkener e(1);
  // 2147483646 steps give 2147483647 angles, the largest 32-bit signed count. Only SetScan runs;
  // nothing is scanned.
  e.SetScan({0, 0, 0}, {0, 2147483646, 1}, {0, 0, 0}, 1, 1);
  EXPECT_EQ(e.hzCount, 2147483646);
}

// The constructor sizes points to the capacity with zeroed entries. Add drops a point once Count
// reaches capacity, and SetItem refuses index 2 and index -1 of a two-point store. Trim shrinks
// points to Count. A capacity of 0 or below is stored as 0.
TEST(PointStore, CapacityAndTrim) {
  pstore s(2);
  EXPECT_EQ(s.capacity, 2);
  EXPECT_EQ(s.Count(), 0);
  ASSERT_EQ(s.points.size(), 2u);
  EXPECT_EQ(s.points[1].Z, 0);
  s.Add({1, 2, 3});
  s.Add({4, 5, 6});
  s.Add({7, 8, 9});  // full: dropped
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s.points[1].X, 4);
  EXPECT_FALSE(s.SetItem({0, 0, 0}, 2));
  EXPECT_FALSE(s.SetItem({0, 0, 0}, -1));
  EXPECT_TRUE(s.SetItem({-1, -1, -1}, 0));
  EXPECT_EQ(s.points[0].Y, -1);

  pstore t(5);
  t.Add({1, 1, 1});
  t.Trim();
  ASSERT_EQ(t.points.size(), 1u);
  EXPECT_EQ(t.points[0].X, 1);
  // A trimmed store is full: a later point is dropped, not written past it.
  t.Add({2, 2, 2});
  EXPECT_EQ(t.Count(), 1);
  EXPECT_EQ(t.points.size(), 1u);

  for (int32_t capacity : {0, -3}) {
    pstore empty(capacity);
    EXPECT_EQ(empty.capacity, 0);
    empty.Add({1, 1, 1});
    EXPECT_EQ(empty.Count(), 0);
  }
}

// Next returns twelve uniform draws of the shared generator, summed, minus 6. For draws on the
// unit interval this has mean 0 and variance 12 × 1/12 = 1, and it stays within -6 to 6. The first
// check rebuilds that sum from the same seed; the 200000 draws then test mean, variance and
// bounds.
TEST(NormGen, SumOfTwelveUniformValues) {
  NormGenObj n;
  RandomSeed(2024);
  double expected = -6;
  for (int i = 0; i < 12; ++i) expected += RandomUniform();
  RandomSeed(2024);
  EXPECT_EQ(n.Next(), expected);

  double sum = 0, sum2 = 0, lo = 0, hi = 0;
  constexpr int draws = 200000;
  for (int i = 0; i < draws; ++i) {
    const double v = n.Next();
    sum += v;
    sum2 += v * v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  const double mean = sum / draws;
  EXPECT_NEAR(mean, 0, 0.01);
  EXPECT_NEAR(sum2 / draws - mean * mean, 1, 0.02);
  EXPECT_GE(lo, -6);
  EXPECT_LT(hi, 6);
}

// Constructing a TSkener changes the shared generator's state. So the draw after construction
// differs from the first draw after RandomSeed(RandomStartSeed).
TEST(NormGen, EveryEngineReseedsTheSharedGenerator) {
  RandomSeed(RandomStartSeed);
  const double first = RandomUniform();
  RandomSeed(RandomStartSeed);
  TSkener e(1);
  EXPECT_NE(RandomUniform(), first);
}

// The scanner's own frame, built from its position alone: x horizontal
// towards the vertical through the origin, z up.
struct ScannerAxes {
  TXYZ x, y, z{0, 0, 1};
  explicit ScannerAxes(const TXYZ& p) {
    // l is the station's horizontal distance from the vertical through the origin. x points
    // horizontally towards that vertical, falling back to (1, 0, 0) when the station stands on it.
    // y is x turned a quarter turn about z. For the station (10, 0, 0), x = (-1, 0, 0) and y = (0,
    // -1, 0).
    const double l = std::hypot(p.x, p.y);
    x = l > 0 ? TXYZ{-p.x / l, -p.y / l, 0} : TXYZ{1, 0, 0};
    y = {-x.y, x.x, 0};
  }
  TXYZ World(double zen, double hz) const {
    // Gives a unit direction from zenith and hz in radians, with zenith measured from z up and hz
    // measured from x towards y. Zenith 100 gon with hz 0 gives x itself.
    const double a = std::sin(zen) * std::cos(hz), b = std::sin(zen) * std::sin(hz), c = std::cos(zen);
    return {a * x.x + b * y.x, a * x.y + b * y.y, c};
  }
};

// World to surface coordinates, M = Rz(gama) Ry(beta) Rx(alfa), written out.
TXYZ ToSurface(const TXYZ& w, double alfa, double beta, double gama) {
  // Rotates about x by alfa, then about y by beta, then about z by gama, all in gon, applying M to
  // a column vector.
  const double a = alfa * gon, b = beta * gon, g = gama * gon;
  const TXYZ x1{w.x, std::cos(a) * w.y - std::sin(a) * w.z, std::sin(a) * w.y + std::cos(a) * w.z};
  const TXYZ x2{std::cos(b) * x1.x + std::sin(b) * x1.z, x1.y, -std::sin(b) * x1.x + std::cos(b) * x1.z};
  return {std::cos(g) * x2.x - std::sin(g) * x2.y, std::sin(g) * x2.x + std::cos(g) * x2.y, x2.z};
}

// The default station (10, 0, 0) lies on the sphere of radius 10 about the origin. So every ray of
// the 121 × 321 grid leaves the surface and meets it again on the far side. Rotating the surface
// about the origin does not move that sphere, and maxH 10 equals the radius, so no point is cut.
TEST(SkenerScan, DialogDefaultsMeetTheFarSideOfTheSphereOnEveryRay) {
  Station s;
  s.alfa = s.beta = s.gama = 10;
  auto e = Make(s);
  const auto store = e->ScanSphere(10);
  ASSERT_EQ(store->Count(), 121 * 321);
  EXPECT_EQ(store->points.size(), 121u * 321u);
  const ScannerAxes axes(s.position);
  for (int32_t i = 0; i < store->Count(); ++i) {
    const TScanPoint& p = store->points[static_cast<std::size_t>(i)];
    ASSERT_NEAR(std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z), 10, 1e-9) << i;
    // Point i lies on ray i of the grid, hz slowest.
    const double hz = (-30 + 0.5 * (i / 321)) * gon, zen = (20 + 0.5 * (i % 321)) * gon;
    const TXYZ w = axes.World(zen, hz);
    const TXYZ d{p.X - 10, p.Y, p.Z};
    const double t = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // t above 1 rules out the station itself, which also lies on the sphere, at distance 0.
    ASSERT_GT(t, 1) << i;
    ASSERT_NEAR(d.x / t, w.x, 1e-9) << i;
    ASSERT_NEAR(d.y / t, w.y, 1e-9) << i;
    ASSERT_NEAR(d.z / t, w.z, 1e-9) << i;
  }

  // With the dialog's noise every ray still yields its point, near the sphere.
  auto noisy = Make(s);
  // Sets measuring sigmas of 0.003 gon on both angles and 0.004 m on distance. The points must
  // move off the sphere, but by less than 5 cm.
  noisy->SetAccuracy(0, 0, 0.003, 0.003, 0.004);
  const auto scattered = noisy->ScanSphere(10);
  ASSERT_EQ(scattered->Count(), 121 * 321);
  double worst = 0;
  for (const TScanPoint& p : scattered->points)
    worst = std::max(worst, std::fabs(std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z) - 10));
  EXPECT_GT(worst, 0);
  EXPECT_LT(worst, 0.05);
}

// Residual of the surface equation at surface point s, as a length near 1.
struct SurfaceCase {
  const char* what;
  // Scans the engine's grid against one surface and returns the filled store.
  std::unique_ptr<pstore> (*scan)(TSkener&);
  double (*residual)(const TXYZ& s);
};

// The station stands off axis with all three surface angles set, on a grid of 13 hz by 33 zenith
// angles (60 / 5 and 160 / 5 steps). Each point, rotated into surface coordinates, must satisfy
// its equation and lie within maxH of z = 0. It must also lie on a grid ray, with ray indices
// rising strictly, so each ray gives at most one point, in hz-slowest order.
TEST(SkenerScan, NoiseOffPointsLieOnTheSurfaceInGridOrder) {
  // The plane is read as x + 2y + 3z - 1 = 0 and its residual is divided by the normal's length,
  // sqrt 14, so it is a distance. The elliptic cone's residual is divided by |z| once |z| passes
  // 1.
  const SurfaceCase cases[] = {
      {"plane x + 2y + 3z = 1", [](TSkener& e) { return e.ScanPlane(1, 2, 3, -1); },
       [](const TXYZ& s) { return (s.x + 2 * s.y + 3 * s.z - 1) / std::sqrt(14.0); }},
      {"sphere r 10", [](TSkener& e) { return e.ScanSphere(10); },
       [](const TXYZ& s) { return std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z) - 10; }},
      {"cylinder r 5", [](TSkener& e) { return e.ScanCylinder(5); },
       [](const TXYZ& s) { return std::hypot(s.x, s.y) - 5; }},
      {"elliptic cylinder 6 by 3", [](TSkener& e) { return e.ScanEllipticCylinder(6, 3); },
       [](const TXYZ& s) { return (s.x / 6) * (s.x / 6) + (s.y / 3) * (s.y / 3) - 1; }},
      {"cone k 0.5", [](TSkener& e) { return e.ScanCone(0.5); },
       [](const TXYZ& s) { return std::hypot(s.x, s.y) - 0.5 * std::fabs(s.z); }},
      {"elliptic cone 0.8 by 0.4", [](TSkener& e) { return e.ScanEllipticCone(0.8, 0.4); },
       [](const TXYZ& s) {
         return ((s.x / 0.8) * (s.x / 0.8) + (s.y / 0.4) * (s.y / 0.4) - s.z * s.z) /
                std::max(1.0, std::fabs(s.z));
       }},
  };
  Station s;
  s.position = {10, -3, 2};
  s.hz = {-30, 30, 5};
  s.zenith = {20, 180, 5};
  s.maxH = 6;
  s.alfa = 10;
  s.beta = 20;
  s.gama = 30;
  const ScannerAxes axes(s.position);
  for (const auto& c : cases) {
    auto e = Make(s);
    const auto store = c.scan(*e);
    EXPECT_GT(store->Count(), 40) << c.what;
    EXPECT_EQ(store->points.size(), static_cast<std::size_t>(store->Count())) << c.what;
    int last = -1;
    for (int32_t i = 0; i < store->Count(); ++i) {
      const TScanPoint& p = store->points[static_cast<std::size_t>(i)];
      const TXYZ sp = ToSurface({p.X, p.Y, p.Z}, s.alfa, s.beta, s.gama);
      ASSERT_NEAR(c.residual(sp), 0, 1e-9) << c.what << " #" << i;
      // Height is the surface z taken as an absolute value, so maxH limits it above and below.
      ASSERT_LE(std::fabs(sp.z), s.maxH + 1e-12) << c.what << " #" << i;
      // The ray it came from: a grid direction, later than the previous one.
      const TXYZ d{p.X - s.position.x, p.Y - s.position.y, p.Z - s.position.z};
      const double t = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      ASSERT_LE(t, s.range) << c.what;
      // ux and uy project the direction onto the scanner's horizontal axes, and atan2 turns them
      // into hz. Zenith comes from the vertical part.
      const double ux = (d.x * axes.x.x + d.y * axes.x.y) / t;
      const double uy = (d.x * axes.y.x + d.y * axes.y.y) / t;
      const double zen = std::acos(d.z / t), hz = std::atan2(uy, ux);
      // Recovers the grid indices from hz = -30 + 5 hi and zenith = 20 + 5 zi; both must come out
      // as whole numbers.
      const double hi = (hz / gon + 30) / 5, zi = (zen / gon - 20) / 5;
      ASSERT_NEAR(hi, std::round(hi), 1e-9) << c.what << " #" << i;
      ASSERT_NEAR(zi, std::round(zi), 1e-9) << c.what << " #" << i;
      // There are 33 zenith angles per hz, so index counts rays in scan order.
      const int index = static_cast<int>(std::round(hi)) * 33 + static_cast<int>(std::round(zi));
      ASSERT_GT(index, last) << c.what << " #" << i;
      last = index;
    }
  }
}

TEST(SkenerScan, RaysAlongACylinderAxisYieldNothing) {
  // From inside a vertical cylinder: straight up and straight down meet no
  // wall; the three slanted rays of each hz do.
  Station s = OneRay({0, 0, 0}, 0, 0);
  // Sets hz to 0, 100, 200 and 300, with slanted zeniths at 50, 100 and 150. maxH 100 keeps the
  // height limit out of the way.
  s.hz = {0, 300, 100};
  s.zenith = {0, 200, 50};
  s.maxH = 100;
  auto e = Make(s);
  const auto store = e->ScanCylinder(5);
  EXPECT_EQ(store->Count(), 4 * 3);
  for (const TScanPoint& p : store->points) EXPECT_NEAR(std::hypot(p.X, p.Y), 5, 1e-9);
}

TEST(SkenerScan, RangeAndHeightLimits) {
  // A ray from (20, 0, 15) towards (0, 0, 5) enters the sphere of radius 10
  // at (6, 0, 8), t = 7 sqrt 5, and leaves it at (-10, 0, 0).
  const double zen = std::acos(-1 / std::sqrt(5.0)) / gon;
  Station s = OneRay({20, 0, 15}, 0, zen);
  s.maxH = 100;
  auto probe = Make(s);
  // Checks t and the height through the engine's own ray and the sphere's Intersect, before the
  // cases rely on them.
  const TRayHit hit = plochy::sphere(probe->RayOrigin(), 10).Intersect(probe->RayDirection(zen * gon, 0));
  ASSERT_TRUE(hit.hit);
  ASSERT_NEAR(hit.t, 7 * std::sqrt(5.0), 1e-12);
  ASSERT_NEAR(hit.height, 8, 1e-12);

  // std::nextafter towards 0 gives the double just below t or the height. So the range or maxH
  // falls just short of the hit, and no point is stored.
  const struct {
    const char* what;
    double range, maxH;
    int32_t count;
  } cases[] = {
      {"distance equal to the range is measured", hit.t, 100, 1},
      {"a distance beyond the range is not", std::nextafter(hit.t, 0.0), 100, 0},
      {"height equal to maxH is measured", 150, hit.height, 1},
      {"a height beyond maxH ends the ray; the far hit at height 0 is not tried", 150, 5, 0},
      {"just below the height", 150, std::nextafter(hit.height, 0.0), 0},
      {"range 0", 0, 100, 0},
      {"negative range", -1, 100, 0},
      {"negative maxH", 150, -1, 0},
      {"maxH not a number", 150, std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    Station t = s;
    t.range = c.range;
    t.maxH = c.maxH;
    auto e = Make(t);
    const auto store = e->ScanSphere(10);
    ASSERT_EQ(store->Count(), c.count) << c.what;
    // The single point must be the near hit (6, 0, 8), not the far exit.
    if (c.count == 1) {
      EXPECT_NEAR(store->points[0].X, 6, 1e-12) << c.what;
      EXPECT_NEAR(store->points[0].Y, 0, 1e-12) << c.what;
      EXPECT_NEAR(store->points[0].Z, 8, 1e-12) << c.what;
    }
  }

  // A small sphere 9 m away and a range of 5 m: nothing on the whole grid.
  Station far;
  // The default station is 10 m from the centre, so 9 m from the surface of the unit sphere,
  // beyond a range of 5 m. The empty store also keeps no slots in points.
  far.range = 5;
  auto e = Make(far);
  const auto empty = e->ScanSphere(1);
  EXPECT_EQ(empty->Count(), 0);
  EXPECT_TRUE(empty->points.empty());
}

// 7 hz by 9 zenith angles make 63 rays, and a unit sphere 10 m away is met by only some of them.
// Each normal draw takes 12 uniforms. Each ray takes 2 draws and each point 3 more, so skipping 12
// × (2 × 63 + 3 × Count) uniforms from the same seed must land on the draw that follows the scan.
TEST(SkenerScan, TwoDrawsForEveryRayAndThreeMoreForEveryPoint) {
  Station s;
  s.hz = {-30, 30, 10};
  s.zenith = {80, 120, 5};
  auto e = Make(s);
  e->SetAccuracy(0.01, 0.01, 0.01, 0.01, 0.001);
  RandomSeed(99);
  const auto store = e->ScanSphere(1);
  const int rays = 7 * 9;
  ASSERT_GT(store->Count(), 0);
  ASSERT_LT(store->Count(), rays);
  const double next = RandomUniform();
  RandomSeed(99);
  for (int i = 0; i < 12 * (2 * rays + 3 * store->Count()); ++i) RandomUniform();
  EXPECT_EQ(RandomUniform(), next);
}

// Rebuilds the point by hand from the five normal draws of seed 7. The first two draws disturb the
// aimed hz and zenith, and the plane x = 0 is then met at t = 10 / (sin z cos hz). The last three
// draws disturb the measured angles and the distance. The point is laid out from the station along
// the scanner axes x = (-1, 0, 0) and y = (0, -1, 0).
TEST(SkenerScan, EachSigmaDisturbsItsOwnDraw) {
  // One ray from (10, 0, 0) at the plane x = 0, hz 0, zenith 100 gon.
  const struct {
    const char* what;
    double sigma[5];  // hz pointing, z pointing, hz measuring, z measuring (gon), distance (m)
  } cases[] = {
      {"hz pointing", {2, 0, 0, 0, 0}},     {"zenith pointing", {0, 2, 0, 0, 0}},
      {"hz measuring", {0, 0, 2, 0, 0}},    {"zenith measuring", {0, 0, 0, 2, 0}},
      {"distance", {0, 0, 0, 0, 0.5}},      {"all five", {1, 3, 5, 7, 0.25}},
  };
  for (const auto& c : cases) {
    Station s = OneRay({10, 0, 0}, 0, 100);
    s.maxH = 100;
    auto e = Make(s);
    e->SetAccuracy(c.sigma[0], c.sigma[1], c.sigma[2], c.sigma[3], c.sigma[4]);
    RandomSeed(7);
    double g[5];
    for (double& v : g) {
      v = -6;
      for (int i = 0; i < 12; ++i) v += RandomUniform();
    }
    RandomSeed(7);
    const auto store = e->ScanPlane(1, 0, 0, 0);
    ASSERT_EQ(store->Count(), 1) << c.what;

    const double hzA = g[0] * c.sigma[0] * gon, zA = 100 * gon + g[1] * c.sigma[1] * gon;
    const double t = 10 / (std::sin(zA) * std::cos(hzA));
    // The third draw goes with sigma[3], the zenith measuring sigma, and the fourth with sigma[2],
    // the hz one. So the measured zenith is drawn before the measured hz.
    const double zM = zA + g[2] * c.sigma[3] * gon, hzM = hzA + g[3] * c.sigma[2] * gon;
    const double d = t + g[4] * c.sigma[4];
    const TScanPoint& p = store->points[0];
    EXPECT_NEAR(p.X, 10 - d * std::sin(zM) * std::cos(hzM), 1e-9) << c.what;
    EXPECT_NEAR(p.Y, -d * std::sin(zM) * std::sin(hzM), 1e-9) << c.what;
    EXPECT_NEAR(p.Z, d * std::cos(zM), 1e-9) << c.what;
  }
}

// Cloud 0 stays active after AddCloud, so the first scan lands there. PointCount reports the
// active cloud only: after SetActive(1) and two more appends it is 2 × 121 × 321, while cloud 0
// still holds one scan. Each scanned point is appended with its coordinates as Input, keeping the
// scan's order.
TEST(SkenerScan, ScansReachTheActiveCloud) {
  TRepository repository;
  ASSERT_TRUE(repository.AddCloud());
  auto e = Make(Station{});
  const auto store = e->ScanSphere(10);
  repository.AppendScan(*store);
  EXPECT_EQ(repository.PointCount(), 121 * 321);
  ASSERT_TRUE(repository.SetActive(1));
  repository.AppendScan(*store);
  repository.AppendScan(*store);
  EXPECT_EQ(repository.PointCount(), 2 * 121 * 321);
  const TPHolder& cloud = *repository.Cloud(1);
  const TScanPoint& last = store->points.back();
  EXPECT_EQ(cloud.Points.back().Input, (TVec3{last.X, last.Y, last.Z}));
  EXPECT_EQ(repository.Cloud(0)->PointCount(), 121 * 321);
}

}  // namespace
