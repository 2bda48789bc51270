// One session as a user works it, through the program's own windows: a
// point file opened from the File menu, everything selected, the view
// shown, counts and a distance measured, and a sphere fitted by the real
// fitting program into the protocol window. And a fit that waits for
// another copy of the program.
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <thread>

#include "FileLock.h"
#include "NumText.h"
#include "OrvanaGuiFixture.h"
#include "UnitRepository.h"
#include "UnitSelect.h"
#include "uOGLwin.h"
#include "unitFKelmo.h"
#include "unitKelmo.h"
#include "unitFunctions.h"
#include "unitProtokol.h"

namespace fs = std::filesystem;

namespace {

constexpr double Radius = 2.5, Cx = 10, Cy = -4, Cz = 1.5;
constexpr int PointCount = 80;

// Points spread evenly over the sphere, each moved along its normal by a
// small alternating amount, written as the scanner's text files are.
std::string SphereFile(std::vector<TVec3>& points) {
  std::string text;
  for (int i = 0; i < PointCount; ++i) {
    const double theta = std::acos(1 - 2 * (i + 0.5) / PointCount);
    const double phi = 2.39996322972865332 * i;
    const double r = Radius + ((i % 2 == 0) ? 0.002 : -0.002);
    char line[128];
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f\r\n", Cx + r * std::sin(theta) * std::cos(phi),
                  Cy + r * std::sin(theta) * std::sin(phi), Cz + r * std::cos(theta));
    text += line;
    double x = 0, y = 0, z = 0;
    std::sscanf(line, "%lf %lf %lf", &x, &y, &z);
    points.push_back({x, y, z});
  }
  return text;
}

QToolButton* PanelButton(QWidget* panel, const char* name) {
  auto* b = panel->findChild<QToolButton*>(QString::fromLatin1(name));
  EXPECT_NE(b, nullptr) << name;
  return b;
}

void Press(QWidget* panel, const char* name) {
  if (QToolButton* b = PanelButton(panel, name)) b->click();
}

void KeyUp(QWidget* w, int key) {
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &up);
}

// A left click in the view window at canvas pixel p (y from the top).
void LeftClick(QPoint p) {
  const QPointF at(p);
  QMouseEvent press(QEvent::MouseButtonPress, at, OGLwin->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(OGLwin, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, OGLwin->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(OGLwin, &release);
}

double Number(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  return std::stod(text);
}

using EndToEnd = OrvanaGui;

TEST_F(EndToEnd, OpenSelectMeasureAndFitASphereWithTheRealFittingProgram) {
  const fs::path kelmo = fs::path(TEST_BIN_DIR) / "kelmo";
  ASSERT_TRUE(fs::is_regular_file(kelmo)) << kelmo << " is built with the tests";
  fs::copy_file(kelmo, dir_ / "exe" / "kelmo");

  std::vector<TVec3> points;
  WriteFile("sphere.txt", SphereFile(points));

  // File > Open *.txt: the load line, and the view window shows the cloud.
  Answer("sphere.txt");
  Trigger("Open");
  ASSERT_EQ(Row(0), "Loaded 80 points.");
  ASSERT_TRUE(OGLwin->isVisible());
  Trigger("OGLWin");
  EXPECT_TRUE(OGLwin->isVisible());

  // Display > Selections, Select all; the count from the functions panel
  // and from the S key in the view window.
  Trigger("selection");
  ASSERT_TRUE(fSelect->isVisible());
  Press(fSelect, "SpeedButton2");
  Trigger("functions");
  ASSERT_TRUE(fFunctions->isVisible());
  Press(fFunctions, "SpeedButton7");
  EXPECT_EQ(Row(0), "Selected points = 80");
  KeyUp(OGLwin, Qt::Key_S);
  EXPECT_EQ(Row(0), "Selected points = 80");
  EXPECT_EQ(Row(1), "Selected points = 80");
  // Eighty points are no pair to measure.
  Press(fFunctions, "SpeedButton1");
  EXPECT_EQ(Row(0), "Wrong number of points.");

  // The fitting window from its tool button, the sphere, compute.
  Click("ToolButton23");
  ASSERT_TRUE(fKelmo->isVisible());
  fKelmo->ListView1->item(1)->setSelected(true);
  fKelmo->SpeedButton6->click();
  ASSERT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_TRUE(fProtokol->isVisible());
  const std::string report = fProtokol->Memo1->toPlainText().toStdString();
  TSphereFit fit;
  ASSERT_TRUE(ReadSphereFit(report, fit));
  EXPECT_NEAR(fit.R, Radius, 1e-3);
  EXPECT_NEAR(fit.X, Cx, 1e-3);
  EXPECT_NEAR(fit.Y, Cy, 1e-3);
  EXPECT_NEAR(fit.Z, Cz, 1e-3);
  EXPECT_NE(report.find("Number of points is: 80"), std::string::npos) << report;
  EXPECT_FALSE(Exists("exe/input.txt"));
  EXPECT_FALSE(Exists("exe/output.txt"));
  EXPECT_TRUE(Exists("exe/output_details.txt"));

  // Clear all, then pick the leftmost and the rightmost point on the
  // screen with two clicks and measure their slope distance.
  Press(fSelect, "SpeedButton1");
  OGLwin->grabFramebuffer();
  TPHolder* cloud = repository->ActiveSlot;
  int left = -1, right = -1;
  std::vector<QPoint> at(PointCount);
  for (int i = 0; i < PointCount; ++i) {
    long double wx = 0, wy = 0, wz = 0;
    ASSERT_TRUE(TPHolder::ProjectPoint(cloud->ViewRecord, cloud->Points[static_cast<std::size_t>(i)].Display,
                                       wx, wy, wz));
    at[static_cast<std::size_t>(i)] =
        QPoint(static_cast<int>(std::lround(static_cast<double>(wx))),
               OGLwin->ClientHeight() - static_cast<int>(std::lround(static_cast<double>(wy))));
    if (left < 0 || at[static_cast<std::size_t>(i)].x() < at[static_cast<std::size_t>(left)].x()) left = i;
    if (right < 0 || at[static_cast<std::size_t>(i)].x() > at[static_cast<std::size_t>(right)].x()) right = i;
  }
  ASSERT_GT(at[static_cast<std::size_t>(right)].x() - at[static_cast<std::size_t>(left)].x(), 50);
  LeftClick(at[static_cast<std::size_t>(left)]);
  LeftClick(at[static_cast<std::size_t>(right)]);
  Press(fFunctions, "SpeedButton7");
  ASSERT_EQ(Row(0), "Selected points = 2");
  int32_t first = 0, second = 0;
  ASSERT_TRUE(cloud->FindTwoSelected(first, second));
  const TVec3& p = points[static_cast<std::size_t>(first)];
  const TVec3& q = points[static_cast<std::size_t>(second)];
  const double expected = std::sqrt(static_cast<double>((p[0] - q[0]) * (p[0] - q[0]) +
                                                        (p[1] - q[1]) * (p[1] - q[1]) +
                                                        (p[2] - q[2]) * (p[2] - q[2])));
  Press(fFunctions, "SpeedButton1");
  const std::string slope = Row(0);
  const std::string label = "Slope distance = ";
  ASSERT_EQ(slope.rfind(label, 0), 0u) << slope;
  ASSERT_EQ(slope.back(), 'm') << slope;
  // Four decimals in metres.
  EXPECT_NEAR(Number(slope.substr(label.size(), slope.size() - label.size() - 1)), expected, 5.1e-5)
      << slope;
}


// Two copies of the program fitting in one program folder take turns: the
// one that finds the folder in use waits under the busy cursor and says so,
// and how to stop, in the status line, then shows its own job's report.
TEST_F(EndToEnd, AFitThatFindsTheProgramFolderInUseWaitsAndSaysSo) {
  TFakeKelmo fake(ExeFolder());
  fake.Install({.EchoJob = true});
  FillCloudWith(*repository->ActiveSlot, 5, 5, [](int32_t i) { return TVec3{1.0L * i, 2, 3}; });
  const QString waitingText = QStringLiteral("Waiting for another fit in the program's folder ...");
  // The other copy holds the folder's lock until this one is seen waiting
  // (or for ten seconds at most).
  const std::string lockPath = TKelmo(repository, ExeFolder()).LockPath();
  std::atomic<bool> locked{false}, seenWaiting{false};
  std::thread other([&] {
    TFolderLock lock(ExeFolder(), lockPath);
    lock.Lock();
    locked = true;
    for (int i = 0; i < 1000 && !seenWaiting; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool busy = false;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (Orvana_main->StatusText() != waitingText + " Esc cancels the fit.") return;
    const QCursor* c = QApplication::overrideCursor();
    busy = c != nullptr && c->shape() == Qt::BusyCursor;
    seenWaiting = true;
  });
  watch.start();
  fKelmo->ListView1->item(0)->setSelected(true);
  fKelmo->SpeedButton6->click();
  watch.stop();
  other.join();

  EXPECT_TRUE(seenWaiting);
  EXPECT_TRUE(busy);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(fProtokol->Memo1->toPlainText().toStdString(),  // the window shows CR LF as one end
            "plane\n0.0000 2.0000 3.0000\n1.0000 2.0000 3.0000\n2.0000 2.0000 3.0000\n"
            "3.0000 2.0000 3.0000\n4.0000 2.0000 3.0000\n");
  EXPECT_FALSE(Orvana_main->StatusText().startsWith(waitingText));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* w) : widget_(w) { w->installEventFilter(this); }
  ~PaintCounter() override { widget_->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }

 private:
  QWidget* widget_;
};

// While a fit waits for another copy's fit, the windows keep painting and
// answering with the program's own decimal separator: a second press of
// compute starts nothing, File > Save saves the cloud, and the cancel button
// ends the wait with nothing of the other fit touched.
TEST_F(EndToEnd, WhileAFitWaitsTheWindowsAnswerAndCancelEndsTheWait) {
  TFakeKelmo fake(ExeFolder());
  fake.Install({.EchoJob = true});
  FillCloudWith(*repository->ActiveSlot, 5, 5, [](int32_t i) { return TVec3{1.0L * i, 2, 3}; });
  TFolderLock other(ExeFolder(), TKelmo(repository, ExeFolder()).LockPath());
  ASSERT_TRUE(other.TryLock());
  TFakeKelmo::WriteText(ExeFolder() + "input.txt", "the other fit's job");
  PaintCounter paints(Orvana_main);
  int step = 0, paintsBefore = 0;
  char separatorWhileWaiting = 0;
  QTimer user;
  user.setInterval(0);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (step == 0 && !Orvana_main->StatusText().startsWith("Waiting for another fit")) return;
    switch (step++) {
      case 0:
        separatorWhileWaiting = DecimalSeparator;  // what other commands read numbers with
        paintsBefore = paints.count;
        Orvana_main->update();
        break;
      case 1:
        fKelmo->SpeedButton6->click();  // the fit is already in progress
        Answer("saved.dat");
        Trigger("Save");
        break;
      default:
        if (paints.count > paintsBefore) fKelmo->CancelButton->click();
        break;
    }
  });
  user.start();
  fKelmo->ListView1->item(0)->setSelected(true);
  EXPECT_FALSE(fKelmo->CancelButton->isEnabled());
  fKelmo->SpeedButton6->click();
  user.stop();

  EXPECT_GT(paints.count, paintsBefore);
  EXPECT_EQ(separatorWhileWaiting, ',');
  EXPECT_TRUE(Exists("saved.dat"));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(fake.Ran());
  EXPECT_EQ(fProtokol->Memo1->toPlainText(), "The fit was cancelled.\n");
  EXPECT_EQ(TFakeKelmo::ReadText(ExeFolder() + "input.txt"), "the other fit's job");
  EXPECT_TRUE(fKelmo->SpeedButton6->isEnabled());
  EXPECT_FALSE(fKelmo->CancelButton->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// While the fitting program runs, Esc in any window, or closing the main
// window, ends it; the folder is left as the previous run left it.
TEST_F(EndToEnd, EscOrClosingTheMainWindowEndsARunningFit) {
  const std::string folder = ExeFolder();
  ASSERT_EQ(::mkfifo((folder + "never").c_str(), 0600), 0);
  TFakeKelmo::WriteText(folder + "kelmo",
                        "#!/bin/sh\necho 'half a log' > output_details.txt\n: > started\nread x < never\n");
  ASSERT_EQ(::chmod((folder + "kelmo").c_str(), 0755), 0);
  FillCloudWith(*repository->ActiveSlot, 5, 5, [](int32_t i) { return TVec3{1.0L * i, 2, 3}; });
  fKelmo->ListView1->item(0)->setSelected(true);
  const struct {
    const char* what;
    std::function<void()> stop;
    bool protocolShown;
  } cases[] = {
      {"Esc in the view window",
       [] {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QCoreApplication::sendEvent(OGLwin, &esc);
       },
       true},
      {"closing the main window", [] { Orvana_main->close(); }, false},
  };
  for (const auto& c : cases) {
    TFakeKelmo::WriteText(folder + "output_details.txt", "the previous run's log\n");
    fs::remove(folder + "started");
    fProtokol->hide();
    QTimer user;
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
      if (fs::exists(folder + "started")) c.stop();
    });
    user.start();
    fKelmo->SpeedButton6->click();
    user.stop();
    if (c.protocolShown) {  // Esc: the key comes up after the fit
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(OGLwin, &release);
    }
    EXPECT_TRUE(fs::exists(folder + "started")) << c.what;
    EXPECT_EQ(fProtokol->isVisible(), c.protocolShown) << c.what;
    if (c.protocolShown) {
      EXPECT_EQ(fProtokol->Memo1->toPlainText(), "The fit was cancelled.\n");
    }
    int32_t last = 0;
    EXPECT_EQ(repository->ActiveSlot->CountSelected(last), 5) << c.what;  // the view's Esc did not act
    EXPECT_EQ(TFakeKelmo::ReadText(folder + "output_details.txt"), "the previous run's log\n") << c.what;
    EXPECT_FALSE(fs::exists(folder + "input.txt")) << c.what;
    EXPECT_FALSE(fs::exists(folder + "output.txt")) << c.what;
    EXPECT_TRUE(boxes.empty()) << c.what;
  }
}

}  // namespace
