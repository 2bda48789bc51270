// Lines in the running program (under Xvfb): entering them by clicks in the
// view window, how they are drawn, picked, selected, coloured and deleted,
// and the line-file commands of the main window.
#include <QComboBox>
#include <QImage>
#include <QToolButton>

#include <cmath>
#include <vector>

#include "OrvanaGuiFixture.h"
#include "UnitColors.h"
#include "UnitRepository.h"
#include "UnitSelect.h"
#include "UnitWorkMode.h"
#include "msg.h"
#include "uOGLwin.h"

namespace {

// Lines between the four points, entered with the mouse.
class LinesView : public OrvanaFourPoints {
 protected:
  int32_t H() const { return OGLwin->ClientHeight(); }

  // Mouse position (from the top left) of display coordinates in the last
  // frame.
  QPoint MouseAt(const TVec3& display) {
    long double x = 0, y = 0, z = 0;
    EXPECT_TRUE(TPHolder::ProjectPoint(cloud->ViewRecord, display, x, y, z));
    return {static_cast<int>(std::lround(x)), H() - static_cast<int>(std::lround(y))};
  }
  QPoint MouseAtPoint(int i) { return MouseAt(cloud->Points[static_cast<std::size_t>(i)].Display); }

  void ClickPoint(int i) { ClickAt(MouseAtPoint(i)); }
  void Drag(QPoint from, QPoint to) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }

  // The colour seen around a window position (lines are one pixel wide and
  // may fall on either neighbour): the first non-black pixel of a 3 x 3
  // square, black when there is none.
  static QColor Around(const QImage& frame, QPoint at) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QColor c = frame.pixelColor(at.x() + dx, at.y() + dy);
        if (c != QColor(0, 0, 0)) return c;
      }
    return QColor(0, 0, 0);
  }

  std::vector<std::pair<TVec3, TVec3>> Ends() const {
    std::vector<std::pair<TVec3, TVec3>> e;
    for (const TLineRec& l : cloud->Lines->Lines) e.emplace_back(l.InputA, l.InputB);
    return e;
  }
  TVec3 In(int i) const { return cloud->Points[static_cast<std::size_t>(i)].Input; }
};

TEST_F(LinesView, TwoClicksMakeALineInTheChosenColourAndItIsDrawn) {
  Click("ToolButton19");
  ASSERT_EQ(workmode->Mode, wmLineTwoClicks);
  fColors->ComboBoxEx1->setCurrentIndex(1);  // red at the first click ...
  ClickPoint(0);
  EXPECT_EQ(cloud->Lines->Count(), 0);
  fColors->ComboBoxEx1->setCurrentIndex(2);  // ... green when the line is made
  ClickPoint(1);
  ASSERT_EQ(Ends(), (std::vector<std::pair<TVec3, TVec3>>{{In(0), In(1)}}));
  EXPECT_EQ(cloud->Lines->Lines[0].Color, (TVec3{0, 1, 0}));

  // A quarter of the way along, away from the points and the red target.
  const QImage frame = Paint();
  EXPECT_EQ(Around(frame, MouseAt({0, -0.5L, 0})), QColor(0, 255, 0));
  EXPECT_EQ(Around(frame, MouseAt({0, -0.5L, 0.5L})), QColor(0, 0, 0));
}

TEST_F(LinesView, ClicksBesideEveryPointMakeNoLine) {
  Click("ToolButton19");
  ClickAt(QPoint(5, 5));
  ClickAt(QPoint(10, 5));
  EXPECT_EQ(cloud->Lines->Count(), 0);
  EXPECT_EQ(cloud->Lines->Buffer.State, TPLineBuff::Empty);
}

TEST_F(LinesView, PolylineModeJoinsEveryFurtherClick) {
  Click("ToolButton22");
  for (int i : {0, 2, 1, 3}) ClickPoint(i);
  EXPECT_EQ(Ends(), (std::vector<std::pair<TVec3, TVec3>>{
                        {In(0), In(2)}, {In(2), In(1)}, {In(1), In(3)}}));
}

TEST_F(LinesView, OnlyTheLineModeButtonsDropAHalfEnteredLine) {
  Click("ToolButton19");
  ClickPoint(0);
  for (const char* other : {"ToolButton16", "ToolButton17", "ToolButton18"}) {
    Click(other);
    EXPECT_EQ(cloud->Lines->Buffer.State, TPLineBuff::FirstHeld) << other;
  }
  Click("ToolButton22");
  EXPECT_EQ(cloud->Lines->Buffer.State, TPLineBuff::Empty);
  ClickPoint(1);
  Click("ToolButton19");
  EXPECT_EQ(cloud->Lines->Buffer.State, TPLineBuff::Empty);
  ClickPoint(2);
  ClickPoint(3);
  EXPECT_EQ(Ends(), (std::vector<std::pair<TVec3, TVec3>>{{In(2), In(3)}}));
}

TEST_F(LinesView, LineModePicksRectanglesColoursAndDeletes) {
  const TVec3 white{1, 1, 1};
  cloud->Lines->AddLine(In(0), In(1), white);  // horizontal through the target
  cloud->Lines->AddLine(In(2), In(3), white);  // vertical through the target
  cloud->Lines->AddLine(In(0), In(3), white);
  Click("ToolButton18");
  ASSERT_EQ(workmode->Mode, wmLines);

  // A click at point 2 toggles the vertical line, the only one ending there.
  ClickPoint(2);
  EXPECT_TRUE(cloud->Lines->Lines[1].Selected);
  EXPECT_FALSE(cloud->Lines->Lines[0].Selected);
  // Selected lines are drawn three pixels wide.
  const QPoint quarter = MouseAt({0, 0, -0.5L});
  const QImage wide = Paint();
  int lit = 0;
  for (int dx = -3; dx <= 3; ++dx)
    if (wide.pixelColor(quarter.x() + dx, quarter.y()) == QColor(255, 255, 255)) ++lit;
  EXPECT_EQ(lit, 3);

  // The colour buttons colour lines in this mode, and not the points.
  fColors->ComboBoxEx1->setCurrentIndex(3);
  fColors->SpeedButton1Click();
  EXPECT_EQ(cloud->Lines->Lines[1].Color, (TVec3{0, 0, 1}));
  EXPECT_EQ(cloud->Lines->Lines[0].Color, white);
  EXPECT_EQ(cloud->Points[0].Color, white);

  // A "New" rectangle around points 0 and 3 (not 1) takes only the third line.
  fSelect->RadioGroup1->SetItemIndex(0);
  const QPoint p0 = MouseAtPoint(0), p3 = MouseAtPoint(3);
  Drag(QPoint(std::min(p0.x(), p3.x()) - 3, std::min(p0.y(), p3.y()) - 3),
       QPoint(std::max(p0.x(), p3.x()) + 3, std::max(p0.y(), p3.y()) + 3));
  std::vector<bool> selected;
  for (const TLineRec& l : cloud->Lines->Lines) selected.push_back(l.Selected);
  EXPECT_EQ(selected, (std::vector<bool>{false, false, true}));

  Click("ToolButton21");  // delete the selected lines
  ASSERT_EQ(cloud->Lines->Count(), 2);
  EXPECT_EQ(cloud->Lines->Lines[1].Color, (TVec3{0, 0, 1}));
}

TEST_F(LinesView, LineFilesRoundTripThroughTheMenu) {
  cloud->Lines->AddLine(In(0), In(1), {1, 0, 1});
  Answer("l.lin");
  Trigger("Uloitlin1");
  EXPECT_EQ(Row(0), "Lines saved ...");
  ASSERT_TRUE(Exists("l.lin"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "l.lin"), LineRecSize);

  cloud->Lines->Clear();
  Answer("l.lin");
  Trigger("Nastlin1");
  EXPECT_EQ(Row(0), "Lines loaded...");
  ASSERT_EQ(cloud->Lines->Count(), 1);
  EXPECT_EQ(cloud->Lines->Lines[0].Color, (TVec3{1, 0, 1}));
  EXPECT_EQ(Around(Paint(), MouseAt({0, -0.5L, 0})), QColor(255, 0, 255));

  // Saving an empty store writes nothing and says nothing.
  cloud->Lines->Clear();
  msglog->Add("marker");
  Answer("empty.lin");
  Trigger("Uloitlin1");
  EXPECT_FALSE(Exists("empty.lin"));
  EXPECT_EQ(Row(0), "marker");
}

}  // namespace
