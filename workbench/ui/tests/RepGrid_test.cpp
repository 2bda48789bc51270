// The repository panel: its grid follows the clouds, its point commands act
// on the active cloud, Activate and Whole holder on the chosen row. Run
// under Xvfb.
#include <QHeaderView>
#include <QMenu>
#include <QTimer>

#include <string>
#include <vector>

#include "OrvanaGuiFixture.h"
#include "UnitRepGrid.h"
#include "UnitRepository.h"
#include "UnitSendTo.h"

namespace {

using Line = std::vector<std::string>;

// n points; the first `selected` selected, the last `hidden` hidden.
void Fill(TPHolder& cloud, int n, int selected, int hidden) {
  // Point i sits at (i,i,0). The counts of selected and hidden points are left to FillCounted.
  FillCounted(cloud, n, selected, hidden, [](int i) { return InputPoint(i, i, 0); });
}

class RepGrid : public OrvanaGui {
 protected:
  // Grid reads every cell, heading row 0 included. Cell takes the column first, then the row.
  static std::vector<Line> Grid() {
    std::vector<Line> rows;
    TStringGrid* g = fRepository->StringGrid1;
    for (int r = 0; r < g->rowCount(); ++r) {
      Line row;
      for (int c = 0; c < g->columnCount(); ++c) row.push_back(g->Cell(c, r).toStdString());
      rows.push_back(row);
    }
    return rows;
  }
  // Column c of the cloud rows.
  static Line Column(int c) {
    Line col;
    for (const Line& r : Grid()) col.push_back(r[static_cast<std::size_t>(c)]);
    col.erase(col.begin());
    return col;
  }
  // setCurrentCell takes the row first. Grid row r is cloud r-1, and row -1 leaves no cell chosen.
  static void ChooseRow(int r) { fRepository->StringGrid1->setCurrentCell(r, 0); }
  static void Press(const char* button) {
    auto* b = fRepository->findChild<QToolButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
  }
  static QAction* Item(QMenu* menu, const char* name) {
    auto* a = menu->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  // Each press of SpeedButton6 adds one cloud.
  void AddClouds(int n) {
    for (int i = 0; i < n; ++i) Press("SpeedButton6");
  }
};

TEST_F(RepGrid, FreshStartShowsOneActiveEmptyCloud) {
  EXPECT_FALSE(fRepository->isVisible());
  TStringGrid* g = fRepository->StringGrid1;
  EXPECT_EQ(g->FixedRows(), 1);
  EXPECT_EQ(g->verticalHeader()->defaultSectionSize(), 18);
  // Expected column widths, in order: active flag, name, number of points, selected, invisible.
  const int widths[] = {50, 250, 100, 100, 100};
  ASSERT_EQ(g->columnCount(), 5);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(g->columnWidth(c), widths[c]);
  EXPECT_EQ(Grid(), (std::vector<Line>{
                        {"Active", "Name", "Number of points", "Selected", "Invisible"},
                        {"yes", "0", "0", "0", "0"},
                    }));
}

TEST_F(RepGrid, AddThreeTimesKeepsCloudZeroActive) {
  AddClouds(3);
  EXPECT_EQ(repository->Count(), 4);
  EXPECT_EQ(repository->ActiveIndex(), 0);
  // New clouds are named after their index, and adding them never moves the active mark off cloud
  // 0.
  EXPECT_EQ(Column(1), (Line{"0", "1", "2", "3"}));
  EXPECT_EQ(Column(0), (Line{"yes", "no", "no", "no"}));
}

TEST_F(RepGrid, ActivateUsesTheChosenRow) {
  AddClouds(2);
  Fill(*repository->Cloud(1), 3, 0, 0);
  // Grid row 2 is cloud 1. Activate must move ActiveSlot and ActiveSingles together to that cloud.
  ChooseRow(2);
  Press("SpeedButton5");
  EXPECT_EQ(repository->ActiveIndex(), 1);
  EXPECT_EQ(repository->ActiveSlot, repository->Cloud(1));
  EXPECT_EQ(repository->ActiveSingles, repository->Cloud(1)->Singles.get());
  EXPECT_EQ(Column(0), (Line{"no", "yes", "no"}));
  // The heading row and no row at all name no cloud: nothing changes.
  for (int row : {0, -1}) {
    ChooseRow(row);
    Press("SpeedButton5");
    EXPECT_EQ(repository->ActiveIndex(), 1) << row;
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(RepGrid, PointDeletesActOnTheActiveCloudWhicheverRowIsChosen) {
  // 10 points: 0-3 selected, 8-9 hidden.
  const struct {
    const char* item;
    int left, selectedLeft, hiddenLeft;
  } cases[] = {
      {"MenuItem1", 6, 0, 2},  // Selected
      {"MenuItem2", 8, 4, 0},   // Invisible
      {"all", 2, 0, 2},  // every visible point goes, the hidden ones stay
  };
  AddClouds(2);
  repository->SetActive(1);
  for (const auto& c : cases) {
    // Both clouds are refilled for every case, so each delete starts from the same ten and five
    // points.
    Fill(*repository->Cloud(1), 10, 4, 2);
    Fill(*repository->Cloud(2), 5, 5, 0);
    ChooseRow(3);  // cloud 2 is chosen, cloud 1 is active
    Item(fRepository->PopupMenu2, c.item)->trigger();
    const TPHolder& active = *repository->Cloud(1);
    int32_t last = -1;
    EXPECT_EQ(active.PointCount(), c.left) << c.item;
    EXPECT_EQ(active.CountSelected(last), c.selectedLeft) << c.item;
    EXPECT_EQ(active.CountHidden(last), c.hiddenLeft) << c.item;
    EXPECT_EQ(repository->Cloud(2)->PointCount(), 5) << c.item;
    // Grid row 2 shows cloud 1 and must already carry the new counts after the delete.
    EXPECT_EQ(Grid()[2], (Line{"yes", "1", std::to_string(c.left), std::to_string(c.selectedLeft),
                              std::to_string(c.hiddenLeft)}))
        << c.item;
  }
  // The kept points are the ones that should stay, in their order.
  Fill(*repository->ActiveSlot, 10, 4, 2);
  // Of ten points only 8 and 9 are hidden, so the survivors must be those two, in that order.
  Item(fRepository->PopupMenu2, "all")->trigger();
  ASSERT_EQ(repository->PointCount(), 2);
  EXPECT_EQ(repository->ActiveSlot->Points[0].Intensity, 8);
  EXPECT_EQ(repository->ActiveSlot->Points[1].Intensity, 9);
}

TEST_F(RepGrid, WholeHolderDeletesTheChosenCloudAndKeepsTheActiveOne) {
  const struct {
    int active, chosenRow;
    Line names;
    const char* activeName;
  } cases[] = {
      {2, 1, {"1", "2"}, "2"},  // below the active cloud
      {0, 3, {"0", "1"}, "0"},  // above it
      {1, 2, {"0", "2"}, "2"},  // the active cloud: its successor
      {2, 3, {"0", "1"}, "1"},  // the active last cloud: the new last
      {1, 0, {"0", "1", "2"}, "1"},  // the heading: nothing
      {1, 4, {"0", "1", "2"}, "1"},  // beyond the list (a lagging grid)
  };
  for (const auto& c : cases) {
    // The windows are rebuilt for each case, so the grid and the three clouds (3, 4 and 5 points)
    // start fresh.
    DestroyAllWindows();
    CreateAllWindows();
    lpack->Apply();
    AddClouds(2);
    for (int i = 0; i < 3; ++i) Fill(*repository->Cloud(i), 3 + i, 0, 0);
    repository->SetActive(c.active);
    if (c.chosenRow == 4) {
      // Row 4 exists only after forcing five rows, a grid with more rows than there are clouds.
      fRepository->StringGrid1->setRowCount(5);
    }
    ChooseRow(c.chosenRow);
    Item(fRepository->PopupMenu2, "vetev1")->trigger();
    EXPECT_EQ(Column(1), c.names) << c.active << " " << c.chosenRow;
    EXPECT_EQ(repository->ActiveSlot->GetName(), c.activeName) << c.active << " " << c.chosenRow;
    // After indices shift, ActiveSlot must still be the cloud at ActiveIndex.
    EXPECT_EQ(repository->ActiveSlot, repository->Cloud(repository->ActiveIndex()));
    // The grid marks the same cloud and still counts each cloud's own points.
    const Line active = Column(0);
    for (int i = 0; i < repository->Count(); ++i) {
      EXPECT_EQ(active[static_cast<std::size_t>(i)], i == repository->ActiveIndex() ? "yes" : "no");
      EXPECT_EQ(Column(2)[static_cast<std::size_t>(i)],
                std::to_string(repository->Cloud(i)->PointCount()));
    }
  }
}

TEST_F(RepGrid, TheLastCloudIsNeverDeleted) {
  Fill(*repository->ActiveSlot, 4, 1, 1);
  ChooseRow(1);
  // With one cloud left, Whole holder changes nothing: 4 points, 1 selected, 1 hidden.
  Item(fRepository->PopupMenu2, "vetev1")->trigger();
  EXPECT_EQ(repository->Count(), 1);
  EXPECT_EQ(repository->PointCount(), 4);
  EXPECT_EQ(Grid()[1], (Line{"yes", "0", "4", "1", "1"}));
}

TEST_F(RepGrid, MenusOpenAtTheirButtonsAndSaveAndRenameDoNothing) {
  fRepository->show();
  const struct {
    const char* button;
    QMenu* menu;
  } cases[] = {{"SpeedButton1", fRepository->PopupMenu1},
               {"SpeedButton2", fRepository->PopupMenu2},
               {"SpeedButton7", fRepository->PopupMenu4},
               {"SpeedButton4", fRepository->PopupMenu3}};
  for (const auto& c : cases) {
    Press(c.button);
    EXPECT_TRUE(c.menu->isVisible()) << c.button;
    c.menu->hide();
  }
  EXPECT_EQ(Item(fRepository->PopupMenu1, "Selected")->text(), QStringLiteral("Selected"));
  EXPECT_EQ(Item(fRepository->PopupMenu2, "vetev1")->text(), QStringLiteral("Whole holder"));

  Fill(*repository->ActiveSlot, 4, 2, 1);
  for (const char* item : {"MenuItem3", "MenuItem4", "MenuItem5"})
    Item(fRepository->PopupMenu3, item)->trigger();
  // The PopupMenu3 items and SpeedButton3 leave the cloud count, the points and the message boxes
  // untouched.
  Press("SpeedButton3");
  EXPECT_EQ(repository->Count(), 1);
  EXPECT_EQ(repository->PointCount(), 4);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(RepGrid, ComingToTheFrontRefillsTheGrid) {
  fRepository->show();
  // AddCloud called directly does not refill the grid. Filling ActiveSlot lands in cloud 0, as the
  // expected counts {"7","0"} show.
  repository->AddCloud();
  Fill(*repository->ActiveSlot, 7, 3, 0);
  EXPECT_EQ(Grid().size(), 2u);  // lags until the next fill
  fRepository->activateWindow();
  // Activation waits on the window system, so the loop polls for about half a second and the test
  // is skipped if the display never activates the panel.
  for (int i = 0; i < 50 && !fRepository->isActiveWindow(); ++i) {
    QCoreApplication::processEvents();
    ::usleep(10000);
  }
  if (!fRepository->isActiveWindow()) GTEST_SKIP() << "the display activates no window";
  EXPECT_EQ(Column(2), (Line{"7", "0"}));
}

}  // namespace
