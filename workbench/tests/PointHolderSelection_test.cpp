// Selection, visibility, projection and picking with hand-set view records.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <vector>

#include "ModelTestSupport.h"
#include "PointHolder.h"

namespace {

// The same, but with w = -z as a perspective camera looking down -z from the
// origin: a point at z = -1 lands at its x and y, a point at z >= 0 is at or
// behind the eye.
TViewRecord EyeView() {
  // The matrices are in OpenGL column-major order. Entry 11 is row 3, column 2, so w becomes -z,
  // and entry 15 = 0 drops FlatView's constant w.
  TViewRecord v = FlatView();
  v.Projection[15] = 0;
  v.Projection[11] = -1;
  return v;
}

// A visible, unselected, white point.
TPointRec Pt(long double x, long double y, long double z = 0, bool visible = true,
             bool selected = false) {
  TPointRec p = DisplayPoint(x, y, z);
  p.Visible = visible;
  p.Selected = selected;
  return p;
}

// The points are assigned directly, so nothing is fitted or projected. Each test sets its own
// ViewRecord.
void Fill(TPHolder& cloud, const std::vector<TPointRec>& points) {
  cloud.Points = points;
}

std::vector<bool> SelectedFlags(const TPHolder& cloud) {
  std::vector<bool> flags;
  for (const TPointRec& p : cloud.Points) flags.push_back(p.Selected);
  return flags;
}

struct PickCase {
  const char* what;
  std::vector<TPointRec> points;
  bool found;
  int32_t index;
};

TEST(NearestPoint, PicksTheStrictlyNearestVisiblePointWithinTheRadius) {
  // The mouse is at (0, 0), and under FlatView a point's x and y are its window position. The
  // default pick radius is 12 and a point is picked only when strictly closer than that. Of three
  // points each 5 away, the first one found, index 1, wins.
  const PickCase cases[] = {
      {"the nearer of two", {Pt(5, 0), Pt(0, 3), Pt(0, 4)}, true, 1},
      {"exactly at the radius is not picked", {Pt(0, 12), Pt(-12, 0)}, false, 0},
      {"11.9 pixels away is picked", {Pt(0, 12), Pt(11.9L, 0)}, true, 1},
      {"a tie goes to the lower index", {Pt(9, 9), Pt(0, -5), Pt(5, 0), Pt(-3, 4)}, true, 1},
      {"a hidden point under the mouse is skipped", {Pt(0, 0, 0, false), Pt(0, 6)}, true, 1},
      {"only hidden points", {Pt(0, 0, 0, false), Pt(1, 1, 0, false)}, false, 0},
      {"nothing in range", {Pt(100, 100)}, false, 0},
  };
  for (const PickCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    TPHolder cloud("c");
    Fill(cloud, tc.points);
    cloud.ViewRecord = FlatView();
    int32_t i = -7;
    EXPECT_EQ(cloud.NearestPoint(0, 0, i), tc.found);
    // When points exist but none qualifies, the index comes back 0, not -7. The next test shows
    // that an empty cloud leaves it alone.
    EXPECT_EQ(i, tc.index);
  }
}

TEST(NearestPoint, EmptyCloudLeavesTheIndexAlone) {
  TPHolder cloud("c");
  cloud.ViewRecord = FlatView();
  int32_t i = -7;
  EXPECT_FALSE(cloud.NearestPoint(0, 0, i));
  EXPECT_EQ(i, -7);
}

TEST(NearestPoint, UsesThePickRadiusOfTheCloud) {
  TPHolder cloud("c");
  Fill(cloud, {Pt(0, 15)});
  cloud.ViewRecord = FlatView();
  int32_t i = 0;
  // 15 pixels is outside the default radius of 12 but inside 16.
  EXPECT_FALSE(cloud.NearestPoint(0, 0, i));
  cloud.PickRadius = 16;
  EXPECT_TRUE(cloud.NearestPoint(0, 0, i));
}

// Points on or behind the eye plane have no window position: what is not drawn
// must not be picked, whatever position the division would have given.
TEST(NearestPoint, NeverPicksWhatCannotBeDrawn) {
  TPHolder cloud("c");
  // Behind the eye, (-3, -4, 1) divides out to (3, 4); the eye plane point
  // has w = 0.
  Fill(cloud, {Pt(-3, -4, 1), Pt(3, 4, 0), Pt(30, 40, -10)});
  cloud.ViewRecord = EyeView();
  int32_t i = -1;
  EXPECT_TRUE(cloud.NearestPoint(3, 4, i));
  EXPECT_EQ(i, 2);  // the one in front, at (3, 4) after the division by 10
  cloud.Points[2].Visible = false;
  // With the only drawable point hidden, the two that land on (3, 4) after division still are not
  // picked.
  EXPECT_FALSE(cloud.NearestPoint(3, 4, i));

  // The expectations here and in the rectangle tests below fit the argument order top, left,
  // bottom, right, then the value and the invert flag. This rectangle covers the whole window
  // range.
  cloud.SelectInRect(1000000, -1000000, -1000000, 1000000, true, false);
  EXPECT_EQ(SelectedFlags(cloud), (std::vector<bool>{false, false, false}));
}

// A new cloud's view record is all zero, as the defaults test shows. Projection then fails, and
// neither picking nor selecting by rectangle reaches a point.
TEST(NearestPoint, NothingIsPickedBeforeTheFirstDrawing) {
  TPHolder cloud("c");
  Fill(cloud, {Pt(0, 0), Pt(1, 1)});
  int32_t i = -1;
  EXPECT_FALSE(cloud.NearestPoint(0, 0, i));
  cloud.SelectInRect(1000000, -1000000, -1000000, 1000000, true, false);
  EXPECT_EQ(SelectedFlags(cloud), (std::vector<bool>{false, false}));
}

TEST(ProjectPoint, AgreesWithGluProject) {
  TViewRecord v{};
  v.Viewport = {10, 20, 640, 480};
  const double mv[16] = {0.8, -0.36, 0.48, 0, 0.6, 0.48, -0.64, 0, 0, 0.8, 0.6, 0, 1.5, -2, -30, 1};
  const double pr[16] = {1.81, 0, 0, 0, 0, 2.414, 0, 0, 0, 0, -1.002, -1, 0, 0, -0.2, 0};
  for (int k = 0; k < 16; ++k) {
    v.ModelView[static_cast<std::size_t>(k)] = mv[k];
    v.Projection[static_cast<std::size_t>(k)] = pr[k];
  }
  // Each point goes through ProjectPoint and gluProject with the same matrices and viewport. The
  // three window coordinates must agree to double precision.
  for (const TVec3& p : {TVec3{0, 0, 0}, TVec3{3.25L, -1.5L, 2}, TVec3{-7, 4, 0.125L}}) {
    long double x, y, z;
    ASSERT_TRUE(TPHolder::ProjectPoint(v, p, x, y, z));
    double gx, gy, gz;
    ASSERT_EQ(gluProject(static_cast<double>(p[0]), static_cast<double>(p[1]),
                         static_cast<double>(p[2]), v.ModelView.data(), v.Projection.data(),
                         v.Viewport.data(), &gx, &gy, &gz),
              GL_TRUE);
    EXPECT_DOUBLE_EQ(static_cast<double>(x), gx);
    EXPECT_DOUBLE_EQ(static_cast<double>(y), gy);
    EXPECT_DOUBLE_EQ(static_cast<double>(z), gz);
  }
  long double x, y, z;
  // With a zero view record every projected w is 0, and ProjectPoint reports false.
  EXPECT_FALSE(TPHolder::ProjectPoint(TViewRecord{}, {1, 2, 3}, x, y, z));
}

TEST(ProjectAll, HiddenPointsGetMinusOne) {
  TPHolder cloud("c");
  Fill(cloud, {Pt(4, 5), Pt(6, 7, 0, false)});
  cloud.ViewRecord = FlatView();
  // ProjectAll stores a window position for each visible point. Hidden points get (-1, -1) instead
  // of a projection.
  cloud.ProjectAll();
  EXPECT_EQ(cloud.Points[0].Win.x, 4);
  EXPECT_EQ(cloud.Points[0].Win.y, 5);
  EXPECT_EQ(cloud.Points[1].Win.x, -1);
  EXPECT_EQ(cloud.Points[1].Win.y, -1);
}

struct RectCase {
  const char* what;
  bool value, invert;
  std::vector<bool> want;
};

// Points: 0 on the left edge, 1 on the top-right corner, 2 inside and
// selected, 3 outside, 4 hidden inside, 5 just outside the bottom edge.
TEST(SelectInRect, ChangesTheVisiblePointsInsideTheRectangleBoundsIncluded) {
  const RectCase cases[] = {
      {"add", true, false, {true, true, true, false, false, false}},
      {"remove", false, false, {false, false, false, false, false, false}},
      {"invert", false, true, {true, true, false, false, false, false}},
  };
  for (const RectCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    TPHolder cloud("c");
    Fill(cloud, {Pt(10, 25), Pt(50, 40), Pt(30, 30, 0, true, true), Pt(60, 30),
                 Pt(30, 30, 0, false), Pt(30, 19.5L)});
    cloud.ViewRecord = FlatView();
    // "add" selects points 0 and 1 and keeps point 2; "remove" clears point 2 too. "invert" flips
    // the points inside: 0 and 1 go on and 2 goes off. Hidden point 4 stays unselected and hidden
    // in every case.
    cloud.SelectInRect(40, 10, 20, 50, tc.value, tc.invert);
    EXPECT_EQ(SelectedFlags(cloud), tc.want);
    EXPECT_FALSE(cloud.Points[4].Visible);
  }
}

TEST(InRect, BoundsAreIncluded) {
  TPHolder cloud("c");
  Fill(cloud, {Pt(10, 20)});
  cloud.ViewRecord = FlatView();
  cloud.ProjectAll();
  // The first rectangle shrinks to the point itself and still contains it. The other two stop one
  // pixel short, in y and then in x.
  EXPECT_TRUE(cloud.InRect(0, 20, 10, 20, 10));
  EXPECT_FALSE(cloud.InRect(0, 19, 10, 0, 10));
  EXPECT_FALSE(cloud.InRect(0, 30, 11, 0, 20));
}

TEST(ToggleNearest, InvertsOnlyThePickedPoint) {
  TPHolder cloud("c");
  Fill(cloud, {Pt(0, 0), Pt(2, 0)});
  cloud.ViewRecord = FlatView();
  // From (2, 1), point 1 at (2, 0) is 1 away and point 0 is sqrt(5) away, so only point 1 flips. A
  // second call flips it back.
  cloud.ToggleNearest(2, 1);
  EXPECT_EQ(SelectedFlags(cloud), (std::vector<bool>{false, true}));
  cloud.ToggleNearest(2, 1);
  EXPECT_EQ(SelectedFlags(cloud), (std::vector<bool>{false, false}));
  // Nothing lies within the radius of (200, 200), so no flag changes.
  cloud.ToggleNearest(200, 200);
  EXPECT_EQ(SelectedFlags(cloud), (std::vector<bool>{false, false}));
}

TEST(TargetNearest, MovesOnlyTheTarget) {
  TPHolder cloud("c");
  Fill(cloud, {Pt(5, 5), Pt(1, 2, -3)});
  cloud.ViewRecord = FlatView();
  const TCameraRec before = cloud.Camera;
  int32_t i = -1;
  // Even when nothing is found, the index is set to 0, as in the pick cases above.
  EXPECT_FALSE(cloud.TargetNearest(100, 100, i));
  EXPECT_EQ(i, 0);
  EXPECT_EQ(cloud.Camera.Target, before.Target);

  // Point 1 lands at window (1, 2), one pixel from the mouse. The target takes its full display
  // coordinates, z = -3 included.
  EXPECT_TRUE(cloud.TargetNearest(1, 1, i));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(cloud.Camera.Target, (TVec3{1, 2, -3}));
  EXPECT_EQ(cloud.Camera.Eye, before.Eye);
  EXPECT_EQ(cloud.Camera.Up, before.Up);
}

// Points: 0 visible selected, 1 visible unselected, 2 hidden.
struct WholeCase {
  const char* what;
  void (*op)(TPHolder&);
  std::vector<bool> selected, visible;
};

TEST(WholeCloud, SelectionAndVisibilityOperations) {
  // Hiding selected points also deselects them, so showing them again brings them back unselected.
  // Hidden point 2 is never selected by select-all or invert.
  const WholeCase cases[] = {
      {"select all", [](TPHolder& c) { c.SelectAll(); }, {true, true, false}, {true, true, false}},
      {"invert", [](TPHolder& c) { c.InvertSelection(); }, {false, true, false},
       {true, true, false}},
      {"clear", [](TPHolder& c) { c.ClearSelection(); }, {false, false, false},
       {true, true, false}},
      {"hide selected", [](TPHolder& c) { c.Hide(0); }, {false, false, false},
       {false, true, false}},
      {"hide unselected", [](TPHolder& c) { c.Hide(1); }, {true, false, false},
       {true, false, false}},
      {"show all keeps the selection", [](TPHolder& c) { c.ShowAll(); }, {true, false, false},
       {true, true, true}},
      {"hide selected, then show: back unselected",
       [](TPHolder& c) {
         c.Hide(0);
         c.ShowAll();
       },
       {false, false, false}, {true, true, true}},
  };
  for (const WholeCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    TPHolder cloud("c");
    Fill(cloud, {Pt(0, 0, 0, true, true), Pt(1, 0), Pt(2, 0, 0, false)});
    tc.op(cloud);
    EXPECT_EQ(SelectedFlags(cloud), tc.selected);
    std::vector<bool> visible;
    for (const TPointRec& p : cloud.Points) visible.push_back(p.Visible);
    EXPECT_EQ(visible, tc.visible);
  }
}

TEST(WholeCloud, HideWithNothingSelectedChangesNothing) {
  TPHolder cloud("c");
  Fill(cloud, {Pt(0, 0), Pt(1, 0)});
  // Hide(0) acts on selected points, and with none selected every point stays visible.
  cloud.Hide(0);
  EXPECT_TRUE(cloud.Points[0].Visible);
  EXPECT_TRUE(cloud.Points[1].Visible);
}

}  // namespace

namespace {

std::vector<bool> LineFlags(const TPHolder& cloud) {
  std::vector<bool> flags;
  for (const TLineRec& line : cloud.Lines->Lines) flags.push_back(line.Selected);
  return flags;
}

// The whole-cloud selection operations act on every line of the cloud, a
// hidden one (from a line file) too; hiding and showing points leave them.
TEST(WholeCloud, SelectionOperationsReachTheLines) {
  const struct {
    const char* what;
    void (*op)(TPHolder&);
    std::vector<bool> lines;
  } cases[] = {
      {"select all", [](TPHolder& c) { c.SelectAll(); }, {true, true, true}},
      {"invert", [](TPHolder& c) { c.InvertSelection(); }, {false, true, true}},
      {"clear", [](TPHolder& c) { c.ClearSelection(); }, {false, false, false}},
      {"hide selected points", [](TPHolder& c) { c.Hide(0); }, {true, false, false}},
      {"show all points", [](TPHolder& c) { c.ShowAll(); }, {true, false, false}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    TPHolder cloud("c");
    Fill(cloud, {Pt(0, 0, 0, true, true), Pt(1, 0)});
    const TVec3 white{1, 1, 1};
    // The three lines differ only in the z of their end point, 0, 1 and 2.
    for (int k = 0; k < 3; ++k) cloud.Lines->AddLine({0, 0, 0}, {1, 1, 1.0L * k}, white);
    cloud.Lines->Lines[0].Selected = true;
    cloud.Lines->Lines[2].Visible = false;
    tc.op(cloud);
    EXPECT_EQ(LineFlags(cloud), tc.lines);
  }
}

}  // namespace
