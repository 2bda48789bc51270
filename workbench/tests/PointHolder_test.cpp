/*
 * These tests cover the core of the cloud holder: filling it, counting, deleting and extracting
 * points by their flags, appending parts and scans, fitting the home camera, the statistics and
 * the free vector routines. Each point carries its number in Intensity, so Ids shows which records
 * survive an edit and in what order. Clouds are filled either by SetPointCount followed by
 * AddPoint, or by the support helper FillCloud. The static asserts pin down that a cloud cannot be
 * copied or moved.
 */
#include "PointHolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <type_traits>
#include <vector>

#include "ModelTestSupport.h"
#include "pointstore.h"

namespace {

constexpr long double pi = std::numbers::pi_v<long double>;

// A visible white point whose intensity numbers it, so tests can follow it.
TPointRec Point(long double x, long double y, long double z, double id, bool selected = false,
                bool visible = true) {
  TPointRec p = InputPoint(x, y, z);
  p.Intensity = id;
  p.Selected = selected;
  p.Visible = visible;
  return p;
}

std::vector<double> Ids(const TPoints& points) {
  std::vector<double> ids;
  for (const TPointRec& p : points) ids.push_back(p.Intensity);
  return ids;
}

// The line store and the single points keep addresses of the cloud's view
// record and pick radius: a copied or moved cloud would leave them behind.
static_assert(!std::is_copy_constructible_v<TPHolder> && !std::is_copy_assignable_v<TPHolder>);
static_assert(!std::is_move_constructible_v<TPHolder> && !std::is_move_assignable_v<TPHolder>);

TEST(PointHolder, NewCloudDefaults) {
  TPHolder cloud("name");
  EXPECT_EQ(cloud.GetName(), "name");
  EXPECT_EQ(cloud.PointCount(), 0);
  EXPECT_FALSE(cloud.HasPoints());
  EXPECT_EQ(cloud.FillCount, 0);
  EXPECT_EQ(cloud.PointSize, 1.0);
  EXPECT_EQ(cloud.SelPointSize, 3.0);
  EXPECT_EQ(cloud.HomeCamera.Target, (TVec3{0, 0, 0}));
  // A new cloud's home eye is (1, 1, 0), looking at the origin, and the live camera starts as a
  // copy of it.
  EXPECT_EQ(cloud.HomeCamera.Eye, (TVec3{1, 1, 0}));
  EXPECT_EQ(cloud.HomeCamera.Up, (TVec3{0, 0, 1}));
  EXPECT_EQ(cloud.Camera.Eye, cloud.HomeCamera.Eye);
  EXPECT_EQ(cloud.AngleStep, 0.025L);
  EXPECT_EQ(cloud.SmallAngleStep, 0.005L);
  EXPECT_EQ(cloud.DistStep, 10.0L);
  EXPECT_EQ(cloud.SmallDistStep, 1.0L);
  EXPECT_EQ(cloud.PickRadius, 12.0L);
  // The viewport stays zero until a drawing stores one, which is why nothing can be picked before
  // that.
  EXPECT_EQ(cloud.ViewRecord.Viewport, (std::array<int32_t, 4>{}));
  EXPECT_TRUE(cloud.LastError.empty());
  ASSERT_NE(cloud.Lines, nullptr);
  ASSERT_NE(cloud.Singles, nullptr);
}

TEST(PointHolder, SetPointCountGivesAllZeroRecordsAndAddPointFillsThem) {
  TPHolder cloud("c");
  // SetPointCount allocates records that are all zero: hidden, unselected, black. AddPoint then
  // fills them in order at FillCount.
  cloud.SetPointCount(2);
  const TPointRec zero = cloud.GetPointRec(1);
  EXPECT_FALSE(zero.Visible);
  EXPECT_FALSE(zero.Selected);
  EXPECT_EQ(zero.Color, (TVec3{0, 0, 0}));
  EXPECT_EQ(zero.Display, (TVec3{0, 0, 0}));
  cloud.AddPoint(Point(1, 2, 3, 10));
  cloud.AddPoint(Point(4, 5, 6, 11));
  cloud.AddPoint(Point(7, 8, 9, 12));  // full: does nothing
  EXPECT_EQ(cloud.FillCount, 2);
  EXPECT_EQ(Ids(cloud.Points), (std::vector<double>{10, 11}));
  EXPECT_EQ(cloud.GetInputCoords(1), (TVec3{4, 5, 6}));
  // Display coordinates are the input coordinates with y negated: (4, 5, 6) becomes (4, -5, 6).
  EXPECT_EQ(cloud.GetDisplayCoords(1), (TVec3{4, -5, 6}));
  cloud.Clear();
  EXPECT_EQ(cloud.PointCount(), 0);
  EXPECT_EQ(cloud.FillCount, 0);
  EXPECT_EQ(cloud.GetName(), "c");
}

TEST(PointHolder, CountsLeaveLastAloneWhenNothingMatches) {
  TPHolder cloud("c");
  FillCloud(cloud, {Point(0, 0, 0, 0, true), Point(0, 0, 0, 1, false, false), Point(0, 0, 0, 2, true),
               Point(0, 0, 0, 3)});
  int32_t last = -7;
  // Each count also puts the index of the last matching point into last. With no match, last keeps
  // its old value.
  EXPECT_EQ(cloud.CountSelected(last), 2);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(cloud.CountHidden(last), 1);
  EXPECT_EQ(last, 1);
  FillCloud(cloud, {Point(0, 0, 0, 0)});
  last = -7;
  EXPECT_EQ(cloud.CountSelected(last), 0);
  EXPECT_EQ(cloud.CountHidden(last), 0);
  EXPECT_EQ(last, -7);
}

// Flags of five points ('s' selected, 'h' hidden, '.' plain) and the ids left.
struct DeleteCase {
  const char* flags;
  std::vector<double> afterDeleteSelected;
  std::vector<double> afterDeleteHidden;
};

TEST(PointHolder, DeletionKeepsTheOrderOfTheRest) {
  const DeleteCase cases[] = {
      {".....", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
      {"sssss", {}, {0, 1, 2, 3, 4}},
      {"hhhhh", {0, 1, 2, 3, 4}, {}},
      {"s.h.s", {1, 2, 3}, {0, 1, 3, 4}},
      {"..hss", {0, 1, 2}, {0, 1, 3, 4}},
      {"s....", {1, 2, 3, 4}, {0, 1, 2, 3, 4}},
  };
  for (const DeleteCase& c : cases) {
    for (int which = 0; which < 2; ++which) {
      TPHolder cloud("c");
      std::vector<TPointRec> points;
      for (int i = 0; i < 5; ++i)
        points.push_back(Point(i, i, i, i, c.flags[i] == 's', c.flags[i] != 'h'));
      FillCloud(cloud, points);
      cloud.Lines->Clear();
      if (which == 0) {
        cloud.DeleteSelected();
        EXPECT_EQ(Ids(cloud.Points), c.afterDeleteSelected) << c.flags;
      } else {
        cloud.DeleteHidden();
        EXPECT_EQ(Ids(cloud.Points), c.afterDeleteHidden) << c.flags;
      }
      // FillCount records how many points were filled in and does not follow deletions.
      EXPECT_EQ(cloud.FillCount, 5);  // untouched by editing
    }
  }
}

TEST(PointHolder, DeletionKeepsPadBytesWithTheirPoints) {
  TPHolder cloud("c");
  FillCloud(cloud, {Point(0, 0, 0, 0, true), Point(0, 0, 0, 1), Point(0, 0, 0, 2, true), Point(0, 0, 0, 3)});
  // Each point gets a 16-byte pad record filled with its own index. After deleting points 0 and 2,
  // the pad records of points 1 and 3 are the ones left, in the same order.
  cloud.PadBytes.resize(4);
  for (int i = 0; i < 4; ++i) cloud.PadBytes[static_cast<std::size_t>(i)].fill(static_cast<uint8_t>(i));
  cloud.DeleteSelected();
  ASSERT_EQ(cloud.PadBytes.size(), 2u);
  EXPECT_EQ(cloud.PadBytes[0][0], 1);
  EXPECT_EQ(cloud.PadBytes[1][15], 3);
}

TEST(PointHolder, ExtractCopiesMatchingPointsInOrder) {
  TPHolder cloud("c");
  FillCloud(cloud, {Point(0, 0, 0, 0, true), Point(0, 0, 0, 1, false, false), Point(0, 0, 0, 2, true),
               Point(0, 0, 0, 3)});
  // Extraction copies the matching points into a new object and leaves the cloud's four points in
  // place. A call with no match returns an empty object, not a null pointer.
  const std::unique_ptr<TPointsClass> selected = cloud.ExtractSelected();
  const std::unique_ptr<TPointsClass> hidden = cloud.ExtractHidden();
  EXPECT_EQ(Ids(selected->Points), (std::vector<double>{0, 2}));
  EXPECT_EQ(Ids(hidden->Points), (std::vector<double>{1}));
  EXPECT_EQ(cloud.PointCount(), 4);
  FillCloud(cloud, {Point(0, 0, 0, 0)});
  const std::unique_ptr<TPointsClass> none = cloud.ExtractSelected();
  EXPECT_TRUE(none->Points.empty());
}

TEST(PointHolder, AppendPointsKeepsRecordsAndRefitsTheView) {
  TPHolder cloud("c");
  FillCloud(cloud, {Point(10, 0, 0, 0)});
  TPointsClass part;
  part.Points = {Point(12, 0, 0, 1, true), Point(0, 0, 0, 2, false, false)};
  part.Points[1].Color = {0.5L, 0.25L, 0};
  // The appended records keep their flags and colour. The new target is the mean over all three
  // points, hidden one included: (10 + 12 + 0) / 3 = 22 / 3.
  cloud.AppendPoints(part);
  ASSERT_EQ(Ids(cloud.Points), (std::vector<double>{0, 1, 2}));
  EXPECT_TRUE(cloud.Points[1].Selected);
  EXPECT_FALSE(cloud.Points[2].Visible);
  EXPECT_EQ(cloud.Points[2].Color, (TVec3{0.5L, 0.25L, 0}));
  EXPECT_EQ(cloud.HomeCamera.Target, (TVec3{22.0L / 3, 0, 0}));
  EXPECT_EQ(cloud.Camera.Target, cloud.HomeCamera.Target);
  EXPECT_EQ(part.Points.size(), 2u);  // the source stays the caller's

  // An empty part changes no point but still refits and resets the view.
  cloud.Camera.Eye = {5, 5, 5};
  cloud.AppendPoints(TPointsClass{});
  EXPECT_EQ(cloud.PointCount(), 3);
  EXPECT_EQ(cloud.Camera.Eye, cloud.HomeCamera.Eye);
}

TEST(PointHolder, AppendScanAddsBehindTheLastPoint) {
  TPHolder cloud("c");
  FillCloud(cloud, {Point(1, 1, 1, 0), Point(2, 2, 2, 1, true)});
  cloud.DeleteSelected();
  const TCameraRec before = cloud.Camera;
  // Only the two points added are appended, behind the one point left after the deletion.
  pstore store(3);
  store.Add({1.5, 2.5, 3.5});
  store.Add({-1, -2, -3});
  cloud.AppendScan(store);
  ASSERT_EQ(cloud.PointCount(), 3);
  EXPECT_EQ(cloud.Points[0].Input, (TVec3{1, 1, 1}));
  const TPointRec& p = cloud.Points[1];
  EXPECT_EQ(p.Input, (TVec3{1.5L, 2.5L, 3.5L}));
  // Scan points come in visible, unselected, white and with intensity 0. Like filled points, they
  // show y negated in display coordinates.
  EXPECT_EQ(p.Display, (TVec3{1.5L, -2.5L, 3.5L}));
  EXPECT_TRUE(p.Visible);
  EXPECT_FALSE(p.Selected);
  EXPECT_EQ(p.Color, (TVec3{1, 1, 1}));
  EXPECT_EQ(p.Intensity, 0);
  EXPECT_EQ(cloud.Points[2].Display, (TVec3{-1, 2, -3}));
  // Unlike AppendPoints, AppendScan leaves the camera where it was.
  EXPECT_EQ(cloud.Camera.Eye, before.Eye);  // no refit

  pstore empty(0);
  cloud.AppendScan(empty);
  EXPECT_EQ(cloud.PointCount(), 3);
}

TEST(VectorRoutines, BearingAndZenithAngle) {
  const struct {
    long double dx, dy;
    bool ok;
    long double angle;
  } bearings[] = {
      {1, 0, true, 0},           {0, 2, true, pi / 2}, {-1, 0, true, pi},
      {0, -2, true, 3 * pi / 2}, {1, -1, true, 7 * pi / 4}, {0, 0, false, 0},
  };
  for (const auto& c : bearings) {
    // For the zero vector Bearing still writes 0 while returning false. ZenithAngle below leaves
    // its -1 in place.
    long double a = -1;
    EXPECT_EQ(Bearing(a, c.dx, c.dy), c.ok);
    EXPECT_NEAR(static_cast<double>(a), static_cast<double>(c.angle), 1e-15);
  }
  const struct {
    long double dx, dy, dz;
    bool ok;
    long double angle;
  } zeniths[] = {
      {0, 0, 1, true, 0}, {0, 0, -1, true, pi}, {1, 0, 0, true, pi / 2}, {0, 0, 0, false, -1},
  };
  for (const auto& c : zeniths) {
    long double a = -1;  // untouched on failure
    EXPECT_EQ(ZenithAngle(a, c.dx, c.dy, c.dz), c.ok);
    EXPECT_NEAR(static_cast<double>(a), static_cast<double>(c.angle), 1e-15);
  }
}

TEST(VectorRoutines, Distances) {
  const TVec3 a{1, 2, 3};
  const TVec3 b{4, 6, 1};
  // The expectations fit a Euclidean distance over the components from the first to the last index
  // given. Index 2 alone gives |3 - 1| = 2, and a last index below the first gives 0.
  EXPECT_EQ(PartialDistance(a, b, 2, 2), 2);
  EXPECT_EQ(PartialDistance(a, b, 2, 1), 0);
  EXPECT_EQ(DistanceXY(a, b), 5);
  EXPECT_EQ(DistanceZ(a, b), 2);
  EXPECT_EQ(Distance3D(TVec3{0, 0, 0}, TVec3{3, 4, 12}), 13);
  EXPECT_EQ(WindowDistance(TWinPos{0, 0}, TWinPos{3, 4}), 5);
}

TEST(Camera, FitViewFromThePoints) {
  TPHolder cloud("c");
  // With no points the home camera takes a fixed target at the origin and an eye at (100, 100,
  // 100).
  cloud.FitView();  // empty cloud
  EXPECT_EQ(cloud.HomeCamera.Target, (TVec3{0, 0, 0}));
  EXPECT_EQ(cloud.HomeCamera.Eye, (TVec3{100, 100, 100}));
  EXPECT_EQ(cloud.HomeCamera.Up, (TVec3{0, 0, 1}));

  // Display (10, 0, 0) and (12, 0, 0): target (11, 0, 0), R = 1, eye toward the origin.
  FillCloud(cloud, {Point(10, 0, 0, 0), Point(12, 0, 0, 1, false, false)});
  cloud.FitView();
  EXPECT_EQ(cloud.HomeCamera.Target, (TVec3{11, 0, 0}));
  EXPECT_EQ(cloud.HomeCamera.Eye, (TVec3{9, 0, 0}));
  EXPECT_EQ(cloud.Camera.Eye, (TVec3{9, 0, 0}));
  EXPECT_EQ(cloud.Camera.Up, (TVec3{0, 0, 1}));
}

TEST(Camera, HomeEyeNeverSitsOnTheTarget) {
  TPHolder cloud("c");
  // All points at one place: the eye keeps a fixed distance.
  FillCloud(cloud, {Point(5, 0, 2, 0), Point(5, 0, 2, 1)});
  cloud.FitView();
  EXPECT_EQ(cloud.HomeCamera.Target, (TVec3{5, 0, 2}));
  EXPECT_GT(Distance3D(cloud.HomeCamera.Eye, cloud.HomeCamera.Target), 0);
  EXPECT_EQ(cloud.HomeCamera.Eye[2], 2);

  // Centroid on the z axis: still a level eye at twice the radius.
  FillCloud(cloud, {Point(1, 0, 0, 0), Point(-1, 0, 0, 1)});
  cloud.FitView();
  EXPECT_EQ(cloud.HomeCamera.Target, (TVec3{0, 0, 0}));
  EXPECT_NEAR(static_cast<double>(Distance3D(cloud.HomeCamera.Eye, cloud.HomeCamera.Target)), 2, 1e-15);
  EXPECT_EQ(cloud.HomeCamera.Eye[2], 0);
}

TEST(Statistics, CountsAndInputBoundsOverAllPoints) {
  TPHolder cloud("c");
  int32_t total = -1, visible = -1, selected = -1;
  TVec3 max{7, 7, 7}, min{7, 7, 7};
  // For an empty cloud the three counts are set to zero, but max and min are not written.
  cloud.Statistics(total, visible, selected, max, min);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(visible, 0);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(max, (TVec3{7, 7, 7}));  // not written for an empty cloud
  EXPECT_EQ(min, (TVec3{7, 7, 7}));

  FillCloud(cloud, {Point(1, -2, 3, 0, true), Point(-4, 5, 0, 1, false, false), Point(2, 0, -6, 2)});
  cloud.Statistics(total, visible, selected, max, min);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(visible, 2);
  EXPECT_EQ(selected, 1);
  // The bounds are taken in input coordinates. The hidden point's y = 5 is the maximum, not its
  // display value -5.
  EXPECT_EQ(max, (TVec3{2, 5, 3}));  // the hidden point counts
  EXPECT_EQ(min, (TVec3{-4, -2, -6}));
}

TEST(Memory, APointCostsAtMost200Bytes) { EXPECT_LE(sizeof(TPointRec), 200u); }

}  // namespace
