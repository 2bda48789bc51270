/*
 * Drives the whole program through its main window: the state right after start, shutdown and the
 * end of the message loop, the menu entries and tool buttons that show windows or set the work
 * mode, the toolbar double-click that loads the scene file, triangulation and its guard against a
 * second start, and the file commands. Every test gets freshly made windows in its own temporary
 * folder from OrvanaGui, which answers file dialogs from the answers queue, records each dialog
 * run in asked and collects message box texts in boxes, so nothing waits for a user. Messages are
 * read newest first, Row(0) being the latest line.
 */
#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QButtonGroup>
#include <QComboBox>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <functional>

#include "OrvanaGuiFixture.h"
#include "SinglePts.h"
#include "UnitColors.h"
#include "UnitLines.h"
#include "UnitOmbrik.h"
#include "UnitRepGrid.h"
#include "UnitRepository.h"
#include "UnitSelect.h"
#include "UnitSendTo.h"
#include "UnitSettings.h"
#include "UnitView.h"
#include "UnitVisibility.h"
#include "UnitWorkMode.h"
#include "msg.h"
#include "uOGLwin.h"
#include "unitFKelmo.h"
#include "unitFunctions.h"
#include "unitProtokol.h"

namespace {

// Three points as CRLF-ended text lines; they lie on one straight line.
const char* const ThreePoints = "1 2 3\r\n4 5 6\r\n7 8 9\r\n";

// The global window pointers are read at each call, so after DestroyAllWindows the list holds the
// nulls the shutdown test checks.
std::vector<QWidget*> AllWindows() {
  return {Orvana_main, OGLwin,      fView,        fSelect,     fVisibility,
          fColors,     fMsg,        fSettings,    fFunctions,  SinglePoints,
          fRepository, fSendTo,     fOmbrik,      fKelmo,      fProtokol};
}

std::vector<QWidget*> VisibleTopLevels() {
  std::vector<QWidget*> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) shown.push_back(w);
  return shown;
}

using Start = OrvanaGui;

TEST_F(Start, OnlyTheMainWindowShowsInEnglishWithAnEmptyCloud) {
  for (QWidget* w : AllWindows()) ASSERT_NE(w, nullptr);
  // Of all top-level widgets only the main window is visible at start.
  EXPECT_EQ(VisibleTopLevels(), std::vector<QWidget*>{Orvana_main});
  EXPECT_EQ(Orvana_main->windowTitle(), QStringLiteral("Orvana [ver EN]"));
  ASSERT_NE(workmode, nullptr);
  EXPECT_EQ(workmode->Mode, 0);
  for (QAbstractButton* b : Orvana_main->ModeButtons->buttons()) EXPECT_FALSE(b->isChecked());
  EXPECT_FALSE(Orvana_main->Timer1->isActive());
  // The timer of the colour ticks is set to 50 ms but does not run at start.
  EXPECT_EQ(Orvana_main->Timer1->interval(), 50);
  ASSERT_NE(repository, nullptr);
  EXPECT_EQ(repository->Count(), 1);
  EXPECT_EQ(repository->CloudName(0), "0");
  EXPECT_EQ(repository->PointCount(), 0);
  ASSERT_NE(msglog, nullptr);
  EXPECT_EQ(msglog->Rows(), 100);
  EXPECT_EQ(Orvana_main->StatusText(), QString());
  // The windows the language table leaves alone keep their own captions.
  EXPECT_EQ(OGLwin->windowTitle(), QStringLiteral("OGLwin"));
  EXPECT_EQ(fKelmo->windowTitle(), QStringLiteral("Kelmo"));
  EXPECT_EQ(fProtokol->windowTitle(), QStringLiteral("  Protocol"));
  EXPECT_EQ(SinglePoints->windowTitle(), QStringLiteral("SinglePoints"));
}

TEST_F(Start, FloatingPointExceptionsAreMaskedWithFullPrecision) {
  // Only the bits under the mask are compared with the program's control word.
  EXPECT_EQ(FpuControlWord() & 0x0F3F, OrvanaFpuControlWord & 0x0F3F);
  volatile long double zero = 0;
  // With the exceptions masked, division by zero gives infinity and 0/0 a NaN instead of a trap;
  // volatile keeps the compiler from working them out at build time.
  EXPECT_TRUE(std::isinf(1.0L / zero));
  EXPECT_TRUE(std::isnan(zero / zero));
  // 64-bit significand: 1 + 2^-63 is told apart from 1.
  volatile long double tiny = 0x1p-63L;
  // 2^-63 is the last bit of a 64-bit significand, so the sum differs from 1 only at full extended
  // precision.
  EXPECT_NE(1.0L + tiny, 1.0L);
}

TEST_F(Start, ShutdownFreesEveryWindowAndSharedObject) {
  DestroyAllWindows();
  for (QWidget* w : AllWindows()) EXPECT_EQ(w, nullptr);
  EXPECT_EQ(msglog, nullptr);
  EXPECT_EQ(repository, nullptr);
  EXPECT_EQ(lpack, nullptr);
  EXPECT_EQ(workmode, nullptr);
  // TearDown calls DestroyAllWindows again, so the windows are made anew here.
  CreateAllWindows();  // for TearDown
}

TEST_F(Start, CloseAndTheCloseBoxBothEndTheMessageLoop) {
  // The single-shot timer fires only once exec() runs its loop; exec() returning 0 shows that the
  // close action ended that loop.
  QTimer::singleShot(0, [] { Action("close")->trigger(); });
  EXPECT_EQ(TestApp().exec(), 0);
  // The first close hid the main window, so it is shown again before the close box is tried.
  Orvana_main->show();
  QTimer::singleShot(0, [] { Orvana_main->close(); });
  EXPECT_EQ(TestApp().exec(), 0);
}

using Commands = OrvanaGui;

TEST_F(Commands, ShowCommandsMakeTheirWindowVisible) {
  const struct {
    const char* action;  // menu entry, or tool button when it starts with "ToolButton"
    // Capture-free lambdas as function pointers read the globals when called, after SetUp has made
    // the windows.
    QWidget* (*window)();
  } cases[] = {
      {"views", []() -> QWidget* { return fView; }},
      {"selection", []() -> QWidget* { return fSelect; }},
      {"visibility", []() -> QWidget* { return fVisibility; }},
      {"Colors", []() -> QWidget* { return fColors; }},
      {"protocol", []() -> QWidget* { return fMsg; }},
      {"Repository1", []() -> QWidget* { return fRepository; }},
      {"settings", []() -> QWidget* { return fSettings; }},
      {"functions", []() -> QWidget* { return fFunctions; }},
      {"SinglePoints", []() -> QWidget* { return SinglePoints; }},
      {"VirtulnSkener1", []() -> QWidget* { return fOmbrik; }},
      {"ToolButton4", []() -> QWidget* { return fView; }},
      {"ToolButton5", []() -> QWidget* { return fSelect; }},
      {"ToolButton13", []() -> QWidget* { return SinglePoints; }},
      {"ToolButton11", []() -> QWidget* { return fVisibility; }},
      {"ToolButton6", []() -> QWidget* { return fMsg; }},
      {"ToolButton7", []() -> QWidget* { return fSettings; }},
      {"ToolButton10", []() -> QWidget* { return fColors; }},
      {"ToolButton12", []() -> QWidget* { return fFunctions; }},
      {"ToolButton14", []() -> QWidget* { return fOmbrik; }},
      {"ToolButton23", []() -> QWidget* { return fKelmo; }},
  };
  for (const auto& c : cases) {
    QWidget* w = c.window();
    // Each window is hidden first, so its being visible afterwards comes from the command alone.
    w->hide();
    if (QString::fromLatin1(c.action).startsWith(QLatin1String("ToolButton")))
      Click(c.action);
    else
      Trigger(c.action);
    EXPECT_TRUE(w->isVisible()) << c.action;
    w->hide();
  }
}

TEST_F(Commands, ViewWindowShowsOnlyWhenTheCloudHasPoints) {
  // With an empty cloud neither the menu entry nor ToolButton9 shows the view.
  Trigger("OGLWin");
  Click("ToolButton9");
  EXPECT_FALSE(OGLwin->isVisible());
  WriteFile("p.txt", ThreePoints);
  ASSERT_TRUE(repository->LoadTxt("p.txt"));
  Click("ToolButton9");
  // Once the cloud holds points, the same tool button shows it.
  EXPECT_TRUE(OGLwin->isVisible());
}

TEST_F(Commands, ModeButtonsSetTheModeAndReleaseEachOther) {
  const struct {
    const char* button;
    int mode;
  } cases[] = {{"ToolButton18", 2}, {"ToolButton17", 1}, {"ToolButton19", 3},
               {"ToolButton22", 4}, {"ToolButton16", 0}};
  // Each button sets its mode and leaves only itself checked, so the buttons release one another;
  // the last case returns to mode 0.
  for (const auto& c : cases) {
    Click(c.button);
    EXPECT_EQ(workmode->Mode, c.mode) << c.button;
    for (QAbstractButton* b : Orvana_main->ModeButtons->buttons())
      EXPECT_EQ(b->isChecked(), b->objectName() == QLatin1String(c.button)) << c.button;
  }
}

TEST_F(Commands, InformationAndAboutAreBlocksInTheMessages) {
  Click("ToolButton8");
  // The information block opens with a "--- " heading line.
  EXPECT_EQ(Row(0).substr(0, 4), "--- ");
  EXPECT_EQ(Orvana_main->StatusText(), QStringLiteral("Information is in Messages window."));
  Trigger("about");
  EXPECT_EQ(Row(0), "--- Orvana ---");
  // The about block runs from its heading at row 0 down to ";" at row 5.
  EXPECT_EQ(Row(5), ";");
  EXPECT_TRUE(fMsg->isVisible());
}

TEST_F(Commands, ToolBarDoubleClickLoadsTheSceneInCyan) {
  // The scene file is read from the current folder, which SetUp made the test's own folder.
  WriteFile("_szena.txt", ThreePoints);
  // The double-click lands 3 pixels in from the toolbar's top right corner.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(Orvana_main->ToolBar1->width() - 3, 3),
                  Orvana_main->ToolBar1->mapToGlobal(QPointF(Orvana_main->ToolBar1->width() - 3, 3)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Orvana_main->ToolBar1, &dbl);
  EXPECT_EQ(repository->PointCount(), 3);
  EXPECT_TRUE(fColors->isVisible());
  // Loading the scene also shows the colours window with entry 4 chosen in its list.
  EXPECT_EQ(fColors->findChild<QComboBox*>(QStringLiteral("ComboBoxEx1"))->currentIndex(), 4);
  EXPECT_TRUE(OGLwin->isVisible());
}

// The pixels the view window last drew, read back without drawing it again:
// grabFramebuffer() paints first, so it would hide a repaint that never came.
QImage ShownViewFrame() {
  OGLwin->makeCurrent();  // binds the window's own framebuffer
  // On a high-density screen the framebuffer has more pixels than the widget, so both sides are
  // scaled by the ratio.
  const qreal ratio = OGLwin->devicePixelRatioF();
  QImage frame(qRound(OGLwin->width() * ratio), qRound(OGLwin->height() * ratio),
               QImage::Format_RGBA8888);
  // GL_RGBA with unsigned bytes gives the byte order of Format_RGBA8888; glReadPixels fills from
  // the bottom row up, which is why the image is mirrored before it is returned.
  OGLwin->context()->functions()->glReadPixels(0, 0, frame.width(), frame.height(), GL_RGBA,
                                               GL_UNSIGNED_BYTE, frame.bits());
  OGLwin->doneCurrent();
  return frame.mirrored().convertToFormat(QImage::Format_RGB32);
}

// A second scene loaded while the view shows the first one: the view must
// show the new points, not keep the old picture while the counts are new.
TEST_F(Commands, ToolBarDoubleClickRedrawsAnOpenView) {
  auto doubleClick = [] {
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Orvana_main->ToolBar1, &dbl);
    // processEvents lets any queued repaint run before the frame is read.
    QCoreApplication::processEvents();
  };
  WriteFile("_szena.txt", "0 0 -1\r\n0 0 -0.5\r\n0 0 0\r\n0 0 0.5\r\n0 0 1\r\n");  // upright
  doubleClick();
  ASSERT_TRUE(OGLwin->isVisible());
  const QImage upright = OGLwin->grabFramebuffer().convertToFormat(QImage::Format_RGB32);

  WriteFile("_szena.txt", "-1 -1 0\r\n1 -1 0\r\n-1 1 0\r\n1 1 0\r\n0 0 0\r\n");  // flat
  doubleClick();
  ASSERT_EQ(repository->PointCount(), 5);
  // The frame on show is read before grabFramebuffer paints again, and must equal a fresh paint of
  // the flat scene.
  const QImage shown = ShownViewFrame();
  const QImage flat = OGLwin->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  // Were both scenes to look the same, the last check could not tell an old picture from a new
  // one.
  ASSERT_NE(flat, upright);  // the two scenes look different
  EXPECT_EQ(shown, flat);
}

TEST_F(Commands, ToolBarDoubleClickWithoutASceneShowsNoView) {
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Orvana_main->ToolBar1, &dbl);
  EXPECT_EQ(repository->PointCount(), 0);
  EXPECT_FALSE(OGLwin->isVisible());
  // A missing scene file brings up no message box either.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Commands, TriangulationAddsTheEdgesInTheCurrentColourAndLogsTheCounters) {
  // A rectangle with a point inside: four triangles, eight edges.
  WriteFile("p.txt", "0 0 0\r\n3 0 0\r\n3 2 0\r\n0 2 0\r\n1 1 0\r\n");
  ASSERT_TRUE(repository->LoadTxt("p.txt"));
  repository->SelectAll();
  // Colour entry 1 gives every new edge the colour (1, 0, 0).
  fColors->findChild<QComboBox*>(QStringLiteral("ComboBoxEx1"))->setCurrentIndex(1);
  Click("ToolButton25");
  const TOLines& lines = *repository->ActiveSlot->Lines;
  // Four sides of the rectangle plus four edges to the inner point make eight.
  ASSERT_EQ(lines.Count(), 8);
  for (const TLineRec& line : lines.Lines) EXPECT_EQ(line.Color, (TVec3{1, 0, 0}));
  // The Done line is newest; the three counters of unused points are logged just before it.
  EXPECT_EQ(Row(0), "... Done ...");
  EXPECT_EQ(Row(1), "Points not used: wl: 0");
  EXPECT_EQ(Row(2), "Points not used: wb: 0");
  EXPECT_EQ(Row(3), "Points not used: wt: 0");
}

TEST_F(Commands, TriangulationOfTooFewPointsAddsNothingButStillLogs) {
  WriteFile("p.txt", ThreePoints);
  ASSERT_TRUE(repository->LoadTxt("p.txt"));
  repository->SelectAll();
  Click("ToolButton25");
  // The three points lie on one line, so no edge is added, yet the counters and the Done line are
  // still logged.
  EXPECT_EQ(repository->ActiveSlot->Lines->Count(), 0);
  EXPECT_EQ(Row(3), "Points not used: wt: 0");
  EXPECT_EQ(Row(0), "... Done ...");
}

TEST_F(Commands, TriangulationKeepsItsCloudAndCannotStartAgainWhileItRuns) {
  // Two clouds, each with a selected rectangle and a point inside (eight
  // edges); cloud 0 is active when the command starts.
  WriteFile("p.txt", "0 0 0\r\n3 0 0\r\n3 2 0\r\n0 2 0\r\n1 1 0\r\n");
  fRepository->findChild<QToolButton*>(QStringLiteral("SpeedButton6"))->click();  // Add
  // Cloud 1 is filled first so that cloud 0 is the active one when the command starts.
  for (int c : {1, 0}) {
    repository->SetActive(c);
    ASSERT_TRUE(repository->LoadTxt("p.txt"));
    repository->SelectAll();
  }
  QToolButton* triangulate = Button("ToolButton25");
  // Runs when the command first lets messages run: the user activates cloud
  // 1 in the repository panel and presses the button again.
  bool ranInside = false, enabledInside = true;
  QString statusInside;
  int statusReads = 0;
  std::function<void()> readStatus;
  // A queued call runs the first time the running triangulation lets messages run, so everything
  // in it happens inside the command.
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        // The busy cursor's pass comes first; the status is read at the first
        // pass that follows a progress line.
        readStatus = [&] {
          statusInside = Orvana_main->StatusText();
          if (statusInside == QStringLiteral("Inserting points.") && ++statusReads < 100)
            QMetaObject::invokeMethod(qApp, readStatus, Qt::QueuedConnection);
        };
        readStatus();
        fRepository->StringGrid1->setCurrentCell(2, 0);
        // Choosing a grid cell and pressing SpeedButton5 makes cloud 1 active; ranInside records
        // that the switch really happened mid-run.
        fRepository->findChild<QToolButton*>(QStringLiteral("SpeedButton5"))->click();
        ranInside = repository->ActiveIndex() == 1;
        enabledInside = triangulate->isEnabled();
        // This press comes while the button is disabled and must start nothing.
        Click("ToolButton25");
      },
      Qt::QueuedConnection);
  Click("ToolButton25");
  ASSERT_TRUE(ranInside);
  EXPECT_FALSE(enabledInside);
  EXPECT_EQ(statusInside, QStringLiteral("0/4")) << "the line logged before the first point shows";
  // The running command stays on cloud 0 though cloud 1 became active, and cloud 1 gets no edges.
  EXPECT_EQ(repository->Cloud(0)->Lines->Count(), 8);
  EXPECT_EQ(repository->Cloud(1)->Lines->Count(), 0);
  EXPECT_TRUE(triangulate->isEnabled());
  int done = 0;
  // Exactly one Done line shows that only one run took place.
  for (int r = 0; r < fMsg->StringGrid1->model()->rowCount(); ++r) done += Row(r) == "... Done ...";
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Commands, RandomColourTicksRecolourTheCloud) {
  WriteFile("p.txt", ThreePoints);
  ASSERT_TRUE(repository->LoadTxt("p.txt"));
  const TVec3 before = repository->ActiveSlot->Points[0].Color;
  // Calling the tick handler directly recolours the active cloud without starting the timer.
  Orvana_main->Timer1Timer();
  EXPECT_NE(repository->ActiveSlot->Points[0].Color, before);
  EXPECT_FALSE(Orvana_main->Timer1->isActive());
}

using FileCommands = OrvanaGui;

TEST_F(FileCommands, PointLoadsLogTheCountAndShowTheView) {
  WriteFile("p.txt", ThreePoints);
  WriteFile("p.xyzi", "1 2 3 10\n4 5 6 20\n7 8 9 30\n10 11 12 40\n");
  const struct {
    const char* command;
    const char* file;
    const char* line;
  } cases[] = {{"Open", "p.txt", "Loaded 3 points."},
               {"Otevtxyzi1", "p.xyzi", "Loaded 4 points."},
               {"ToolButton2", "p.txt", "Loaded 3 points."}};
  // Each command loads the answered file, puts the count both as the newest message and in the
  // status bar, and shows the view hidden before it.
  for (const auto& c : cases) {
    OGLwin->hide();
    Answer(c.file);
    if (QString::fromLatin1(c.command).startsWith(QLatin1String("ToolButton")))
      Click(c.command);
    else
      Trigger(c.command);
    EXPECT_EQ(Row(0), c.line) << c.command;
    EXPECT_EQ(Orvana_main->StatusText().toStdString(), c.line) << c.command;
    EXPECT_TRUE(OGLwin->isVisible()) << c.command;
  }
  EXPECT_EQ(asked.back(), "OpenDialog1: Open file");
}

TEST_F(FileCommands, SavedDatLoadsBack) {
  WriteFile("p.txt", ThreePoints);
  ASSERT_TRUE(repository->LoadTxt("p.txt"));
  Answer("p.dat");
  Trigger("Save");
  EXPECT_EQ(Row(0), "File saved.");
  EXPECT_EQ(asked.back(), "SaveDialog1: Save file");
  ASSERT_TRUE(Exists("p.dat"));
  // The .dat file holds 136 bytes for each of the three points.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "p.dat"), 3u * 136u);
  // Clearing first makes the count come from the file alone.
  repository->ActiveSlot->Clear();
  Answer("p.dat");
  Trigger("OpenB");
  EXPECT_EQ(Row(0), "Loaded 3 points.");
}

TEST_F(FileCommands, CancelledOpenIsLoggedCancelledSaveIsNot) {
  const struct {
    const char* command;
    const char* row0;
  } cases[] = {{"Open", "Loading canceled ..."},
               {"Otevtxyzi1", "Loading canceled ..."},
               {"OpenB", "Loading canceled ..."},
               {"Save", "marker"},
               {"SelToFile", "marker"},
               {"Nastlin1", "marker"},
               {"Uloitlin1", "marker"}};
  for (const auto& c : cases) {
    // The marker is newest before each command: the open commands log a cancel line over it, while
    // the save commands leave it on top.
    msglog->Add("marker");
    asked.clear();
    Cancel();
    Trigger(c.command);
    // Exactly one dialog is run for each command.
    EXPECT_EQ(asked.size(), 1u) << c.command;
    EXPECT_EQ(Row(0), c.row0) << c.command;
  }
}

TEST_F(FileCommands, FailedLoadReportsAndKeepsThePoints) {
  WriteFile("p.txt", ThreePoints);
  ASSERT_TRUE(repository->LoadTxt("p.txt"));
  for (const char* command : {"Open", "Otevtxyzi1", "OpenB"}) {
    OGLwin->hide();
    // A missing file fails each loader; the 3 points loaded before stay, and the view stays
    // hidden.
    Answer("missing.txt");
    Trigger(command);
    EXPECT_EQ(Row(0), "Points not loaded.") << command;
    EXPECT_EQ(repository->PointCount(), 3) << command;
    EXPECT_FALSE(OGLwin->isVisible()) << command;
  }
}

TEST_F(FileCommands, BadPointFileLeavesTheCloudAndTheViewAsTheyWere) {
  Answer("seven.txt");
  // The answer can be queued before the file exists, because the dialog is only run when the
  // command is triggered.
  WriteFile("seven.txt", "0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 0\n1 0 1\n0 1 1\n");
  Trigger("Open");
  ASSERT_EQ(repository->PointCount(), 7);
  TPHolder* cloud = repository->ActiveSlot;
  cloud->Points[2].Selected = true;
  cloud->Points[5].Visible = false;
  // Name, selection and visibility are recorded to show that no failed load changes them.
  const std::string name = cloud->GetName();
  const QImage before = OGLwin->grabFramebuffer();
  const struct {
    const char* command;
    const char* file;
    std::string content;
    std::string where;  // after the file name in the reason
  } cases[] = {
      {"Open", "garbage.txt", "hello world\n", ", line 1: \"hello\""},
      {"Open", "bom.txt", "\xEF\xBB\xBF" "1 2 3\n", ", line 1: \"\\xEF\\xBB\\xBF1\""},
      {"Open", "header.txt", "x y z\n1 2 3\n", ", line 1: \"x\""},
      {"Open", "comma.txt", "1 2 3\n1,5 2 3\n", ", line 2: \"1,5\""},
      {"Open", "nan.txt", "1 2 3\n4 nan 6\n", ", line 2: \"nan\""},
      {"Otevtxyzi1", "big.xyzi", "1 2 3 4\n1 2 3 1e400\n", ", line 2: \"1e400\""},
  };
  // Each bad file logs its full path, the line number and the first token that fails; bytes
  // outside printable ASCII are quoted as \x escapes, a comma is no decimal mark, and "nan" and
  // the out-of-range "1e400" are refused.
  for (const auto& c : cases) {
    const std::string path = WriteFile(c.file, c.content);
    Answer(c.file);
    Trigger(c.command);
    EXPECT_EQ(Row(0), "Points not loaded.") << c.file;
    EXPECT_EQ(Row(1), "Error in file of points. " + path + c.where) << c.file;
    EXPECT_EQ(repository->ActiveSlot, cloud) << c.file;
    EXPECT_EQ(cloud->PointCount(), 7) << c.file;
    EXPECT_EQ(cloud->GetName(), name) << c.file;
    EXPECT_TRUE(cloud->Points[2].Selected) << c.file;
    EXPECT_FALSE(cloud->Points[5].Visible) << c.file;
    // The view's frame is the same as before the failed loads.
    EXPECT_EQ(OGLwin->grabFramebuffer(), before) << c.file;
  }
}

TEST_F(FileCommands, SavesWithNothingToWriteLogNothing) {
  msglog->Add("marker");
  Answer("empty.dat");
  Trigger("Save");
  Answer("none.txt");
  Trigger("SelToFile");
  Answer("none.lin");
  Trigger("Uloitlin1");
  // All three dialogs are still run, even though none of them ends in a written file.
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked.back(), "SaveDialog2: Save file");
  EXPECT_EQ(Row(0), "marker");
  // No file is created when there is nothing to write.
  EXPECT_FALSE(Exists("empty.dat"));
  EXPECT_FALSE(Exists("none.txt"));
  EXPECT_FALSE(Exists("none.lin"));
}

TEST_F(FileCommands, ExportWritesTheSelectedPoints) {
  WriteFile("p.txt", ThreePoints);
  ASSERT_TRUE(repository->LoadTxt("p.txt"));
  repository->SelectAll();
  Answer("sel.txt");
  Trigger("SelToFile");
  EXPECT_EQ(Row(0), "File saved.");
  EXPECT_TRUE(Exists("sel.txt"));
}

TEST_F(FileCommands, FailedLineLoadIsReported) {
  // A short file is a valid file of no lines; only a missing one fails.
  Answer("missing.lin");
  Trigger("Nastlin1");
  EXPECT_EQ(Row(0), "Lines not loaded...");
  EXPECT_EQ(asked.back(), "OpenDialog2: Open file");
}

TEST_F(FileCommands, WriterErrorShowsInABoxAndTheProgramGoesOn) {
  WriteFile("p.txt", ThreePoints);
  ASSERT_TRUE(repository->LoadTxt("p.txt"));
  msglog->Add("marker");
  // A path into folders that don't exist makes the writer fail; its error goes to a message box
  // and not to the log.
  Answer("no/such/folder/p.dat");
  Trigger("Save");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Row(0), "marker");
  // A second save to a good path works, so the program goes on after the error.
  Answer("p.dat");
  Trigger("Save");
  EXPECT_EQ(Row(0), "File saved.");
}

}  // namespace
