// The view window under a real OpenGL context (run under Xvfb): projection
// and saved matrices, the pixels of the drawing, and every mouse, wheel and
// key rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <string>
#include <vector>

#include "../../tests/LongDoubleNear.h"
#include "LangPack.h"
#include "OrvanaGuiFixture.h"
#include "OrvanaStartup.h"
#include "UiSupport.h"
#include "UnitRepGrid.h"
#include "UnitRepository.h"
#include "UnitSelect.h"
#include "UnitWorkMode.h"
#include "msg.h"
#include "uOGLwin.h"

namespace {

// Builds the point through DisplayPoint and then overrides its visibility, so a test can put
// hidden points straight into the cloud.
TPointRec Pt(long double x, long double y, long double z, bool visible = true) {
  TPointRec p = DisplayPoint(x, y, z);
  p.Visible = visible;
  return p;
}

// The view window shown with a small cloud in front of a fitted camera.
class ViewWindow : public ::testing::Test {
 protected:
  // The active cloud of the shared repository; SetUp refills it before every test and TearDown
  // empties it again.
  TPHolder* cloud = nullptr;

  void SetUp() override {
    // The windows are made once for the whole test program and kept, so any setting a test changes
    // on OGLwin, such as RectColor, carries into later tests unless that test sets it back.
    KeepOneSetOfWindows();
    // Point mode and selection item 0 give the click and rectangle rules their plain "new
    // selection" behaviour before every test.
    workmode->SetMode(wmPoints);
    fSelect->RadioGroup1->SetItemIndex(0);
    cloud = repository->ActiveSlot;
    cloud->Clear();
    // Default view settings undo any point sizes or pick radius that an earlier test changed on
    // this shared cloud.
    cloud->ApplySettings(TViewSettings{});
    // A cross of points in the plane x = 0 around (0, 0, 0); the fitted
    // camera looks at it along the x axis.
    cloud->Points = {Pt(0, -1, 0), Pt(0, 1, 0), Pt(0, 0, -1), Pt(0, 0, 1), Pt(0, 0.3L, 0.2L)};
    // FitView aims the camera so the cross fills the view; the paint at the end of SetUp then
    // stores the view record that Win() projects with.
    cloud->FitView();
    OGLwin->show();
    OGLwin->activateWindow();
    Paint();
  }

  void TearDown() override { cloud->Clear(); }

  // Runs a paint; the cloud's view record is that of this frame.
  QImage Paint() { return OGLwin->grabFramebuffer(); }

  int32_t H() const { return OGLwin->ClientHeight(); }

  // Window position of point i in the last frame.
  TWinPos Win(int32_t i) {
    // ProjectAll recomputes every point's window position from the view record the last paint
    // saved, so Win() gives the right position only after a Paint() with the current points and
    // camera.
    cloud->ProjectAll();
    return cloud->Points[static_cast<std::size_t>(i)].Win;
  }

  void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons held,
             Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // The position is given both in widget and in global coordinates; held is the button state
    // after the event, which is why Release passes NoButton.
    QMouseEvent e(type, QPointF(x, y), OGLwin->mapToGlobal(QPointF(x, y)), button, held, keys);
    QApplication::sendEvent(OGLwin, &e);
  }
  void Press(int x, int y, Qt::MouseButton b, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Mouse(QEvent::MouseButtonPress, x, y, b, b, keys);
  }
  void Release(int x, int y, Qt::MouseButton b, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Mouse(QEvent::MouseButtonRelease, x, y, b, Qt::NoButton, keys);
  }
  void Click(int x, int y) {
    Press(x, y, Qt::LeftButton);
    Release(x, y, Qt::LeftButton);
  }
  void Drag(int x0, int y0, int x1, int y1) {
    Press(x0, y0, Qt::LeftButton);
    // One move between press and release is enough for the window to take the far corner of the
    // rectangle.
    Mouse(QEvent::MouseMove, x1, y1, Qt::NoButton, Qt::LeftButton);
    Release(x1, y1, Qt::LeftButton);
  }
  void Wheel(int delta, Qt::KeyboardModifiers keys) {
    // Every wheel event lands at (10, 10) with only a vertical angle delta; the modifiers are the
    // only other thing that varies.
    QWheelEvent e(QPointF(10, 10), OGLwin->mapToGlobal(QPointF(10, 10)), QPoint(),
                  QPoint(0, delta), Qt::NoButton, keys, Qt::NoScrollPhase, false);
    QApplication::sendEvent(OGLwin, &e);
  }
  void Key(int key, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // Only key releases are sent, so these tests hold the window to acting on KeyRelease.
    QKeyEvent e(QEvent::KeyRelease, key, keys);
    QApplication::sendEvent(OGLwin, &e);
  }

  std::vector<bool> Selected() const {
    std::vector<bool> s;
    for (const TPointRec& p : cloud->Points) s.push_back(p.Selected);
    return s;
  }
  // The eye-to-target distance, which the wheel test uses to measure one zoom step.
  long double EyeDistance() const { return Distance3D(cloud->Camera.Eye, cloud->Camera.Target); }
};

TEST_F(ViewWindow, FittedTargetProjectsToTheViewportCentre) {
  const TViewRecord& v = cloud->ViewRecord;
  EXPECT_EQ(v.Viewport[0], 0);
  EXPECT_EQ(v.Viewport[1], 0);
  EXPECT_EQ(v.Viewport[2], OGLwin->width());
  EXPECT_EQ(v.Viewport[3], OGLwin->height());
  long double x, y, z;
  // ProjectPoint uses only the saved record, so the test checks that the matrices stored by the
  // paint centre the camera target.
  ASSERT_TRUE(TPHolder::ProjectPoint(v, cloud->Camera.Target, x, y, z));
  EXPECT_NEAR_L(x, v.Viewport[2] / 2.0L, 1e-6L);
  EXPECT_NEAR_L(y, v.Viewport[3] / 2.0L, 1e-6L);
  // Near 0: the perspective clips nothing in depth.
  EXPECT_EQ(v.Projection[14], 0.0);
  EXPECT_EQ(v.Projection[11], -1.0);
}

TEST_F(ViewWindow, DrawsTheRedTargetAndNoHiddenPoint) {
  cloud->PointSize = 5;
  cloud->Points = {Pt(0, 0, 0), Pt(0, 0.4L, 0)};
  QImage frame = Paint();
  const int cx = OGLwin->width() / 2, cy = OGLwin->height() / 2;
  // The target marker is drawn after the point at the same spot, so the centre pixel is the
  // marker's red and not the point's white.
  EXPECT_EQ(frame.pixelColor(cx, cy), QColor(255, 0, 0));  // the target over the point
  const TWinPos w = Win(1);
  // Window y counts up from the bottom while QImage rows count down from the top, so the row is H
  // − 1 − y; for example y = 0 is the last image row.
  const int px = static_cast<int>(w.x), py = H() - 1 - static_cast<int>(w.y);
  EXPECT_EQ(frame.pixelColor(px, py), QColor(255, 255, 255));

  cloud->Points[1].Visible = false;
  frame = Paint();
  // A hidden point leaves the black background, while the target marker is still drawn.
  EXPECT_EQ(frame.pixelColor(px, py), QColor(0, 0, 0));
  EXPECT_EQ(frame.pixelColor(cx, cy), QColor(255, 0, 0));
}

// Within each pass the later point covers the earlier one; selected points
// come after all unselected ones.
TEST_F(ViewWindow, DrawingOrderDecidesWhatCovers) {
  struct {
    const char* what;
    bool sel0, sel1, sel2;
    QColor want;
  } cases[] = {
      {"unselected: the last one", false, false, false, QColor(0, 0, 255)},
      {"selected: the last one", true, true, true, QColor(0, 0, 255)},
      {"two selected over an unselected", true, true, false, QColor(0, 255, 0)},
      {"a selected one over later unselected ones", true, false, false, QColor(255, 0, 0)},
  };
  // Equal sizes for both passes make the three spots cover exactly the same pixels.
  cloud->PointSize = 5;
  cloud->SelPointSize = 5;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    // Three points at one place, coloured red, green and blue in index order, so the colour seen
    // names the point drawn last.
    cloud->Points = {Pt(0, 0.4L, 0), Pt(0, 0.4L, 0), Pt(0, 0.4L, 0)};
    SetVec(cloud->Points[0].Color, 1, 0, 0);
    SetVec(cloud->Points[1].Color, 0, 1, 0);
    SetVec(cloud->Points[2].Color, 0, 0, 1);
    cloud->Points[0].Selected = tc.sel0;
    cloud->Points[1].Selected = tc.sel1;
    cloud->Points[2].Selected = tc.sel2;
    // The first paint stores the view record Win() needs; the second paint gives the frame that is
    // inspected.
    Paint();
    const TWinPos w = Win(0);
    EXPECT_EQ(Paint().pixelColor(static_cast<int>(w.x), H() - 1 - static_cast<int>(w.y)),
              tc.want);
  }
}

TEST_F(ViewWindow, RubberBandFramesTheDraggedRectangle) {
  OGLwin->RectColor = 0x00FF00;  // green, red in the low byte
  Press(100, 80, Qt::LeftButton);
  Mouse(QEvent::MouseMove, 300, 200, Qt::NoButton, Qt::LeftButton);
  QImage frame = Paint();
  // Two opposite corners, the lower left corner and a point halfway along the top edge all lie on
  // the outline.
  for (QPoint corner : {QPoint(100, 80), QPoint(300, 200), QPoint(100, 200), QPoint(200, 80)})
    EXPECT_EQ(frame.pixelColor(corner), QColor(0, 255, 0)) << corner.x() << "," << corner.y();
  // The inside of the rectangle stays black: only its outline is drawn.
  EXPECT_EQ(frame.pixelColor(200, 150), QColor(0, 0, 0));
  Release(300, 200, Qt::LeftButton);
  frame = Paint();
  // After the release the outline is gone from the next frame.
  EXPECT_EQ(frame.pixelColor(100, 80), QColor(0, 0, 0));
  // Puts back the colour the shared window keeps for the tests that follow.
  OGLwin->RectColor = 0x800080;
}

// "No colour" draws no outline at all, and the rectangle still selects.
TEST_F(ViewWindow, RubberBandInNoColourDrawsNothingButSelects) {
  OGLwin->RectColor = ColorNone;
  const QImage before = Paint();
  const TWinPos a = Win(1), b = Win(4);
  // The rectangle is the box around points 1 and 4 widened by 2 pixels on each side; window y
  // turns into a mouse row as H − y.
  const int left = static_cast<int>(std::min(a.x, b.x)) - 2;
  const int right = static_cast<int>(std::max(a.x, b.x)) + 2;
  const int top = H() - static_cast<int>(std::max(a.y, b.y)) - 2;
  const int bottom = H() - static_cast<int>(std::min(a.y, b.y)) + 2;
  Press(left, top, Qt::LeftButton);
  Mouse(QEvent::MouseMove, right, bottom, Qt::NoButton, Qt::LeftButton);
  // Comparing whole frames shows that nothing at all was added, whatever its colour.
  EXPECT_EQ(Paint(), before);  // no outline, in white or any colour
  Release(right, bottom, Qt::LeftButton);
  // Only points 1 and 4 lie in the box, as with a visible outline.
  EXPECT_EQ(Selected(), (std::vector<bool>{false, true, false, false, true}));
  OGLwin->RectColor = 0x800080;
}

TEST_F(ViewWindow, PointsBeyondHundredMetresAreDrawn) {
  cloud->PointSize = 5;
  cloud->Points = {Pt(0, -100, 0), Pt(0, 100, 0)};
  cloud->FitView();  // the eye stands 200 m from the centre
  Paint();
  // The assertion makes sure the point really lies more than 200 from the eye before its pixel is
  // checked for white.
  ASSERT_GT(Distance3D(cloud->Camera.Eye, cloud->Points[0].Display), 200);
  const TWinPos w = Win(0);
  EXPECT_EQ(Paint().pixelColor(static_cast<int>(w.x), H() - 1 - static_cast<int>(w.y)),
            QColor(255, 255, 255));
}

TEST_F(ViewWindow, EmptyCloudDrawsNothingButSavesTheView) {
  cloud->Clear();
  // The record is wiped first, so the viewport check shows that the paint of an empty cloud wrote
  // it again.
  cloud->ViewRecord = TViewRecord{};
  const QImage frame = Paint();
  EXPECT_EQ(frame.pixelColor(OGLwin->width() / 2, OGLwin->height() / 2), QColor(0, 0, 0));
  EXPECT_EQ(cloud->ViewRecord.Viewport[2], OGLwin->width());
}

TEST_F(ViewWindow, SelectedPointsAreDrawnLarger) {
  cloud->Points = {Pt(0, 0.4L, 0)};
  cloud->PointSize = 1;
  cloud->SelPointSize = 7;
  Paint();
  const TWinPos w = Win(0);
  // Two pixels right of the centre lies outside a point of size 1 but inside one of size 7.
  const int px = static_cast<int>(w.x) + 2, py = H() - 1 - static_cast<int>(w.y);
  EXPECT_EQ(Paint().pixelColor(px, py), QColor(0, 0, 0));
  cloud->Points[0].Selected = true;
  EXPECT_EQ(Paint().pixelColor(px, py), QColor(255, 255, 255));
}

TEST_F(ViewWindow, ClickPicksTheNearestPointStrictlyWithinTheRadius) {
  const TWinPos w = Win(4);
  // The click goes 3 pixels right of point 4; d is that distance as the window measures it, with
  // the mouse row turned back into window y by H − y.
  const int x = static_cast<int>(std::lround(w.x)) + 3;
  const int y = H() - static_cast<int>(std::lround(w.y));
  const long double d = WindowDistance(w, {static_cast<long double>(x),
                                           static_cast<long double>(H() - y)});
  // With the radius equal to the distance nothing is picked, since a pick needs a distance
  // strictly below the radius.
  cloud->PickRadius = d;  // exactly at the radius: not picked
  Click(x, y);
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false, false, false}));
  cloud->PickRadius = d + 0.01L;
  Click(x, y);
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false, false, true}));
  // Clicking the same point again with the same radius removes it from the selection.
  Click(x, y);  // a second click toggles it off
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false, false, false}));
}

TEST_F(ViewWindow, EveryReleaseRefillsTheRepositoryGrid) {
  const TWinPos w = Win(4);
  cloud->PickRadius = 5;
  Click(static_cast<int>(std::lround(w.x)), H() - static_cast<int>(std::lround(w.y)));
  // Cell (3, 1) of the repository grid shows how many points of cloud 0 are selected.
  EXPECT_EQ(fRepository->StringGrid1->Cell(3, 1), QStringLiteral("1"));
  repository->SelectAll();  // changed behind the panel's back
  // Even a right-button release, which selects nothing, refills the grid, so it now shows the 5
  // that SelectAll set.
  Release(10, 10, Qt::RightButton);
  EXPECT_EQ(fRepository->StringGrid1->Cell(3, 1), QStringLiteral("5"));
}

TEST_F(ViewWindow, ClickOnAHiddenPointPicksNothing) {
  cloud->Points[4].Visible = false;
  const TWinPos w = Win(4);
  // A hidden point is not a pick candidate even right under the mouse.
  Click(static_cast<int>(w.x), H() - static_cast<int>(w.y));
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false, false, false}));
}

struct RectCase {
  const char* what;
  int item;
  std::vector<bool> before, after;
};

// The rectangle covers points 1 and 4 (upper right of the cross as seen).
TEST_F(ViewWindow, RectangleModes) {
  const RectCase cases[] = {
      {"new", 0, {true, false, true, false, false}, {false, true, false, false, true}},
      {"add", 1, {true, false, true, false, false}, {true, true, true, false, true}},
      {"delete", 2, {true, true, false, false, true}, {true, false, false, false, false}},
      {"invert", 3, {false, true, false, false, false}, {false, false, false, false, true}},
  };
  // The same box as in the no-colour test, around points 1 and 4.
  const TWinPos a = Win(1), b = Win(4);
  const int left = static_cast<int>(std::min(a.x, b.x)) - 2;
  const int right = static_cast<int>(std::max(a.x, b.x)) + 2;
  const int top = H() - static_cast<int>(std::max(a.y, b.y)) - 2;
  const int bottom = H() - static_cast<int>(std::min(a.y, b.y)) + 2;
  for (const RectCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    fSelect->RadioGroup1->SetItemIndex(tc.item);
    // Each case sets its own starting selection, so the cases do not depend on one another.
    for (std::size_t i = 0; i < tc.before.size(); ++i) cloud->Points[i].Selected = tc.before[i];
    // Dragging from bottom right to top left shows that the two corners may be given in either
    // order.
    Drag(right, bottom, left, top);  // any corner to its opposite
    EXPECT_EQ(Selected(), tc.after);
  }
}

TEST_F(ViewWindow, RectangleInOtherWorkModesOnlyClearsForNew) {
  const int w = OGLwin->width(), h = OGLwin->height();
  for (uint8_t mode : {wmSinglePoint, wmLineTwoClicks, wmPolyline}) {
    SCOPED_TRACE(static_cast<int>(mode));
    workmode->SetMode(mode);
    fSelect->RadioGroup1->SetItemIndex(1);
    cloud->Points[0].Selected = true;
    // The drag covers the whole window; in these modes Add (item 1) leaves point 0 selected and
    // selects nothing more.
    Drag(0, 0, w - 1, h - 1);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false, false, false, false}));
    fSelect->RadioGroup1->SetItemIndex(0);
    // New (item 0) still clears the selection in these modes, though it selects nothing.
    Drag(0, 0, w - 1, h - 1);
    EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false, false, false}));
  }
}

TEST_F(ViewWindow, WheelZoomsOneStepPerMessage) {
  struct {
    int delta;
    Qt::KeyboardModifiers keys;
    long double change;
  } cases[] = {
      {120, Qt::NoModifier, -10}, {-120, Qt::NoModifier, 10}, {-480, Qt::NoModifier, 10},
      {-120, Qt::ShiftModifier, 1}, {-120, Qt::ControlModifier, 10},
      {-120, Qt::ShiftModifier | Qt::ControlModifier, 10},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.delta);
    // Each case starts 50 from the target, so a step of 10 ends at 40 or 60: a positive delta
    // moves closer, −480 still moves one step, Shift alone makes the step 1, and Control with or
    // without Shift keeps it at 10.
    SetVec(cloud->Camera.Eye, 50, 0, 0);
    SetVec(cloud->Camera.Target, 0, 0, 0);
    Wheel(tc.delta, tc.keys);
    EXPECT_NEAR_L(EyeDistance(), 50 + tc.change, 1e-12L);
  }
}

TEST_F(ViewWindow, RightDragMovesTheCameraOnlyForExactModifierSets) {
  struct {
    const char* what;
    Qt::MouseButtons held;
    Qt::KeyboardModifiers keys;
    bool eyeMoves, targetMoves;
  } cases[] = {
      {"right", Qt::RightButton, Qt::NoModifier, true, false},
      {"right + Shift", Qt::RightButton, Qt::ShiftModifier, true, false},
      {"right + Ctrl", Qt::RightButton, Qt::ControlModifier, false, true},
      {"right + Ctrl + Shift", Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier, false,
       true},
      {"right + Alt", Qt::RightButton, Qt::AltModifier, false, false},
      {"right + left", Qt::RightButton | Qt::LeftButton, Qt::NoModifier, false, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    SetVec(cloud->Camera.Eye, 10, 0, 0);
    SetVec(cloud->Camera.Target, 0, 0, 0);
    Press(100, 100, Qt::RightButton);
    Mouse(QEvent::MouseMove, 104, 100, Qt::NoButton, tc.held, tc.keys);
    // The anchor follows the mouse on every move, even for the combinations that move nothing.
    EXPECT_EQ(OGLwin->RightAnchor.X, 104);
    // Without Control the eye circles while the target stays; with Control the target moves
    // instead; Alt, or a second button held, moves neither.
    EXPECT_EQ(cloud->Camera.Eye != (TVec3{10, 0, 0}), tc.eyeMoves);
    EXPECT_EQ(cloud->Camera.Target != (TVec3{0, 0, 0}), tc.targetMoves);
    Release(104, 100, Qt::RightButton);
  }
  // The step sizes: 4 pixels at the large and at the small angle step.
  SetVec(cloud->Camera.Eye, 10, 0, 0);
  Press(100, 100, Qt::RightButton);
  Mouse(QEvent::MouseMove, 104, 100, Qt::NoButton, Qt::RightButton);
  // A 4-pixel move turns the eye about the target by 0.1 rad, that is 0.025 per pixel, so from
  // (10, 0, 0) its y becomes −10·sin 0.1.
  EXPECT_NEAR_L(cloud->Camera.Eye[1], -10 * std::sin(0.1L), 1e-12L);
  SetVec(cloud->Camera.Eye, 10, 0, 0);
  // The anchor is now at 104, so the move to 108 is again 4 pixels; with Shift it turns only 0.02
  // rad, 0.005 per pixel.
  Mouse(QEvent::MouseMove, 108, 100, Qt::NoButton, Qt::RightButton, Qt::ShiftModifier);
  EXPECT_NEAR_L(cloud->Camera.Eye[1], -10 * std::sin(0.02L), 1e-12L);
  Release(108, 100, Qt::RightButton);
}

TEST_F(ViewWindow, MiddleClickChoosesTheRotationTarget) {
  const TWinPos w = Win(4);
  Press(static_cast<int>(w.x), H() - static_cast<int>(w.y), Qt::MiddleButton);
  // The target takes the picked point's display coordinates exactly.
  EXPECT_EQ(cloud->Camera.Target, cloud->Points[4].Display);
  EXPECT_EQ(msglog->Cell(0), "Point 4 Selected as target.");

  const TVec3 before = cloud->Camera.Target;
  // No point lies near this corner, so the target keeps its value and a failure line is logged.
  Press(2, 2, Qt::MiddleButton);
  EXPECT_EQ(cloud->Camera.Target, before);
  EXPECT_EQ(msglog->Cell(0), "Target point did not selected.");
}

TEST_F(ViewWindow, Keys) {
  struct {
    int key;
    int item;
  } modes[] = {{Qt::Key_P, 1}, {Qt::Key_O, 2}, {Qt::Key_I, 3}, {Qt::Key_N, 0}};
  for (const auto& tc : modes) {
    Key(tc.key, Qt::ShiftModifier);
    EXPECT_EQ(fSelect->RadioGroup1->ItemIndex(), tc.item);
  }
  cloud->Points[1].Selected = true;
  cloud->Points[3].Selected = true;
  // S logs the count of selected points with or without Shift; the "-" line logged between proves
  // that the second message is written anew.
  Key(Qt::Key_S);
  EXPECT_EQ(msglog->Cell(0), "Selected points = 2");
  msglog->Add("-");
  Key(Qt::Key_S, Qt::ShiftModifier);
  EXPECT_EQ(msglog->Cell(0), "Selected points = 2");
  // Escape clears the selection of every point.
  Key(Qt::Key_Escape);
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false, false, false}));
}

}  // namespace
