// The busy cursor and status text of long work: the scope itself, and every
// long command of the running program seen from inside while it works.
// Run under Xvfb.
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QMouseEvent>
#include <QToolBar>
#include <QTimer>

#include <stdexcept>
#include <string>

#include "OrvanaGuiFixture.h"
#include "ScanSetup.h"
#include "UnitColors.h"
#include "UnitLines.h"
#include "UnitOmbrik.h"

namespace {

bool WaitCursorShown() {
  const QCursor* c = QApplication::overrideCursor();
  return c != nullptr && c->shape() == Qt::WaitCursor;
}

// Looks at the cursor and the status line the first time the event loop runs
// after it was made, that is from inside a command that lets it run.
class BusyProbe {
 public:
  BusyProbe() {
    QTimer::singleShot(0, &context_, [this] {
      if (fired) return;
      fired = true;
      waitCursor = WaitCursorShown();
      status = Orvana_main->StatusText().toStdString();
    });
  }
  bool fired = false;
  bool waitCursor = false;
  std::string status;

 private:
  QObject context_;
};

class Busy : public OrvanaGui {};

TEST_F(Busy, ScopesShowTheCursorAndTextAndPutBothBackOnEveryWayOut) {
  Orvana_main->SetStatusText("before");
  {
    BusyScope outer("Loading ...");
    EXPECT_TRUE(WaitCursorShown());
    EXPECT_EQ(Orvana_main->StatusText(), "Loading ...");
    {
      BusyScope inner("Inserting points.");
      EXPECT_EQ(Orvana_main->StatusText(), "Inserting points.");
    }
    EXPECT_TRUE(WaitCursorShown()) << "the outer scope still runs";
    EXPECT_EQ(Orvana_main->StatusText(), "Loading ...");
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Orvana_main->StatusText(), "before");

  // An exception leaves through the scope.
  EXPECT_THROW(
      {
        BusyScope busy("Saving ...");
        throw std::runtime_error("disk full");
      },
      std::runtime_error);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Orvana_main->StatusText(), "before");

  // A message logged meanwhile is the command's result: it stays.
  {
    BusyScope busy("Loading ...");
    Orvana_main->SetStatusText("Loaded 3 points.");
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Orvana_main->StatusText(), "Loaded 3 points.");
}

// Every long command, seen from inside: the busy cursor and its status text
// while it works, neither afterwards.
TEST_F(Busy, LongCommandsShowTheBusyCursorAndTheirStatusWhileTheyWork) {
  WriteFile("p.txt", "0 0 0\r\n3 0 0\r\n3 2 0\r\n0 2 0\r\n1 1 0\r\n");
  const struct {
    const char* what;
    std::function<void()> command;
    const char* status;
  } cases[] = {
      {"open *.txt", [this] { Answer("p.txt"); Trigger("Open"); }, "Loading ..."},
      {"save *.dat", [this] { Answer("p.dat"); Trigger("Save"); }, "Saving ..."},
      {"save *.lin",
       [this] {
         repository->ActiveSlot->Lines->AddLine({0, 0, 0}, {1, 1, 1}, {1, 1, 1});
         Answer("p.lin");
         Trigger("Uloitlin1");
       },
       "Saving ..."},
      {"open *.lin", [this] { Answer("p.lin"); Trigger("Nastlin1"); }, "Loading ..."},
      {"the scene file by a double click on the tool bar",
       [this] {
         WriteFile("_szena.txt", "0 0 0\r\n1 0 0\r\n");
         QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(Orvana_main->ToolBar1, &dbl);
       },
       "Loading ..."},
      {"triangulation",
       [] {
         repository->SelectAll();
         Click("ToolButton25");
       },
       "Inserting points."},
      {"scan", [] { fOmbrik->BitBtn1->click(); }, "... scanning ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Orvana_main->SetStatusText("idle");
    BusyProbe probe;
    c.command();
    ASSERT_TRUE(probe.fired);
    EXPECT_TRUE(probe.waitCursor);
    EXPECT_EQ(probe.status, c.status);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_NE(Orvana_main->StatusText().toStdString(), c.status);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

}  // namespace
