// The compute command of the fitting window without the window: the choice
// and one run against a stand-in fitting program.
#include "FitCommand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "ModelTestSupport.h"
#include "NumText.h"
#include "Platform.h"
#include "UnitRepository.h"
#include "unitKelmo.h"

namespace {

TEST(ChooseFit, OnlyTheRadiusFigureReadsTheRadiusField) {
  const struct {
    const char* what;
    int figure;
    const char* radius;
    TFitChoice choice;
    const char* constants;
  } cases[] = {
      {"no figure", -1, "2.5", TFitChoice::NoFigure, ""},
      {"no figure, bad radius", -1, "x", TFitChoice::NoFigure, ""},
      {"plane ignores the field", 0, "x", TFitChoice::Ready, ""},
      {"sphere with radius", KelmoSphereRadiusFigure, " 2.5 ", TFitChoice::Ready, "2.5"},
      {"sphere with an empty radius", KelmoSphereRadiusFigure, "", TFitChoice::BadRadius, ""},
      {"sphere with a zero radius", KelmoSphereRadiusFigure, "0", TFitChoice::BadRadius, ""},
      {"the field after a failed try", KelmoSphereRadiusFigure, "Error", TFitChoice::BadRadius, ""},
  };
  DotSeparatorScope dot;
  for (const auto& c : cases) {
    std::string constants;
    EXPECT_EQ(ChooseFit(c.figure, c.radius, constants), c.choice) << c.what;
    EXPECT_EQ(constants, c.constants) << c.what;
  }
}

class FitRun : public TestFolder {
 protected:
  FitRun() : TestFolder("orvana fit ") {}
  void Fill(int32_t selected) {
    FillCloudWith(*repo_.ActiveSlot, 6, selected, [](int32_t i) {
      return TVec3{static_cast<long double>(i), 1.0L, 0.0L};
    });
  }
  // A fit of the 6 points that must stop with `error` in its message before kelmo starts,
  // leaving the caller's report as it was.
  void ExpectRefusedBeforeStart(const TFakeKelmo& fake, const std::string& error) {
    Fill(6);
    TKelmo kelmo(&repo_, folder_);
    std::string report = "unchanged";
    try {
      RunFit(kelmo, 0, "", report);
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fake.Ran());
    EXPECT_EQ(report, "unchanged");
  }
  TRepository repo_;
};

TEST_F(FitRun, ReportComesBackAndTheExchangeFilesGo) {
  TFakeKelmo fake(folder_);
  fake.Install({.Output = "report\n"});
  Fill(6);
  TKelmo kelmo(&repo_, folder_);
  std::string report;
  EXPECT_TRUE(RunFit(kelmo, 1, "", report));
  EXPECT_EQ(report, "report\n");
  EXPECT_EQ(fake.JobSeen().substr(0, 8), "sphere\r\n");
  EXPECT_FALSE(Exists("input.txt"));
  EXPECT_FALSE(Exists("output.txt"));
}

TEST_F(FitRun, TooFewSelectedPointsRunNothing) {
  TFakeKelmo fake(folder_);
  fake.Install({.Output = "report\n"});
  Fill(3);
  TKelmo kelmo(&repo_, folder_);
  std::string report = "unchanged";
  EXPECT_FALSE(RunFit(kelmo, 1, "", report));
  EXPECT_EQ(report, "unchanged");
  EXPECT_FALSE(fake.Ran());
}

TEST_F(FitRun, NoReportThrowsAndLeavesNoJob) {
  TFakeKelmo fake(folder_);
  fake.Install({.WriteOutput = false});
  Fill(6);
  TKelmo kelmo(&repo_, folder_);
  std::string report;
  EXPECT_THROW(RunFit(kelmo, 0, "", report), EInOutError);
  EXPECT_TRUE(fake.Ran());
  EXPECT_FALSE(Exists("input.txt"));
}

// A failed run says how it failed, in the program's words, and never shows
// the report an earlier run left.
TEST_F(FitRun, AFailedRunReportsItsFailureAndNeverAnOldReport) {
  const struct {
    const char* what;
    TFakeKelmoPlan plan;
    const char* report;
  } cases[] = {
      {"exit 2 with a text",
       {.ExitCode = 2, .WriteOutput = false,
        .ErrorText = "kelmo: the results can't be written: output.txt can't be replaced\n"},
       "Kelmo failed with exit status 2.\n"
       "kelmo: the results can't be written: output.txt can't be replaced\n"},
      {"exit 3 without a word", {.ExitCode = 3, .WriteOutput = false},
       "Kelmo failed with exit status 3.\n"},
      {"killed by a signal", {.WriteOutput = false, .ErrorText = "dying", .Signal = SIGKILL},
       "Kelmo was ended by signal 9 (Killed).\ndying\n"},
      // The log could not be written, the report could: both are shown.
      {"exit 2 after this run's report",
       {.ExitCode = 2, .Output = "new report\n", .ErrorText = "kelmo: no log\n"},
       "Kelmo failed with exit status 2.\nkelmo: no log\n\nnew report\n"},
      {"ok", {.Output = "new report\n"}, "new report\n"},
  };
  TFakeKelmo fake(folder_);
  Fill(6);
  for (const auto& c : cases) {
    fake.InstallOverStaleReport(c.plan);
    TKelmo kelmo(&repo_, folder_);
    std::string report;
    ASSERT_TRUE(RunFit(kelmo, 0, "", report)) << c.what;
    EXPECT_EQ(report, c.report) << c.what;
    EXPECT_FALSE(Exists("input.txt")) << c.what;
    EXPECT_FALSE(Exists("output.txt")) << c.what;
  }
}

TEST_F(FitRun, AnOldReportThatCannotBeRemovedStopsTheFitBeforeItStarts) {
  TFakeKelmo fake(folder_);
  fake.Install({.Output = "new report\n"});
  std::filesystem::create_directories(dir_ / "output.txt");
  Write("output.txt/old", "old report\n");
  ExpectRefusedBeforeStart(fake, "output.txt\": Is a directory");
  EXPECT_FALSE(Exists("input.txt"));
  EXPECT_EQ(Read(Path("output.txt/old")), "old report\n");
}

TEST_F(FitRun, AReadOnlyJobFileStopsTheFitBeforeItStarts) {
  TFakeKelmo fake(folder_);
  fake.Install({});
  const std::string job = Write("input.txt", "the user's own\r\n");
  ASSERT_EQ(::chmod(job.c_str(), 0444), 0);
  ExpectRefusedBeforeStart(fake, "input.txt\": Permission denied");
  EXPECT_EQ(Read(job), "the user's own\r\n");
}

}  // namespace
