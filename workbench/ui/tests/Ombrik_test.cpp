// The scanner dialog: its lists as created and as rebuilt for a kind, and
// presses of Scan that add points to the active cloud, report in the
// messages window and repaint the view, or change nothing.
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QPushButton>

#include <cstdlib>

#include "OrvanaGuiFixture.h"
#include "ScanSetup.h"
#include "UnitOmbrik.h"
#include "UnitRepository.h"
#include "uOGLwin.h"

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  // The counter filters the widget's events; destroying the counter removes the filter, so a
  // counter on the stack counts only within its scope.
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // Returning false passes every event on, so counting changes nothing the widget does.
    return false;
  }
};

// Collects one column of an editor from the top row down, title row included.
QStringList Column(const TValueListEditor* list, int col) {
  QStringList cells;
  for (int row = 0; row < list->RowCount(); ++row) cells << list->Cell(col, row);
  return cells;
}

class Ombrik : public OrvanaGui {
 protected:
  void SetUp() override {
    OrvanaGui::SetUp();
    // The view is shown along with the dialog, so a scan has a visible view to repaint.
    ShowWindow(OGLwin);
    ShowWindow(fOmbrik);
    QCoreApplication::processEvents();
  }

  // As the user picks a kind from the list.
  static void Pick(int kind) {
    // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's pick
    // would emit it.
    fOmbrik->ComboBox1->setCurrentIndex(kind);
    emit fOmbrik->ComboBox1->activated(kind);
  }

  // Row(0) is the newest message, so reading rows n − 1 down to 0 gives the last n messages from
  // the oldest up.
  static std::vector<std::string> NewestRows(int n) {
    std::vector<std::string> rows;
    for (int r = n - 1; r >= 0; --r) rows.push_back(Row(r));
    return rows;
  }
};

TEST_F(Ombrik, ListsAsCreated) {
  EXPECT_EQ(fOmbrik->windowTitle(), QStringLiteral("Ombrik"));
  EXPECT_EQ(fOmbrik->size(), QSize(585, 241));
  EXPECT_EQ(fOmbrik->BitBtn1->text(), QStringLiteral("Scan"));
  EXPECT_EQ(fOmbrik->ComboBox1->currentText(), QStringLiteral("Sphere"));

  // Values use a decimal comma, with three decimals in the scanner and surface lists and one in
  // the angle grid.
  EXPECT_EQ(Column(fOmbrik->SkenerV, 0),
            (QStringList{"Parameter", "Range/m", "s(hz)/gon", "s(z)/gon", "s(d)/m", "s(hz_n)/gon",
                         "s(z_n)/gon"}));
  EXPECT_EQ(Column(fOmbrik->SkenerV, 1),
            (QStringList{"Value", "150,000", "0,003", "0,003", "0,004", "0,000", "0,000"}));
  EXPECT_EQ(Column(fOmbrik->SkenovaniV, 0),
            (QStringList{"Parameter", "X/m", "Y/m", "Z/m", "Hz.start/gon", "Hz.stop/gon",
                         "Hz.step/gon", "Z.start/gon", "Z.stop/gon", "Z.step/gon"}));
  EXPECT_EQ(Column(fOmbrik->SkenovaniV, 1),
            (QStringList{"Value", "10,000", "0,000", "0,000", "-30,0", "30,0", "0,5", "20,0",
                         "180,0", "0,5"}));
  EXPECT_EQ(Column(fOmbrik->PlochaV, 0),
            (QStringList{"Parameter", "Surface", "alfa/gon", "beta/gon", "gama/gon", "r/m",
                         "MaxH/m"}));
  EXPECT_EQ(Column(fOmbrik->PlochaV, 1),
            (QStringList{"Value", "Sphere", "10,000", "10,000", "10,000", "10,000", "10,000"}));

  // Only the values below the title row can be typed over.
  const TValueListEditor* l = fOmbrik->SkenerV;
  // The title row and the name column are read-only.
  EXPECT_FALSE(l->item(0, 1)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(l->item(1, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(l->item(1, 1)->flags() & Qt::ItemIsEditable);
}

TEST_F(Ombrik, PickingAKindRebuildsTheSurfaceRowsWithDefaults) {
  // The typed value is thrown away: the rebuilt rows come back with the new kind's defaults.
  fOmbrik->PlochaV->SetValue(2, QStringLiteral("55"));
  Pick(skPlane);
  EXPECT_EQ(Column(fOmbrik->PlochaV, 0),
            (QStringList{"Parameter", "Surface", "alfa/gon", "beta/gon", "gama/gon", "A", "B",
                         "C", "D", "MaxH/m"}));
  EXPECT_EQ(Column(fOmbrik->PlochaV, 1),
            (QStringList{"Value", "Plane", "10,000", "10,000", "10,000", "1,000", "0,000",
                         "0,000", "0,000", "10,000"}));
  Pick(skEllipticCone);
  EXPECT_EQ(Column(fOmbrik->PlochaV, 0),
            (QStringList{"Parameter", "Surface", "alfa/gon", "beta/gon", "gama/gon", "a/m", "b/m",
                         "MaxH/m"}));
  EXPECT_EQ(fOmbrik->PlochaV->Values(1), QStringLiteral("Eliptic Cone"));
  // A language switch renames the kinds but keeps the chosen one, whose
  // rows the list still holds.
  lpack->Apply();
  // The language switch neither resets the chosen kind nor rebuilds its eight rows.
  EXPECT_EQ(fOmbrik->ComboBox1->currentIndex(), skEllipticCone);
  EXPECT_EQ(fOmbrik->PlochaV->RowCount(), 8);
}

TEST_F(Ombrik, ScanWithTheDefaultsAddsPointsAndRepaintsTheView) {
  PaintCounter view(OGLwin);
  fMsg->hide();
  fOmbrik->BitBtn1->click();
  // A successful scan shows no message box, and it brings up the messages window that was hidden
  // first.
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(fMsg->isVisible());
  EXPECT_EQ(NewestRows(6), (std::vector<std::string>{
                               "--- Virtual Scanner ---", "Parametres of the scanner loaded.",
                               "Parametres of the scanning loaded.",
                               "Parametres of the surface loaded.", "... scanning ...",
                               "... Done ..."}));
  // The default grid gives (30 − (−30))/0.5 + 1 = 121 horizontal and (180 − 20)/0.5 + 1 = 321
  // zenith steps, one point for each pair.
  EXPECT_EQ(repository->PointCount(), 121 * 321);
  EXPECT_GT(view.paints, 0);

  // A second press after switching the active cloud fills the other cloud.
  ASSERT_TRUE(repository->AddCloud());
  ASSERT_TRUE(repository->SetActive(1));
  fOmbrik->BitBtn1->click();
  EXPECT_EQ(repository->Cloud(0)->PointCount(), 121 * 321);
  // The second scan leaves cloud 0 as it was and fills the newly active cloud with the same count.
  EXPECT_EQ(repository->Cloud(1)->PointCount(), 121 * 321);
}

TEST_F(Ombrik, BadValuesChangeNothingButTheViewIsRepainted) {
  const struct {
    const char* what;
    TValueListEditor* list;
    int row;
    const char* text;
    std::vector<std::string> logged;  // from the oldest up
  } cases[] = {
      {"letters in s(hz)", fOmbrik->SkenerV, 2, "abc",
       {"--- Virtual Scanner ---", "Wrong definition of the scanner parametres.",
        "Parametres of the scanning loaded.", "Parametres of the surface loaded."}},
      {"a point for the decimal comma", fOmbrik->SkenovaniV, 6, "0.5",
       {"--- Virtual Scanner ---", "Parametres of the scanner loaded.",
        "Wrong definition of the scanning parametres.", "Parametres of the surface loaded."}},
      {"an empty radius", fOmbrik->PlochaV, 5, "",
       {"--- Virtual Scanner ---", "Parametres of the scanner loaded.",
        "Parametres of the scanning loaded.",
        "Wrong definition of the parametres of the surface."}},
  };
  for (const auto& c : cases) {
    // The value is saved and put back after the case, since the cases share one dialog.
    const QString kept = c.list->Values(c.row);
    c.list->SetValue(c.row, QString::fromLatin1(c.text));
    // A fresh counter for each case, so each case checks its own repaint.
    PaintCounter view(OGLwin);
    fOmbrik->BitBtn1->click();
    // Each bad list gets its own "Wrong definition" line while the other two are still reported
    // loaded, so all three lists are read before the scan is refused.
    EXPECT_EQ(NewestRows(4), c.logged) << c.what;
    EXPECT_EQ(repository->PointCount(), 0) << c.what;
    EXPECT_GT(view.paints, 0) << c.what;
    c.list->SetValue(c.row, kept);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Ombrik, RefusedGridShowsAMessageBoxAndAddsNothing) {
  // Row 6 is Hz.step; a step of 0,000001 gon asks for so many points that the grid is refused
  // before any point is added.
  fOmbrik->SkenovaniV->SetValue(6, QStringLiteral("0,000001"));
  PaintCounter view(OGLwin);
  fOmbrik->BitBtn1->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("too large"), std::string::npos) << boxes[0];
  // The refusal also ends the log, right after the scanning line.
  EXPECT_EQ(Row(0), "The scanning grid is too large.");  // the log's closing line
  EXPECT_EQ(Row(1), "... scanning ...");
  EXPECT_EQ(repository->PointCount(), 0);
  EXPECT_GT(view.paints, 0);
}

// The default grid against a memory budget too small for its points.
TEST_F(Ombrik, GridBeyondTheMemoryLeftIsRefusedWithAClosingLine) {
  // A budget of 2^20 bytes is too small for the 38841 points of the default grid; the hook is
  // cleared right after the press so later tests run with the normal budget.
  ScanMemoryBudget = [] { return uint64_t{1} << 20; };
  fOmbrik->BitBtn1->click();
  ScanMemoryBudget = nullptr;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "The scanning grid is too large.");
  EXPECT_EQ(Row(0), "The scanning grid is too large.");
  EXPECT_EQ(Row(1), "... scanning ...");
  EXPECT_EQ(repository->PointCount(), 0);
}

// The view shows the scanned sphere; with ORVANA_SCREENSHOT naming a file,
// the frame is saved there for a look by eye.
TEST_F(Ombrik, ViewAfterASphereScan) {
  // A fixed size keeps the number of pixels the same on every run.
  OGLwin->resize(640, 480);
  fOmbrik->BitBtn1->click();
  repository->FitView();
  repository->ResetView();
  const QImage frame = OGLwin->grabFramebuffer();
  ASSERT_FALSE(frame.isNull());
  int lit = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) lit += frame.pixelColor(x, y) != QColor(Qt::black);
  EXPECT_GT(lit, 1000);
  if (const char* name = std::getenv("ORVANA_SCREENSHOT")) {
    // The frame is saved only when the variable is set, and saving must then succeed.
    EXPECT_TRUE(frame.save(QString::fromLocal8Bit(name)));
  }
}

}  // namespace
