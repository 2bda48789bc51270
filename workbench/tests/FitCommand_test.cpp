// The compute command of the fitting window without the window: the choice
// and one run against a stand-in fitting program.
#include "FitCommand.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "FileLock.h"
#include "ModelTestSupport.h"
#include "NumText.h"
#include "Platform.h"
#include "UnitRepository.h"
#include "msg.h"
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

// Every fit that brings no report says why, in the program's words where it
// has any, and never shows the report an earlier run left.
TEST_F(FitRun, AFitWithoutItsReportSaysWhyAndNeverShowsAnOldReport) {
  const struct {
    const char* what;
    TFakeKelmoPlan plan;
    int selected;   // of the 6 points
    int nonFinite;  // of the selected ones
    const char* report;
  } cases[] = {
      {"too few points", {}, 3, 0, "The figure needs at least 4 points; selected: 3\n"},
      {"too few finite points", {}, 6, 3,
       "The figure needs at least 4 points; selected: 6\nPoints not used: non-finite: 3\n"},
      {"not executable", {.Executable = false}, 6, 0,
       "Kelmo could not be started: Permission denied\n"},
      {"exit 2 with a text",
       {.ExitCode = 2, .WriteOutput = false,
        .ErrorText = "kelmo: the results can't be written: output.txt can't be replaced\n"},
       6, 0,
       "Kelmo failed with exit status 2.\n"
       "kelmo: the results can't be written: output.txt can't be replaced\n"},
      {"exit 2, the job unreadable",
       {.ExitCode = 2, .WriteOutput = false,
        .ErrorText = "kelmo: input.txt can't be read: Permission denied\n"},
       6, 0,
       "Kelmo failed with exit status 2.\n"
       "kelmo: input.txt can't be read: Permission denied\n"},
      {"exit 3 without a word", {.ExitCode = 3, .WriteOutput = false}, 6, 0,
       "Kelmo failed with exit status 3.\n"},
      {"killed by a signal", {.WriteOutput = false, .ErrorText = "dying", .Signal = SIGKILL}, 6, 0,
       "Kelmo was ended by signal 9 (Killed).\ndying\n"},
      // The log could not be written, the report could: both are shown.
      {"exit 2 after this run's report",
       {.ExitCode = 2, .Output = "new report\n", .ErrorText = "kelmo: no log\n"}, 6, 0,
       "Kelmo failed with exit status 2.\nkelmo: no log\n\nnew report\n"},
      {"a good end without a report", {.WriteOutput = false}, 6, 0, "Kelmo wrote no report.\n"},
      {"no report, text on both console streams",
       {.WriteOutput = false, .ErrorText = "on standard error\n",
        .ConsoleText = "on standard output\n"},
       6, 0, "Kelmo wrote no report.\non standard output\non standard error\n"},
      {"ok", {.Output = "new report\n"}, 6, 0, "new report\n"},
  };
  TFakeKelmo fake(folder_);
  for (const auto& c : cases) {
    Fill(c.selected);
    for (int i = 0; i < c.nonFinite; ++i)
      repo_.ActiveSlot->Points[static_cast<std::size_t>(i)].Input[static_cast<std::size_t>(i % 3)] =
          std::numeric_limits<long double>::quiet_NaN();
    std::filesystem::remove(dir_ / "fake_record.txt");
    fake.InstallOverStaleReport(c.plan);
    TKelmo kelmo(&repo_, folder_);
    std::string report = "stale report\n";  // what the protocol window showed last
    const bool enough = c.selected - c.nonFinite >= 4;
    EXPECT_EQ(RunFit(kelmo, 0, "", report), enough && c.plan.Executable) << c.what;
    EXPECT_EQ(report, c.report) << c.what;
    EXPECT_EQ(fake.Ran(), enough && c.plan.Executable) << c.what;
    EXPECT_FALSE(Exists("input.txt")) << c.what;
    EXPECT_EQ(Exists("output.txt"), !enough) << c.what;  // a fit refused at once touches nothing
  }
}

// A point with a coordinate that is not a number is left out of the job (the
// fitting program would end its point list there) and counted in the log.
TEST_F(FitRun, NonFinitePointsAreLeftOutOfTheJobAndCounted) {
  constexpr long double inf = std::numeric_limits<long double>::infinity();
  const long double bad[] = {std::numeric_limits<long double>::quiet_NaN(), inf, -inf};
  FillCloudWith(*repo_.ActiveSlot, 9, 9, [&](int32_t i) {
    return i % 3 == 1 ? TVec3{0, 0, bad[i / 3]} : TVec3{1.0L * i, 0, 0};
  });
  TFakeKelmo fake(folder_);
  fake.Install({});
  TMsg log;
  msglog = &log;
  TKelmo kelmo(&repo_, folder_);
  std::string report;
  const bool ran = RunFit(kelmo, 0, "", report);
  msglog = nullptr;
  EXPECT_TRUE(ran);
  EXPECT_EQ(fake.JobSeen(),
            "plane\r\n0.0000 0.0000 0.0000\r\n2.0000 0.0000 0.0000\r\n3.0000 0.0000 0.0000\r\n"
            "5.0000 0.0000 0.0000\r\n6.0000 0.0000 0.0000\r\n8.0000 0.0000 0.0000\r\n");
  EXPECT_EQ(log.Cell(0), "Points not used: non-finite: 3");
  EXPECT_EQ(report, "fake report\n");
}

// Two copies of the program that fit at once in one program folder (two
// users of one installation) each get their own job's report: the second
// waits for the first. Here both find the folder's lock held by the test,
// say that they wait, and go one after the other once it is given up.
TEST_F(FitRun, TwoFitsAtOnceInOneFolderEachGetTheirOwnJobsReport) {
  TFakeKelmo fake(folder_);
  fake.Install({.EchoJob = true, .Pause = 0.2});
  std::optional<TFileLock> held;
  held.emplace(TKelmo(&repo_, folder_).LockPath());
  ASSERT_TRUE(held->TryLock());
  int waiting[2];
  ASSERT_EQ(::pipe(waiting), 0);
  std::string jobs[2];
  pid_t fits[2];
  for (int k = 0; k < 2; ++k) {
    jobs[k] = "plane\r\n";
    for (int i = 0; i < 5 + k; ++i)
      jobs[k] += std::to_string(100 * k + i) + ".0000 1.0000 0.0000\r\n";
    fits[k] = ::fork();
    ASSERT_GE(fits[k], 0);
    if (fits[k] != 0) continue;
    // One copy of the program: its own cloud, one fit, its report kept aside.
    // The test's lock is not this copy's (closing it here keeps it held).
    held.reset();
    TRepository repo;
    FillCloudWith(*repo.ActiveSlot, 5 + k, 5 + k, [k](int32_t i) {
      return TVec3{100.0L * k + i, 1.0L, 0.0L};
    });
    TKelmo kelmo(&repo, folder_);
    std::string report;
    bool ran = false;
    try {
      ran = RunFit(kelmo, 0, "", report, [&](const std::function<void()>& wait) {
        (void)!::write(waiting[1], "w", 1);
        wait();
      });
    } catch (const std::exception& e) {
      report = e.what();
    }
    TFakeKelmo::WriteText(folder_ + "report" + std::to_string(k), report);
    ::_exit(ran ? 0 : 1);
  }
  ::close(waiting[1]);
  for (int k = 0; k < 2; ++k) {  // a copy that never waits gives up the test, not the run
    pollfd said{waiting[0], POLLIN, 0};
    char w = 0;
    ASSERT_TRUE(::poll(&said, 1, 10000) == 1 && ::read(waiting[0], &w, 1) == 1) << k;
  }
  ::close(waiting[0]);
  EXPECT_FALSE(Exists("input.txt"));  // no job is written while another fit holds the folder
  held.reset();
  for (int k = 0; k < 2; ++k) {
    int status = -1;
    ASSERT_EQ(::waitpid(fits[k], &status, 0), fits[k]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << k;
    EXPECT_EQ(Read(Path("report" + std::to_string(k))), jobs[k]) << k;
  }
  EXPECT_FALSE(Exists("input.txt"));
  EXPECT_FALSE(Exists("output.txt"));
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
