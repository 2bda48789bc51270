// The move/copy dialog: points moved or copied between clouds are never
// lost or doubled, the active cloud stays the one the user works on, and
// the dialog lists every cloud. Run under Xvfb.
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "OrvanaGuiFixture.h"
#include "UnitRepGrid.h"
#include "UnitRepository.h"
#include "UnitSendTo.h"

namespace {

// n points numbered by their intensity from `first`; the first `selected`
// selected, the last `hidden` hidden.
void Fill(TPHolder& cloud, int n, int selected, int hidden, int first = 0) {
  cloud.Clear();
  for (int i = 0; i < n; ++i) {
    TPointRec p;
    SetVec(p.Input, first + i, 2 * i, 1);
    SetVec(p.Display, first + i, -2 * i, 1);
    p.Intensity = first + i;
    p.Visible = i < n - hidden;
    p.Selected = p.Visible && i < selected;
    SetVec(p.Color, 0.25L, 0.5L, 1);
    cloud.Points.push_back(p);
  }
}

std::vector<int> Numbers(const TPHolder& cloud) {
  std::vector<int> ids;
  for (const TPointRec& p : cloud.Points) ids.push_back(static_cast<int>(p.Intensity));
  return ids;
}

// Every point of every cloud, by number, sorted.
std::vector<int> AllNumbers() {
  std::vector<int> ids;
  for (int i = 0; i < repository->Count(); ++i) {
    const std::vector<int> own = Numbers(*repository->Cloud(i));
    ids.insert(ids.end(), own.begin(), own.end());
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> ids;
  for (int i = first; i <= last; ++i) ids.push_back(i);
  return ids;
}

class SendTo : public OrvanaGui {
 protected:
  // Runs `answer` once the dialog's modal loop is up.
  static void WhenShown(std::function<void()> answer, int tries = 200) {
    QTimer::singleShot(tries == 200 ? 0 : 5, fSendTo, [answer, tries] {
      if (fSendTo->isVisible())
        answer();
      else if (tries > 0)
        WhenShown(answer, tries - 1);
    });
  }
  // Opens the dialog through a menu item of the panel and chooses cloud k
  // (-1: close with the close box). Returns the items the dialog listed.
  static QStringList Run(QMenu* menu, const char* item, int k) {
    QStringList listed;
    WhenShown([&listed, k] {
      for (int i = 0; i < fSendTo->ComboBox1->count(); ++i) listed << fSendTo->ComboBox1->itemText(i);
      EXPECT_EQ(fSendTo->ComboBox1->currentIndex(), 0);
      if (k < 0) {
        fSendTo->close();
      } else {
        fSendTo->ComboBox1->setCurrentIndex(k);
        fSendTo->BitBtn1->click();
      }
    });
    auto* a = menu->findChild<QAction*>(QString::fromLatin1(item));
    EXPECT_NE(a, nullptr) << item;
    if (a != nullptr) a->trigger();
    EXPECT_FALSE(fSendTo->isVisible());
    return listed;
  }
  static std::string GridCell(int col, int row) {
    return fRepository->StringGrid1->Cell(col, row).toStdString();
  }
};

TEST_F(SendTo, MoveSelectedToAnotherCloud) {
  repository->AddCloud();
  Fill(*repository->ActiveSlot, 10, 4, 0);
  Run(fRepository->PopupMenu1, "Selected", 1);
  EXPECT_EQ(repository->ActiveIndex(), 0);
  EXPECT_EQ(Numbers(*repository->Cloud(0)), Range(4, 9));
  const TPHolder& target = *repository->Cloud(1);
  EXPECT_EQ(Numbers(target), Range(0, 3));
  int32_t last = -1;
  EXPECT_EQ(target.CountSelected(last), 4);  // they stay selected
  EXPECT_EQ(target.Points[2].Color, (TVec3{0.25L, 0.5L, 1}));
  EXPECT_EQ(target.Points[2].Input, (TVec3{2, 4, 1}));
  EXPECT_EQ(target.Camera.Target, target.HomeCamera.Target);  // fitted to the new points
  EXPECT_EQ(GridCell(2, 1), "6");
  EXPECT_EQ(GridCell(2, 2), "4");
  EXPECT_EQ(GridCell(3, 2), "4");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SendTo, EveryMenuItemMovesOrCopiesWhatItNames) {
  // Source: 10 points, 0-2 selected, 7-9 hidden; target already holds 5
  // points (100-104), which the new ones follow.
  const struct {
    QMenu* TfRepository::*menu;
    const char* item;
    bool copy, del, selected;
    std::vector<int> sourceAfter, targetAfter;
  } cases[] = {
      {&TfRepository::PopupMenu1, "Selected", true, true, true, Range(3, 9),
       {100, 101, 102, 103, 104, 0, 1, 2}},
      {&TfRepository::PopupMenu1, "invisible", true, true, false, Range(0, 6),
       {100, 101, 102, 103, 104, 7, 8, 9}},
      {&TfRepository::PopupMenu4, "MenuItem6", true, false, true, Range(0, 9),
       {100, 101, 102, 103, 104, 0, 1, 2}},
      {&TfRepository::PopupMenu4, "MenuItem7", true, false, false, Range(0, 9),
       {100, 101, 102, 103, 104, 7, 8, 9}},
  };
  repository->AddCloud();
  repository->AddCloud();
  repository->SetActive(1);
  for (const auto& c : cases) {
    Fill(*repository->Cloud(1), 10, 3, 3);
    Fill(*repository->Cloud(2), 5, 0, 0, 100);
    Fill(*repository->Cloud(0), 2, 2, 0, 200);
    Run(fRepository->*c.menu, c.item, 2);
    EXPECT_EQ(fSendTo->Repository, repository) << c.item;
    EXPECT_EQ(fSendTo->CopyFlag, c.copy) << c.item;
    EXPECT_EQ(fSendTo->DeleteFlag, c.del) << c.item;
    EXPECT_EQ(fSendTo->SelectedFlag, c.selected) << c.item;
    EXPECT_EQ(repository->ActiveIndex(), 1) << c.item;
    EXPECT_EQ(Numbers(*repository->Cloud(1)), c.sourceAfter) << c.item;
    EXPECT_EQ(Numbers(*repository->Cloud(2)), c.targetAfter) << c.item;
    EXPECT_EQ(Numbers(*repository->Cloud(0)), (std::vector<int>{200, 201})) << c.item;
    // Hidden points arrive hidden, selected ones selected.
    int32_t last = -1;
    EXPECT_EQ(repository->Cloud(2)->CountHidden(last), c.selected ? 0 : 3) << c.item;
    EXPECT_EQ(repository->Cloud(2)->CountSelected(last), c.selected ? 3 : 0) << c.item;
    EXPECT_EQ(GridCell(2, 2), std::to_string(c.sourceAfter.size())) << c.item;
    EXPECT_EQ(GridCell(2, 3), std::to_string(c.targetAfter.size())) << c.item;
  }
}

TEST_F(SendTo, NothingChangesWithoutMatchingPointsOrATarget) {
  const struct {
    const char* what;
    QMenu* TfRepository::*menu;
    const char* item;
    int hidden;
    int k;  // -1: the close box
  } cases[] = {
      {"copy hidden, none hidden", &TfRepository::PopupMenu4, "MenuItem7", 0, 1},
      {"move hidden, none hidden", &TfRepository::PopupMenu1, "invisible", 0, 1},
      {"move selected to the active cloud", &TfRepository::PopupMenu1, "Selected", 2, 0},
      {"copy selected to the active cloud", &TfRepository::PopupMenu4, "MenuItem6", 2, 0},
      {"move hidden to the active cloud", &TfRepository::PopupMenu1, "invisible", 2, 0},
      {"move selected, closed", &TfRepository::PopupMenu1, "Selected", 2, -1},
  };
  repository->AddCloud();
  for (const auto& c : cases) {
    Fill(*repository->Cloud(0), 6, 3, c.hidden);
    Fill(*repository->Cloud(1), 2, 0, 0, 100);
    Run(fRepository->*c.menu, c.item, c.k);
    EXPECT_EQ(Numbers(*repository->Cloud(0)), Range(0, 5)) << c.what;
    EXPECT_EQ(Numbers(*repository->Cloud(1)), (std::vector<int>{100, 101})) << c.what;
    EXPECT_EQ(repository->ActiveIndex(), 0) << c.what;
  }
  // Moving the selected points with none selected loses no hidden point.
  Fill(*repository->Cloud(0), 6, 0, 2);
  Run(fRepository->PopupMenu1, "Selected", 1);
  EXPECT_EQ(Numbers(*repository->Cloud(0)), Range(0, 5));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SendTo, TheListFollowsDeletedCloudsAndTheActiveCloudStays) {
  repository->AddCloud();
  repository->AddCloud();
  for (int i = 0; i < 3; ++i) Fill(*repository->Cloud(i), 4, 2, 1, 10 * i);
  repository->SetActive(2);
  fRepository->FillGrid();  // as when the panel comes to the front
  EXPECT_EQ(Run(fRepository->PopupMenu4, "MenuItem6", -1),
            (QStringList{"0: 0", "1: 1", "2: 2"}));

  // Whole holder on cloud 1, below the active cloud "2".
  fRepository->StringGrid1->setCurrentCell(2, 0);
  fRepository->findChild<QAction*>(QStringLiteral("vetev1"))->trigger();
  ASSERT_EQ(repository->Count(), 2);
  EXPECT_EQ(repository->ActiveSlot->GetName(), "2");

  // Move the selected points of "2" (20, 21) to the cloud listed first.
  EXPECT_EQ(Run(fRepository->PopupMenu1, "Selected", 0), (QStringList{"0: 0", "1: 2"}));
  EXPECT_EQ(Numbers(*repository->Cloud(0)), (std::vector<int>{0, 1, 2, 3, 20, 21}));
  EXPECT_EQ(Numbers(*repository->ActiveSlot), (std::vector<int>{22, 23}));
  EXPECT_EQ(GridCell(0, 2), "yes");
  EXPECT_EQ(GridCell(2, 1), "6");
  EXPECT_EQ(GridCell(2, 2), "2");
}

TEST_F(SendTo, MovesBackAndForthKeepEveryPointOnce) {
  repository->AddCloud();
  repository->AddCloud();
  Fill(*repository->Cloud(0), 30, 0, 0);
  Fill(*repository->Cloud(1), 20, 0, 0, 100);
  const std::vector<int> all = AllNumbers();
  // Round after round: select a slice of the active cloud, hide another,
  // move one kind away, activate the next cloud.
  for (int round = 0; round < 9; ++round) {
    TPHolder& active = *repository->ActiveSlot;
    for (std::size_t i = 0; i < active.Points.size(); ++i) {
      active.Points[i].Visible = (i + static_cast<std::size_t>(round)) % 5 != 0;
      active.Points[i].Selected = active.Points[i].Visible && i % 3 == 0;
    }
    const int target = (repository->ActiveIndex() + 1 + round % 2) % 3;
    Run(fRepository->PopupMenu1, round % 2 == 0 ? "Selected" : "invisible", target);
    EXPECT_EQ(AllNumbers(), all) << round;
    int total = 0;
    for (int i = 0; i < 3; ++i) total += std::stoi(GridCell(2, i + 1));
    EXPECT_EQ(total, static_cast<int>(all.size())) << round;
    fRepository->StringGrid1->setCurrentCell(target + 1, 0);
    fRepository->findChild<QToolButton*>(QStringLiteral("SpeedButton5"))->click();
    EXPECT_EQ(repository->ActiveIndex(), target) << round;
  }
}

TEST_F(SendTo, TheDialogKeepsItsOwnTexts) {
  EXPECT_EQ(fSendTo->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
            QStringLiteral("Přesunout/kopírovat do: "));
  EXPECT_EQ(fSendTo->BitBtn1->text(), QStringLiteral("Provést"));
  EXPECT_FALSE(fSendTo->ComboBox1->isEditable());
}

}  // namespace
