// Single points in the running program (under Xvfb): picking them in the
// view window, their crosses and numbers over the picture, and the
// single-points window's grid and buttons.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QToolButton>

#include <cmath>
#include <vector>

#include "OrvanaGuiFixture.h"
#include "SSelect.h"
#include "SinglePts.h"
#include "UnitRepGrid.h"
#include "UnitRepository.h"
#include "UnitWorkMode.h"
#include "uOGLwin.h"

namespace {

class SinglePointsGui : public OrvanaFourPoints {
 protected:
  void SetUp() override {
    OrvanaFourPoints::SetUp();
    SinglePoints->show();
    Paint();
    Click("ToolButton17");
  }

  // Where the list draws display coordinates p: the canvas pixel, y from
  // the top.
  QPoint CanvasAt(const TVec3& p) {
    long double x = 0, y = 0, z = 0;
    EXPECT_TRUE(TPHolder::ProjectPoint(cloud->ViewRecord, p, x, y, z));
    return {static_cast<int>(std::nearbyint(static_cast<double>(x))),
            OGLwin->ClientHeight() - static_cast<int>(std::nearbyint(static_cast<double>(y)))};
  }
  void Pick(int i) { ClickAt(CanvasAt(cloud->Points[static_cast<std::size_t>(i)].Display)); }

  static QString Cell(int col, int row) { return SinglePoints->StringGrid1->Cell(col, row); }
  static std::vector<QString> Column(int col) {
    std::vector<QString> c;
    for (int r = 0; r < SinglePoints->StringGrid1->rowCount(); ++r) c.push_back(Cell(col, r));
    return c;
  }
  TSingleSelect& List() { return *repository->ActiveSingles; }

  // True when the cross of display point p shows in colour c: both arm ends
  // and the pixel above the number's corner.
  bool CrossShows(const QImage& frame, const TVec3& p, QColor c) {
    const QPoint at = CanvasAt(p);
    return frame.pixelColor(at.x(), at.y() - 2) == c && frame.pixelColor(at.x(), at.y() + 2) == c &&
           frame.pixelColor(at.x() - 2, at.y()) == c && frame.pixelColor(at.x() + 2, at.y()) == c;
  }
};

TEST_F(SinglePointsGui, PicksAreNumberedInGridAndView) {
  for (int i : {2, 0, 3}) Pick(i);
  ASSERT_EQ(List().Count(), 3);
  EXPECT_EQ(List().Points()[0], cloud->Points[2].Display);
  EXPECT_EQ(Column(0), (std::vector<QString>{QString::fromUtf8("\u010d.b."), "0", "1", "2"}));
  // Input (0, 1, 0) is listed as displayed: y mirrored.
  EXPECT_EQ(Cell(2, 2), "-1,0000");
  EXPECT_EQ(Cell(3, 3), "0,6000");

  const QImage frame = Paint();
  const QColor red(255, 0, 0);
  for (int i : {0, 2, 3}) EXPECT_TRUE(CrossShows(frame, cloud->Points[i].Display, red)) << i;
  EXPECT_FALSE(CrossShows(frame, cloud->Points[1].Display, red));
  // The number sits on black beside the cross, in the cross's colour.
  const QPoint at = CanvasAt(cloud->Points[2].Display);
  int lit = 0;
  for (int y = at.y() + 1; y < at.y() + 20; ++y)
    for (int x = at.x() + 2; x < at.x() + 14; ++x)
      if (frame.pixelColor(x, y) == red) ++lit;
  EXPECT_GT(lit, 3);

  // The painter over the frame leaves OpenGL fit for the next frame: the
  // unpicked point is still drawn where OpenGL puts it.
  Paint();
  long double x = 0, y = 0, z = 0;
  ASSERT_TRUE(TPHolder::ProjectPoint(cloud->ViewRecord, cloud->Points[1].Display, x, y, z));
  const int row = OGLwin->ClientHeight() - 1 - static_cast<int>(y);
  EXPECT_EQ(Paint().pixelColor(static_cast<int>(x), row), QColor(255, 255, 255));
}

TEST_F(SinglePointsGui, LookFollowsTheList) {
  Pick(0);
  List().SetColor(0xFF0000);  // blue, red in the low byte
  List().SetCrossSize(0);
  const QImage frame = Paint();
  const QPoint at = CanvasAt(cloud->Points[0].Display);
  EXPECT_EQ(frame.pixelColor(at), QColor(0, 0, 255));
  EXPECT_NE(frame.pixelColor(at.x() + 1, at.y()), QColor(0, 0, 255));
  EXPECT_NE(frame.pixelColor(at.x(), at.y() - 1), QColor(0, 0, 255));
}

// "No colour" draws neither crosses nor numbers: the frame is that of an
// empty list.
TEST_F(SinglePointsGui, NoColourDrawsNothing) {
  for (int i : {0, 2}) Pick(i);
  List().SetColor(ColorNone);
  const QImage frame = Paint();
  EXPECT_FALSE(CrossShows(frame, cloud->Points[0].Display, QColor(255, 255, 255)));
  const APoints picked = List().Points();
  List().Clear();
  EXPECT_EQ(frame, Paint());
  for (const TVec3& p : picked) List().Add(p);
  List().SetColor(255);
}

TEST_F(SinglePointsGui, DeletingRowZeroRenumbersTheRest) {
  for (int i : {0, 1, 2}) Pick(i);
  SinglePoints->StringGrid1->selectRow(1);
  SinglePoints->SpeedButton2->click();
  ASSERT_EQ(List().Count(), 2);
  EXPECT_EQ(List().Points()[0], cloud->Points[1].Display);
  EXPECT_EQ(Column(0), (std::vector<QString>{QString::fromUtf8("\u010d.b."), "0", "1"}));
  const QImage frame = Paint();
  EXPECT_FALSE(CrossShows(frame, cloud->Points[0].Display, QColor(255, 0, 0)));
  EXPECT_TRUE(CrossShows(frame, cloud->Points[1].Display, QColor(255, 0, 0)));
}

TEST_F(SinglePointsGui, InterchangeAsksForTheOtherNumberThenSwaps) {
  for (int i : {0, 1, 2}) Pick(i);
  EXPECT_EQ(SinglePoints->SpeedButton3->text(), "Interchange");
  SinglePoints->StringGrid1->selectRow(1);
  SinglePoints->SpeedButton3->click();
  EXPECT_FALSE(SinglePoints->ComboBox1->isHidden());
  EXPECT_FALSE(SinglePoints->SpeedButton4->isHidden());
  for (QToolButton* b : {SinglePoints->SpeedButton1, SinglePoints->SpeedButton2,
                         SinglePoints->SpeedButton3})
    EXPECT_TRUE(b->isHidden());
  ASSERT_EQ(SinglePoints->ComboBox1->count(), 3);
  EXPECT_EQ(SinglePoints->ComboBox1->currentIndex(), 0);
  EXPECT_EQ(SinglePoints->ComboBox1->itemText(2), "2");

  SinglePoints->ComboBox1->setCurrentIndex(2);
  SinglePoints->SpeedButton4->click();
  EXPECT_EQ(List().Points()[0], cloud->Points[2].Display);
  EXPECT_EQ(List().Points()[2], cloud->Points[0].Display);
  EXPECT_EQ(Cell(3, 1), "-0,6000");  // z of the former point 2
  EXPECT_TRUE(SinglePoints->ComboBox1->isHidden());
  EXPECT_TRUE(SinglePoints->SpeedButton4->isHidden());
  EXPECT_FALSE(SinglePoints->SpeedButton3->isHidden());
}

// Two clouds with single points: the grid shows the active cloud's list after
// every change of the active cloud, and Delete acts only on a list shown.
TEST_F(SinglePointsGui, GridFollowsTheActiveCloud) {
  for (int i : {0, 1}) Pick(i);  // cloud 0: two points
  TSingleSelect& first = List();
  ASSERT_TRUE(repository->AddCloud());
  TSingleSelect& second = *repository->Cloud(1)->Singles;
  for (long double x : {5.0L, 6.0L, 7.0L}) second.Add(TVec3{x, 0, 0});
  const std::vector<QString> secondColumn{QString::fromUtf8("\u010d.b."), "0", "1", "2"};

  // Activated through the repository panel.
  fRepository->FillGrid();
  fRepository->StringGrid1->setCurrentCell(2, 0);
  fRepository->SpeedButton5Click();
  ASSERT_EQ(repository->ActiveIndex(), 1);
  EXPECT_EQ(Column(0), secondColumn);
  EXPECT_EQ(Cell(1, 3), "7,0000");

  // Made active by a path that tells no window: the first Delete only shows
  // the active list, and removes nothing the user never saw.
  repository->SetActive(0);
  SinglePoints->StringGrid1->selectRow(1);
  SinglePoints->SpeedButton2->click();
  EXPECT_EQ(first.Count(), 2);
  EXPECT_EQ(second.Count(), 3);
  EXPECT_EQ(Column(0), (std::vector<QString>{QString::fromUtf8("\u010d.b."), "0", "1"}));
  SinglePoints->StringGrid1->selectRow(1);
  SinglePoints->SpeedButton2->click();  // now shown: point 0 of cloud 0 goes
  EXPECT_EQ(first.Count(), 1);
  EXPECT_EQ(first.Points()[0], cloud->Points[1].Display);

  // Exchange on a stale grid exchanges nothing.
  repository->SetActive(1);
  SinglePoints->StringGrid1->selectRow(1);
  SinglePoints->ComboBox1->addItem("2");
  SinglePoints->ComboBox1->setCurrentIndex(0);
  const APoints before = second.Points();
  SinglePoints->SpeedButton4Click();
  EXPECT_EQ(second.Points(), before);
  EXPECT_EQ(Column(0), secondColumn);

  // Made active unseen, then the window comes to the front.
  repository->SetActive(0);
  QApplication::setActiveWindow(SinglePoints);
  ASSERT_TRUE(SinglePoints->isActiveWindow());
  EXPECT_EQ(Column(0), (std::vector<QString>{QString::fromUtf8("\u010d.b."), "0"}));

  // Deleting the shown cloud through the panel shows the one now active.
  fRepository->StringGrid1->setCurrentCell(2, 0);
  fRepository->SpeedButton5Click();
  EXPECT_EQ(Column(0), secondColumn);
  fRepository->vetev1Click();
  ASSERT_EQ(repository->Count(), 1);
  EXPECT_EQ(Column(0), (std::vector<QString>{QString::fromUtf8("\u010d.b."), "0"}));
  EXPECT_EQ(Cell(3, 1), "0,0000");
}

TEST_F(SinglePointsGui, ButtonsOnAnEmptyListChangeNothing) {
  SinglePoints->SpeedButton1->click();
  EXPECT_EQ(SinglePoints->StringGrid1->rowCount(), 1);
  EXPECT_EQ(SinglePoints->StringGrid1->FixedRows(), 0);
  EXPECT_EQ(Cell(1, 0), "X/m");
  SinglePoints->SpeedButton2->click();
  SinglePoints->SpeedButton3->click();
  EXPECT_EQ(SinglePoints->ComboBox1->count(), 0);
  SinglePoints->SpeedButton4->click();
  EXPECT_EQ(List().Count(), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SinglePointsGui, ClearAllEmptiesListGridAndView) {
  for (int i : {0, 1}) Pick(i);
  EXPECT_EQ(SinglePoints->SpeedButton1->text(), "Clear All");
  SinglePoints->SpeedButton1->click();
  EXPECT_EQ(List().Count(), 0);
  EXPECT_EQ(SinglePoints->StringGrid1->rowCount(), 1);
  EXPECT_FALSE(CrossShows(Paint(), cloud->Points[0].Display, QColor(255, 0, 0)));
}

TEST_F(SinglePointsGui, ClicksInOtherModesOrBesidePointsAddNothing) {
  Click("ToolButton16");
  Pick(0);
  Click("ToolButton17");
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), OGLwin->mapToGlobal(QPointF(3, 3)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(OGLwin, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3),
                      OGLwin->mapToGlobal(QPointF(3, 3)), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(OGLwin, &release);
  EXPECT_EQ(List().Count(), 0);
}

}  // namespace
