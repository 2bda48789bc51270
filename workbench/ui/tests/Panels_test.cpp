// The views, selection, visibility and colours panels: every button reaches
// its operation on the active cloud. Run under Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "LangPack.h"
#include "OrvanaGuiFixture.h"
#include "OrvanaM.h"
#include "OrvanaStartup.h"
#include "UiSupport.h"
#include "UnitColors.h"
#include "UnitRepository.h"
#include "UnitSelect.h"
#include "UnitView.h"
#include "UnitVisibility.h"
#include "UnitWorkMode.h"
#include "uOGLwin.h"

namespace {

TPointRec Pt(long double x, long double y, long double z, bool selected, bool visible = true) {
  TPointRec p = InputPoint(x, y, z, 0.5L);
  p.Selected = selected;
  p.Visible = visible;
  return p;
}

// Press finds a tool button by object name anywhere under the window. ASSERT_NE in a void helper
// returns only from the helper, so a missing button is reported as a fatal failure but the calling
// test keeps running.
void Press(QWidget* window, const char* button) {
  auto* b = window->findChild<QToolButton*>(QString::fromLatin1(button));
  ASSERT_NE(b, nullptr) << button;
  b->click();
}

// Each test starts in point mode with the active cloud reset to three points: 0 selected, 1
// unselected, 2 hidden. TearDown stops Timer1 so an animation started by one test cannot recolour
// points in the next.
class Panels : public ::testing::Test {
 protected:
  TPHolder* cloud = nullptr;
  void SetUp() override {
    KeepOneSetOfWindows();
    workmode->SetMode(wmPoints);
    cloud = repository->ActiveSlot;
    cloud->Clear();
    // The camera and view settings go back to their defaults so that camera moves made by an
    // earlier test do not carry over.
    cloud->ApplySettings(TViewSettings{});
    // 0 selected, 1 unselected, 2 hidden.
    cloud->Points = {Pt(0, 0, 0, true), Pt(10, 0, 0, false), Pt(0, 10, 5, false, false)};
  }
  void TearDown() override {
    // Timer1 is the timer that SpeedButton21 of the colours panel starts. Stopping it here is
    // needed when a test ends with it still running.
    Orvana_main->Timer1->stop();
    cloud->Clear();
  }
  // Selected and Visible copy the flags in point order, so one vector comparison checks all three
  // points at once.
  std::vector<bool> Selected() const {
    std::vector<bool> s;
    for (const TPointRec& p : cloud->Points) s.push_back(p.Selected);
    return s;
  }
  std::vector<bool> Visible() const {
    std::vector<bool> s;
    for (const TPointRec& p : cloud->Points) s.push_back(p.Visible);
    return s;
  }
};

// Each case pairs a button with the holder call it should match. A separate holder gets the same
// starting camera and runs that call, so the test needs no step sizes of its own.
TEST_F(Panels, ViewButtonsMoveTheCameraByTheirStep) {
  struct {
    const char* button;
    std::function<void(TPHolder&)> same;
  } cases[] = {
      {"SpeedButton2", [](TPHolder& c) { c.MoveTarget(0, -1, true); }},
      {"SpeedButton1", [](TPHolder& c) { c.MoveTarget(0, -1, false); }},
      {"SpeedButton3", [](TPHolder& c) { c.MoveTarget(0, 1, false); }},
      {"SpeedButton4", [](TPHolder& c) { c.MoveTarget(0, 1, true); }},
      {"SpeedButton6", [](TPHolder& c) { c.MoveTarget(1, 0, true); }},
      {"SpeedButton5", [](TPHolder& c) { c.MoveTarget(1, 0, false); }},
      {"SpeedButton7", [](TPHolder& c) { c.MoveTarget(-1, 0, false); }},
      {"SpeedButton8", [](TPHolder& c) { c.MoveTarget(-1, 0, true); }},
      {"SpeedButton10", [](TPHolder& c) { c.MoveEye(0, 1, true); }},
      {"SpeedButton9", [](TPHolder& c) { c.MoveEye(0, 1, false); }},
      {"SpeedButton11", [](TPHolder& c) { c.MoveEye(0, -1, false); }},
      {"SpeedButton12", [](TPHolder& c) { c.MoveEye(0, -1, true); }},
      {"SpeedButton14", [](TPHolder& c) { c.MoveEye(1, 0, true); }},
      {"SpeedButton13", [](TPHolder& c) { c.MoveEye(1, 0, false); }},
      {"SpeedButton15", [](TPHolder& c) { c.MoveEye(-1, 0, false); }},
      {"SpeedButton16", [](TPHolder& c) { c.MoveEye(-1, 0, true); }},
      {"SpeedButton18", [](TPHolder& c) { c.Zoom(-1, true); }},
      {"SpeedButton17", [](TPHolder& c) { c.Zoom(-1, false); }},
      {"SpeedButton19", [](TPHolder& c) { c.Zoom(1, false); }},
      {"SpeedButton20", [](TPHolder& c) { c.Zoom(1, true); }},
  };
  // This holder is used only for its camera, as the reference each button is compared with.
  TPHolder expected("expected");
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.button);
    // The camera is reset before every case; without it the moves would add up and each case would
    // depend on the ones before it.
    SetVec(cloud->Camera.Target, 1, 2, 3);
    SetVec(cloud->Camera.Eye, 31, -18, 13);
    expected.Camera = cloud->Camera;
    tc.same(expected);
    Press(fView, tc.button);
    EXPECT_EQ(cloud->Camera.Eye, expected.Camera.Eye);
    EXPECT_EQ(cloud->Camera.Target, expected.Camera.Target);
    // Equality alone would pass if both the button and the call did nothing. This check fails when
    // the camera is still at its starting eye and target.
    EXPECT_FALSE(cloud->Camera.Eye == (TVec3{31, -18, 13}) &&
                 cloud->Camera.Target == (TVec3{1, 2, 3}));
  }
}

// Every arrow button shows its direction: its picture differs from an empty
// button's, and buttons of opposite directions differ from each other.
TEST_F(Panels, ViewButtonsShowTheirArrows) {
  // The panel must be shown and its events processed before grab() renders the buttons as laid
  // out.
  ShowWindow(fView);
  PumpMessages();
  const auto picture = [](const char* name) {
    auto* b = fView->findChild<QToolButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    // Both sides of every comparison are converted to RGB32. A missing button gives a null image,
    // which then differs from the blank one.
    return b != nullptr ? b->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
  };
  // The blank button is a child of fView, so it is drawn with the same style and palette as the
  // real buttons.
  QToolButton blank(fView);  // the same button without an arrow
  blank.setAutoRaise(true);
  blank.setFixedSize(20, 20);
  const QImage empty = blank.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Buttons 1 to 20 are the twenty camera buttons of the first test; 21 is Initial.
  for (int i = 1; i <= 20; ++i) {
    const std::string name = "SpeedButton" + std::to_string(i);
    EXPECT_NE(picture(name.c_str()), empty) << name << " shows no arrow";
  }
  // up / down, left / right of the target; up / down of the distance
  EXPECT_NE(picture("SpeedButton1"), picture("SpeedButton3"));
  EXPECT_NE(picture("SpeedButton5"), picture("SpeedButton7"));
  // From the case table, button 1 moves the target by (0,-1) and button 5 by (1,0). This
  // comparison fails if both axes share one picture.
  EXPECT_NE(picture("SpeedButton1"), picture("SpeedButton5"));
  // Buttons 17 and 19 are Zoom(-1) and Zoom(1).
  EXPECT_NE(picture("SpeedButton17"), picture("SpeedButton19"));
  fView->hide();
}

TEST_F(Panels, InitialBringsBackTheFittedHomeView) {
  cloud->FitView();
  const TCameraRec home = cloud->HomeCamera;
  // The camera is moved and zoomed first, so a button that did nothing would fail the test.
  cloud->MoveEye(30, 20, true);
  cloud->Zoom(1, true);
  // The test passes only if SpeedButton21 fits the view again instead of copying HomeCamera, which
  // now holds the stale eye (9,9,9).
  SetVec(cloud->HomeCamera.Eye, 9, 9, 9);  // stale: Initial refits
  Press(fView, "SpeedButton21");
  EXPECT_EQ(cloud->Camera.Eye, home.Eye);
  EXPECT_EQ(cloud->Camera.Target, home.Target);
  EXPECT_EQ(cloud->Camera.Up, home.Up);
}

TEST_F(Panels, SelectionButtons) {
  // From {true,false,false}, invert flips only points 0 and 1, giving {false,true,false}; the
  // hidden point 2 stays unselected. Select all then adds point 0 but still skips point 2.
  Press(fSelect, "SpeedButton3");  // invert: visible points only
  EXPECT_EQ(Selected(), (std::vector<bool>{false, true, false}));
  Press(fSelect, "SpeedButton2");  // select all visible
  EXPECT_EQ(Selected(), (std::vector<bool>{true, true, false}));
  Press(fSelect, "SpeedButton1");
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false}));
  // The radio group is the rectangle mode, New after the language table.
  EXPECT_EQ(fSelect->RadioGroup1->Items().size(), 4);
}

TEST_F(Panels, VisibilityButtons) {
  // Point 0 is hidden and loses its selection. Point 1 stays as it was, and point 2 was already
  // hidden.
  Press(fVisibility, "SpeedButton1");  // hide the selected
  EXPECT_EQ(Visible(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false}));
  Press(fVisibility, "SpeedButton3");  // show again, unselected
  EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false}));
  // Selecting only point 1 leaves points 0 and 2 as the unselected ones that SpeedButton2 must
  // hide.
  cloud->Points[1].Selected = true;
  Press(fVisibility, "SpeedButton2");  // hide the unselected
  EXPECT_EQ(Visible(), (std::vector<bool>{false, true, false}));
}

TEST_F(Panels, ColourButtonsFollowTheWorkModeAndTheCurrentColour) {
  fColors->show();
  EXPECT_EQ(fColors->ComboBoxEx1->currentIndex(), 0);
  // Index 4 paints the selected point 0 cyan (0,1,1) and leaves the unselected point 1 grey. Index
  // 1 with SpeedButton2 paints the visible unselected point 1 red and skips the hidden point 2.
  fColors->ComboBoxEx1->setCurrentIndex(4);
  Press(fColors, "SpeedButton1");
  EXPECT_EQ(cloud->Points[0].Color, (TVec3{0, 1, 1}));
  EXPECT_EQ(cloud->Points[1].Color, (TVec3{0.5L, 0.5L, 0.5L}));
  fColors->ComboBoxEx1->setCurrentIndex(1);
  Press(fColors, "SpeedButton2");
  EXPECT_EQ(cloud->Points[1].Color, (TVec3{1, 0, 0}));
  EXPECT_EQ(cloud->Points[2].Color, (TVec3{0.5L, 0.5L, 0.5L}));  // hidden

  // The expected colours are the ones set in point mode. In these work modes both buttons must
  // therefore leave the colours as they were, even with index 2 chosen.
  for (uint8_t mode : {wmSinglePoint, wmLines, wmLineTwoClicks, wmPolyline}) {
    workmode->SetMode(mode);
    fColors->ComboBoxEx1->setCurrentIndex(2);
    Press(fColors, "SpeedButton1");
    Press(fColors, "SpeedButton2");
    EXPECT_EQ(cloud->Points[0].Color, (TVec3{0, 1, 1}));
    EXPECT_EQ(cloud->Points[1].Color, (TVec3{1, 0, 0}));
  }
  workmode->SetMode(wmPoints);
  // With no item chosen, ColorIndex reports 255, which paints white.
  fColors->ComboBoxEx1->setCurrentIndex(-1);  // no chosen item: white
  EXPECT_EQ(fColors->ColorIndex(), 255);
  Press(fColors, "SpeedButton1");
  EXPECT_EQ(cloud->Points[0].Color, (TVec3{1, 1, 1}));

  // Index 5 is chosen before hiding; the combo reads 0 again after show, so every show resets the
  // colour choice.
  fColors->ComboBoxEx1->setCurrentIndex(5);
  fColors->hide();
  fColors->show();
  EXPECT_EQ(fColors->ComboBoxEx1->currentIndex(), 0);
  fColors->hide();
}

TEST_F(Panels, RampsAndIntensityBands) {
  // The number ramp runs from green for the first point to red for the last (point 2).
  Press(fColors, "SpeedButton3");  // by number: green to red
  EXPECT_EQ(cloud->Points[0].Color, (TVec3{0, 1, 0}));
  EXPECT_EQ(cloud->Points[2].Color, (TVec3{1, 0, 0}));

  cloud->Points[0].Intensity = 7;
  cloud->Points[1].Intensity = 2;
  cloud->Points[2].Intensity = 12;
  // Intensities 2, 7 and 12 map to yellow, green and red, which is point order 1, 0, 2.
  Press(fColors, "SpeedButton4");  // by intensity: yellow, green, red
  EXPECT_EQ(cloud->Points[1].Color, (TVec3{1, 1, 0}));
  EXPECT_EQ(cloud->Points[0].Color, (TVec3{0, 1, 0}));
  EXPECT_EQ(cloud->Points[2].Color, (TVec3{1, 0, 0}));

  // A click on the frame of the colour group: bands 0, 1, 2 by number.
  fColors->show();
  QGroupBox* box = fColors->GroupBox1;
  // (2,2) lies on the group box's frame. Press and release are delivered with sendEvent, which is
  // synchronous, so the results can be checked at once.
  const QPointF frame(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, frame, box->mapToGlobal(frame), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, frame, box->mapToGlobal(frame), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(box, &press);
  QApplication::sendEvent(box, &release);
  // After the click the intensities are the point indices 0, 1 and 2. Point 0, green under the
  // intensity ramp before, is now yellow at band 0.
  EXPECT_EQ(cloud->Points[0].Intensity, 0);
  EXPECT_EQ(cloud->Points[2].Intensity, 2);
  EXPECT_EQ(cloud->Points[0].Color, (TVec3{1, 1, 0}));
  EXPECT_EQ(cloud->Points[2].Color, (TVec3{1, 0, 0}));
  fColors->hide();
}

TEST_F(Panels, ColorCircusTwiceLeavesEveryPointWhite) {
  QTimer* timer = Orvana_main->Timer1;
  // SpeedButton21 toggles Timer1: the first press starts it and the second stops it.
  Press(fColors, "SpeedButton21");
  EXPECT_TRUE(timer->isActive());
  // Let the timer tick a few times.
  QTimer wait;
  wait.setSingleShot(true);
  QEventLoop loop;
  QObject::connect(&wait, &QTimer::timeout, &loop, &QEventLoop::quit);
  // The nested event loop runs for 160 ms, delivering Timer1's ticks meanwhile. Point 0 must then
  // have left its starting grey.
  wait.start(160);
  loop.exec();
  EXPECT_NE(cloud->Points[0].Color, (TVec3{0.5L, 0.5L, 0.5L}));
  Press(fColors, "SpeedButton21");
  EXPECT_FALSE(timer->isActive());
  // Stopping leaves every point white, the hidden point 2 included.
  for (const TPointRec& p : cloud->Points) EXPECT_EQ(p.Color, (TVec3{1, 1, 1}));
}

}  // namespace
