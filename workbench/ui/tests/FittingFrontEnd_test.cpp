// The fitting road from the selected points of the active cloud through the
// fitting window to the protocol window, with a fake fitting program and
// once with the real one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

#include <climits>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "../../tests/LanguageGuard.h"
#include "../../tests/ModelTestSupport.h"
#include "NumText.h"
#include "UiSupport.h"
#include "UnitRepository.h"
#include "unitFKelmo.h"
#include "unitKelmo.h"
#include "unitProtokol.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder, and the fitting code is pointed at that folder through
// ExeFolderOverride. The fixture then builds fresh global repository, fKelmo and fProtokol objects
// and collects exception texts and message-box texts so that tests can check them instead of
// letting them block.
class FittingFrontEnd : public TestFolder {
 protected:
  FittingFrontEnd() : TestFolder("orvana fit ") {}

  // Builds one QApplication for the whole suite, and only if none exists yet. argc and argv are
  // static because QApplication keeps referring to them for as long as it lives.
  static void SetUpTestSuite() {
    if (QApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "FittingFrontEnd_test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
  }

  // TestFolder::SetUp runs first so that folder_ names an existing folder before it becomes the
  // program folder. Judging by folder_ + "input.txt" elsewhere, folder_ ends with a separator.
  void SetUp() override {
    TestFolder::SetUp();
    ExeFolderOverride = folder_;
    ExceptionBoxHook = [this](const std::string& text) { exceptions_.push_back(text); };
    repository = new TRepository;
    fKelmo = new TfKelmo;
    fProtokol = new TfProtokol;
  }

  // Tears down in the reverse order of SetUp and nulls each global, so a later test never sees a
  // deleted window or repository.
  void TearDown() override {
    delete fProtokol;
    fProtokol = nullptr;
    delete fKelmo;
    fKelmo = nullptr;
    delete repository;
    repository = nullptr;
    ExceptionBoxHook = nullptr;
    ExeFolderOverride.clear();
    TestFolder::TearDown();
  }

  // n points of the active cloud, the first `selected` of them selected.
  static void FillCloud(int32_t n, int32_t selected) {
    // Point i lies at (0.5i, 1+i, -0.25i); for example, i = 2 gives (1, 3, -0.5). All points are
    // distinct and lie on one line, which is enough for the job-writing checks but not for a real
    // fit.
    FillCloudWith(*repository->ActiveSlot, n, selected, [](int32_t i) {
      return TVec3{0.5L * i, 1.0L + i, -0.25L * i};
    });
  }

  // clearSelection runs first so that at most one figure is chosen; -1 leaves none chosen, which
  // ItemIndex reports as -1.
  static void Choose(int figure) {
    fKelmo->ListView1->clearSelection();
    if (figure >= 0) fKelmo->ListView1->item(figure)->setSelected(true);
  }

  // Presses the compute button as the user does; a message box that comes up
  // is read and closed.
  void Compute() {
    // The click runs the command synchronously, and a modal box runs its own event loop. This
    // timer therefore fires inside that loop, records the box text in boxes_ and closes the box,
    // so the command can go on. The timer dies when Compute returns.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes_.push_back(box->text().toStdString());
        box->done(QMessageBox::Ok);
      }
    });
    poll.start();
    fKelmo->SpeedButton6->click();
  }

  std::vector<std::string> exceptions_;
  std::vector<std::string> boxes_;
  // Every test starts with ',' as the separator, so each one can check that the command leaves
  // DecimalSeparator at ','.
  const TLanguageGuard comma_{','};  // the program's separator, whatever came before
};

// ---- the two windows

TEST_F(FittingFrontEnd, FittingWindowOffersTheNineFiguresWithTheirPictures) {
  EXPECT_EQ(fKelmo->objectName(), "fKelmo");
  EXPECT_EQ(fKelmo->windowTitle(), "Kelmo");
  QListWidget* list = fKelmo->findChild<QListWidget*>("ListView1");
  ASSERT_NE(list, nullptr);
  const QStringList captions = {"Plane",    "Sphere", "Sphere with Radius", "Line 3d",         "Circle 3d",
                                "Cilinder", "Cone",   "Torus",              "Eliptic Cylinder"};
  ASSERT_EQ(list->count(), captions.size());
  EXPECT_EQ(list->iconSize(), QSize(200, 120));
  for (int i = 0; i < list->count(); ++i) {
    EXPECT_EQ(list->item(i)->text(), captions[i]);
    const QImage picture = fKelmo->ImageList1[i].toImage();
    EXPECT_EQ(picture.size(), QSize(200, 120)) << i;
    // Compares each picture with every earlier one, so no two of the nine share an image.
    for (int k = 0; k < i; ++k)
      EXPECT_NE(picture, fKelmo->ImageList1[k].toImage()) << "pictures " << k << " and " << i;
  }
  EXPECT_EQ(fKelmo->ItemIndex(), -1);

  auto* edit = fKelmo->findChild<QLineEdit*>("LabeledEdit1");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(fKelmo->LabeledEdit1Label->text(), "Sphere radius");
  auto* button = fKelmo->findChild<QToolButton*>("SpeedButton6");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QString::fromUtf8("Vypočítat"));
}

TEST_F(FittingFrontEnd, ProtocolWindowShowsTheReportInCourierAndClears) {
  EXPECT_EQ(fProtokol->objectName(), "fProtokol");
  EXPECT_EQ(fProtokol->windowTitle(), "  Protocol");
  auto* memo = fProtokol->findChild<QPlainTextEdit*>("Memo1");
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->font().family(), "Courier New");
  EXPECT_EQ(memo->font().pointSize(), 10);
  memo->setPlainText("report");
  // ToolButton1 leaves the memo's text as it is; ToolButton2 clears it.
  fProtokol->findChild<QToolButton*>("ToolButton1")->click();
  EXPECT_EQ(memo->toPlainText(), "report");
  fProtokol->findChild<QToolButton*>("ToolButton2")->click();
  EXPECT_TRUE(memo->toPlainText().isEmpty());
}

// ---- the compute command

TEST_F(FittingFrontEnd, ComputeWritesTheJobOnlyForAChosenFigureAndEnoughPoints) {
  struct Case {
    int selected;
    int figure;  // -1: none chosen
    const char* radius;
    bool written;
    const char* constants;  // the job's constants line, "" for none
    const char* field;      // the radius field afterwards
    const char* protocol;   // what the protocol window shows; nullptr: it stays hidden
  };
  const char* const report = "fake report\n";
  const char* const tooFew = "The figure needs at least 4 points; selected: 3\n";
  // Sphere with Radius (item 2) accepts only a finite positive plain decimal with '.' and writes
  // it trimmed and normalized: "1.50" is written as 1.5 and " 3 " as 3. A refused value replaces
  // the field with "Error", and nothing runs.
  const Case cases[] = {
      {3, 1, "", false, "", "", tooFew},
      {4, 1, "", true, "", "", report},
      {10, -1, "2.5", false, "", "2.5", nullptr},
      {10, 0, "abc", true, "", "abc", report},  // only item 2 reads the field
      {10, 8, "2.5", true, "", "2.5", report},
      {10, 2, "1.5", true, "1.5", "1.5", report},
      {10, 2, "1.50", true, "1.5", "1.50", report},
      {10, 2, " 3 ", true, "3", " 3 ", report},
      {10, 2, "1,5", false, "", "Error", nullptr},
      {10, 2, "inf", false, "", "Error", nullptr},
      {10, 2, "0x1p3", false, "", "Error", nullptr},
      {10, 2, "-2.5", false, "", "Error", nullptr},  // kelmo would fit a negative radius
      {10, 2, "0", false, "", "Error", nullptr},
      {10, 2, "1e400", false, "", "Error", nullptr},  // beyond a double: kelmo finds no constant
      {10, 2, "", false, "", "Error", nullptr},
      // The field is read before the points are counted.
      {3, 2, "abc", false, "", "Error", nullptr},
      {3, 2, "2.5", false, "", "2.5", tooFew},
  };
  // The fake is installed once for all cases; only its evidence files are removed before each
  // case.
  TFakeKelmo fake(folder_);
  fake.Install({});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.selected << " selected, figure " << c.figure
                                      << ", radius \"" << c.radius << '"');
    // Removing these files makes SawJob and Ran report only the current case.
    fs::remove(dir_ / "fake_input_seen.txt");
    fs::remove(dir_ / "fake_record.txt");
    fProtokol->hide();
    fProtokol->Memo1->clear();
    // There are always ten points; only how many of them are selected changes between cases.
    FillCloud(10, c.selected);
    Choose(c.figure);
    fKelmo->LabeledEdit1->setText(c.radius);

    Compute();

    EXPECT_EQ(fake.SawJob(), c.written);
    EXPECT_EQ(fake.Ran(), c.written);
    EXPECT_EQ(fKelmo->LabeledEdit1->text().toStdString(), c.field);
    EXPECT_EQ(DecimalSeparator, ',');
    EXPECT_EQ(fProtokol->isVisible(), c.protocol != nullptr);
    EXPECT_EQ(fProtokol->Memo1->toPlainText().toStdString(), c.protocol ? c.protocol : "");
    EXPECT_TRUE(exceptions_.empty());
    EXPECT_TRUE(boxes_.empty());
    if (c.written) {
      const std::string job = fake.JobSeen();
      const std::size_t at = job.find("constants\r\n");
      if (*c.constants == '\0') {
        EXPECT_EQ(at, std::string::npos) << job;
      } else {
        ASSERT_NE(at, std::string::npos) << job;
        EXPECT_EQ(job.substr(at), "constants\r\n" + std::string(c.constants) + "\r\n");
      }
      // The job has one header line, one line per selected point, and two more when constants are
      // written. For ten points with radius 1.5 that is 1 + 10 + 2 = 13 line ends; for four points
      // and the plain sphere it is 1 + 4 = 5.
      EXPECT_EQ(static_cast<int>(std::count(job.begin(), job.end(), '\n')),
                1 + c.selected + (*c.constants ? 2 : 0));
    }
    // The job file is gone afterwards in every case, whether or not it was written.
    EXPECT_FALSE(Exists("input.txt"));
  }
}

TEST_F(FittingFrontEnd, AfterARunOnlyTheIterationLogAndTheLockFileStayAndTheFolderIsCurrent) {
  TFakeKelmo fake(folder_);
  TFakeKelmoPlan plan;
  plan.Output = "first report\n";
  fake.Install(plan);
  FillCloud(6, 6);
  Choose(0);
  Compute();
  EXPECT_EQ(fProtokol->Memo1->toPlainText(), "first report\n");
  EXPECT_FALSE(Exists("input.txt"));
  EXPECT_FALSE(Exists("output.txt"));
  EXPECT_TRUE(Exists("output_details.txt"));
  EXPECT_TRUE(Exists("kelmo.lock"));  // removed, it would let two fits hold two locks at once
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // After the run the process is back in the test folder as its current directory.
  EXPECT_EQ(std::string(cwd), dir_.string());
  const std::string record = fake.Record();
  // The fake records that it got no arguments and ran with the program folder as its working
  // directory.
  EXPECT_NE(record.find("argc=0\n"), std::string::npos) << record;
  EXPECT_NE(record.find("cwd=" + dir_.string() + "\n"), std::string::npos) << record;

  // A second run replaces the report.
  plan.Output = "second report\n";
  // Reinstalling the fake with the changed plan makes it write the second report.
  fake.Install(plan);
  Compute();
  EXPECT_EQ(fProtokol->Memo1->toPlainText(), "second report\n");
  fProtokol->ToolButton2->click();
  EXPECT_TRUE(fProtokol->Memo1->toPlainText().isEmpty());
}

// While the fitting program runs, the busy cursor shows (the windows still
// answer); afterwards it is gone.
TEST_F(FittingFrontEnd, TheBusyCursorShowsWhileTheFitRuns) {
  TFakeKelmo fake(folder_);
  fake.Install({});
  FillCloud(6, 6);
  Choose(0);
  QObject context;
  bool fired = false, busy = false;
  // This zero-delay timer can fire only if events are processed while the fit runs. So fired shows
  // that the windows still answer, and busy captures the cursor at that moment.
  QTimer::singleShot(0, &context, [&] {
    fired = true;
    const QCursor* c = QApplication::overrideCursor();
    busy = c != nullptr && c->shape() == Qt::BusyCursor;
  });
  Compute();
  ASSERT_TRUE(fake.Ran());
  ASSERT_TRUE(fired);
  EXPECT_TRUE(busy);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The user sees that the fit failed and why, never an earlier run's report
// as this run's result: in the window's text and in its pixels.
TEST_F(FittingFrontEnd, AFailedRunShowsItsFailureInTheProtocolWindowAndNoOldReport) {
  const struct {
    const char* what;
    TFakeKelmoPlan plan;
    const char* first;  // the protocol's first line
    const char* said;   // the program's own text
    // Six selected points unless a case says otherwise; the "too few points" case uses 2, which is
    // below the 4 the figure needs.
    int selected = 6;
  } cases[] = {
      {"too few points", {}, "The figure needs at least 4 points; selected: 2", "", 2},
      {"not executable", {.Executable = false}, "Kelmo could not be started: Permission denied",
       ""},
      {"no report", {.WriteOutput = false, .ConsoleText = "kelmo: said on standard output\n"},
       "Kelmo wrote no report.", "kelmo: said on standard output"},
      {"exit 2",
       {.ExitCode = 2, .WriteOutput = false,
        .ErrorText = "kelmo: the results can't be written: output.txt can't be replaced: "
                     "Operation not permitted\n"},
       "Kelmo failed with exit status 2.",
       "kelmo: the results can't be written: output.txt can't be replaced: Operation not permitted"},
      {"killed", {.WriteOutput = false, .ErrorText = "kelmo: dying\n", .Signal = SIGKILL},
       "Kelmo was ended by signal 9 (Killed).", "kelmo: dying"},
  };
  TFakeKelmo fake(folder_);
  Choose(0);
  // A fixed size makes the pixel grabs before and after comparable.
  fProtokol->resize(800, 464);
  for (const auto& c : cases) {
    FillCloud(6, c.selected);
    fs::remove(dir_ / "fake_record.txt");
    // Each case starts with an old report already in the folder, so a run that writes none cannot
    // show the old one as its result.
    fake.InstallOverStaleReport(c.plan);
    fProtokol->hide();
    fProtokol->Memo1->setPlainText("stale report\n");  // the window's last report, too
    // The memo's pixels with the stale text, taken before compute, so the test can prove the
    // screen changed and not just the text.
    const QImage oldPixels = fProtokol->Memo1->viewport()->grab().toImage();
    Compute();
    // The fake runs only when at least 4 points are selected and it is executable.
    EXPECT_EQ(fake.Ran(), c.selected >= 4 && c.plan.Executable) << c.what;
    EXPECT_TRUE(exceptions_.empty()) << c.what;
    ASSERT_TRUE(fProtokol->isVisible()) << c.what;
    const QString text = fProtokol->Memo1->toPlainText();
    EXPECT_EQ(text.section('\n', 0, 0), c.first) << c.what;
    EXPECT_TRUE(text.contains(c.said)) << c.what << ": " << text.toStdString();
    EXPECT_FALSE(text.contains("stale report")) << c.what;
    // Lets the pending repaint happen before the second grab.
    QCoreApplication::processEvents();
    EXPECT_NE(fProtokol->Memo1->viewport()->grab().toImage(), oldPixels) << c.what;
    EXPECT_FALSE(Exists("input.txt")) << c.what;
    // A fit refused for too few points leaves the old output.txt in place; every run that starts
    // leaves none.
    EXPECT_EQ(Exists("output.txt"), c.selected < 4) << c.what;  // a refused fit touches nothing
  }
  EXPECT_EQ(DecimalSeparator, ',');
}

TEST_F(FittingFrontEnd, AnOldReportThatCannotBeRemovedStopsTheFitWithAMessage) {
  TFakeKelmo fake(folder_);
  fake.Install({.Output = "new report\n"});
  // A directory named output.txt cannot be removed as an old report, so the fit must stop before
  // running. The file inside it stays untouched.
  fs::create_directories(dir_ / "output.txt");
  TFakeKelmo::WriteText(folder_ + "output.txt/old", "old report\n");
  FillCloud(6, 6);
  Choose(0);
  Compute();
  EXPECT_FALSE(fake.Ran());
  ASSERT_EQ(exceptions_.size(), 1u);
  EXPECT_NE(exceptions_[0].find("output.txt\": Is a directory"), std::string::npos) << exceptions_[0];
  EXPECT_FALSE(fProtokol->isVisible());
  EXPECT_FALSE(Exists("input.txt"));
  EXPECT_EQ(TFakeKelmo::ReadText(folder_ + "output.txt/old"), "old report\n");
  EXPECT_EQ(DecimalSeparator, ',');
}

TEST_F(FittingFrontEnd, AReadOnlyJobFileStopsTheFitWithAMessage) {
  TFakeKelmo fake(folder_);
  fake.Install({});
  TFakeKelmo::WriteText(folder_ + "input.txt", "the user's own\r\n");
  // The user's job file is made read-only. The fit must stop before running, and that file must
  // keep its content.
  ASSERT_EQ(::chmod((folder_ + "input.txt").c_str(), 0444), 0);
  FillCloud(6, 6);
  Choose(0);
  fProtokol->Memo1->setPlainText("stale report\n");
  Compute();
  EXPECT_FALSE(fake.Ran());
  ASSERT_EQ(exceptions_.size(), 1u);
  EXPECT_NE(exceptions_[0].find("input.txt\": Permission denied"), std::string::npos) << exceptions_[0];
  EXPECT_FALSE(fProtokol->isVisible());
  EXPECT_TRUE(fProtokol->Memo1->toPlainText().isEmpty());  // the box says why, no old report stands
  EXPECT_EQ(TFakeKelmo::ReadText(folder_ + "input.txt"), "the user's own\r\n");
}

TEST_F(FittingFrontEnd, AMissingProgramIsReportedAndNothingElseHappens) {
  FillCloud(6, 6);
  Choose(2);
  fKelmo->LabeledEdit1->setText("abc");
  // The first compute finds no program at all.
  Compute();
  // The second compute finds a directory with the program's name, which must be refused the same
  // way.
  fs::create_directory(dir_ / "kelmo");  // a folder of that name is no program
  Compute();
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Kelmo.exe missing!", "Kelmo.exe missing!"}));
  // With figure 2, "abc" would become "Error" if the field were read. Its staying "abc" shows that
  // the missing program is found before the field is read.
  EXPECT_EQ(fKelmo->LabeledEdit1->text(), "abc");
  EXPECT_FALSE(Exists("input.txt"));
  EXPECT_FALSE(fProtokol->isVisible());
  EXPECT_EQ(DecimalSeparator, ',');
  EXPECT_TRUE(exceptions_.empty());
}

// ---- with the real fitting program

TEST_F(FittingFrontEnd, TheRealKelmoFitsASphereIntoTheProtocolWindow) {
  const fs::path kelmo = fs::path(TEST_BIN_DIR) / "kelmo";
  ASSERT_TRUE(fs::is_regular_file(kelmo)) << kelmo << " is built with the tests";
  // The real fitting program, built with the tests, is copied into the program folder.
  fs::copy_file(kelmo, dir_ / "kelmo");

  // 80 points spread over a sphere of radius 2.5 about (10, -4, 1.5), each
  // moved along its normal by a small alternating amount.
  const long double radius = 2.5L, cx = 10, cy = -4, cz = 1.5L;
  const int n = 80;
  TPHolder* cloud = repository->ActiveSlot;
  cloud->SetPointCount(n);
  // Theta from acos gives bands of equal area, and phi steps by a fixed angle per point. r
  // alternates between 2.502 and 2.498, so for i = 0, r = 2.502 at theta = acos(0.9875). The fit
  // must average out the 0.002 offset to within the 1e-3 tolerance.
  for (int i = 0; i < n; ++i) {
    const long double theta = std::acos(1 - 2 * (i + 0.5L) / n);
    const long double phi = 2.39996322972865332L * i;
    const long double r = radius + ((i % 2 == 0) ? 0.002L : -0.002L);
    TPointRec rec;
    rec.Input = {cx + r * std::sin(theta) * std::cos(phi), cy + r * std::sin(theta) * std::sin(phi),
                 cz + r * std::cos(theta)};
    // The display copy mirrors y, while the fit reads the input coordinates.
    rec.Display = {rec.Input[0], -rec.Input[1], rec.Input[2]};
    rec.Visible = true;
    cloud->AddPoint(rec);
  }
  cloud->SelectAll();
  Choose(1);
  Compute();

  ASSERT_TRUE(exceptions_.empty()) << exceptions_[0];
  ASSERT_TRUE(fProtokol->isVisible());
  const std::string report = fProtokol->Memo1->toPlainText().toStdString();
  TSphereFit fit;
  ASSERT_TRUE(ReadSphereFit(report, fit));
  EXPECT_NEAR(fit.R, 2.5, 1e-3);
  EXPECT_NEAR(fit.X, 10, 1e-3);
  EXPECT_NEAR(fit.Y, -4, 1e-3);
  EXPECT_NEAR(fit.Z, 1.5, 1e-3);
  EXPECT_NE(report.find("Number of points is: 80"), std::string::npos) << report;
  EXPECT_FALSE(Exists("input.txt"));
  EXPECT_FALSE(Exists("output.txt"));
  EXPECT_TRUE(Exists("output_details.txt"));
  EXPECT_EQ(DecimalSeparator, ',');
}

// A user's hand-written job behind a link in the program folder (the job of
// a figure the window does not offer) is never written through: the fit
// replaces the link, the real fitting program fits the selection, and the
// user's job stays as it was.
TEST_F(FittingFrontEnd, AHandWrittenJobBehindALinkStaysAsItWas) {
  const fs::path kelmo = fs::path(TEST_BIN_DIR) / "kelmo";
  ASSERT_TRUE(fs::is_regular_file(kelmo)) << kelmo << " is built with the tests";
  fs::copy_file(kelmo, dir_ / "kelmo");
  fs::create_directory(dir_ / "mine");
  const std::string handJob =
      "sphere\r\n3 0 0\r\n0 3 0\r\n-3 0 0\r\n0 -3 0\r\n0 0 3\r\n";  // six lines
  TFakeKelmo::WriteText(folder_ + "mine/myjob.txt", handJob);
  // input.txt is a link into mine/. The fit must replace the link itself, not write through it to
  // the hand-written job.
  fs::create_symlink("mine/myjob.txt", dir_ / "input.txt");
  // 57 points of the plane z = 0.5 with a small alternating offset.
  FillCloudWith(*repository->ActiveSlot, 57, 57, [](int32_t i) {
    // Eight points per row, 0.1 apart; i = 9 gives (0.1, 0.1, 0.499). z alternates 0.5 ± 0.001
    // about the plane.
    return TVec3{0.1L * (i % 8), 0.1L * (i / 8), 0.5L + (i % 2 == 0 ? 0.001L : -0.001L)};
  });
  Choose(0);
  Compute();
  ASSERT_TRUE(exceptions_.empty()) << exceptions_[0];
  const std::string report = fProtokol->Memo1->toPlainText().toStdString();
  EXPECT_NE(report.find("plane"), std::string::npos) << report;
  EXPECT_NE(report.find("Number of points is: 57"), std::string::npos) << report;
  EXPECT_EQ(TFakeKelmo::ReadText(folder_ + "mine/myjob.txt"), handJob);
  // symlink_status looks at the link itself, so this also fails if a dangling link is left behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "input.txt")));
  // mine/ still holds only the user's file, so nothing was created beside the link's target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "mine"), fs::directory_iterator()), 1);
}

}  // namespace
