// The compute command of the fitting window without the window: the choice
// and one run against a stand-in fitting program.
#include "FitCommand.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  // A fit of the active cloud through a fake program that answers at once: the job it
  // saw, the log's first line and the report.
  struct LoggedFit {
    bool ran = false;
    std::string job, logged, report;
  };
  LoggedFit RunLogged() {
    TFakeKelmo fake(folder_);
    fake.Install({});
    TMsg log;
    msglog = &log;
    TKelmo kelmo(&repo_, folder_);
    LoggedFit fit;
    fit.ran = RunFit(kelmo, 0, "", fit.report);
    msglog = nullptr;
    fit.job = fake.JobSeen();
    fit.logged = log.Cell(0);
    return fit;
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
  const LoggedFit fit = RunLogged();
  EXPECT_TRUE(fit.ran);
  EXPECT_EQ(fit.job,
            "plane\r\n0.0000 0.0000 0.0000\r\n2.0000 0.0000 0.0000\r\n3.0000 0.0000 0.0000\r\n"
            "5.0000 0.0000 0.0000\r\n6.0000 0.0000 0.0000\r\n8.0000 0.0000 0.0000\r\n");
  EXPECT_EQ(fit.logged, "Points not used: non-finite: 3");
  EXPECT_EQ(fit.report, "fake report\n");
}

// A coordinate that is finite here but beyond the fitting program's 64-bit
// reals (1e4000 read from a text file) is left out and counted as well; the
// largest double itself is kept.
TEST_F(FitRun, CoordinatesBeyondTheFittingProgramsRangeAreLeftOutAndCounted) {
  constexpr long double largest = std::numeric_limits<double>::max();
  const TVec3 at[] = {{1e4000L, 0, 0}, {0, -1e4000L, 0}, {0, 0, largest * 1.0001L},
                      {0, 0, 0},       {1, 0, 0},        {0, 1, 0},
                      {1, 1, 0},       {0, 0, -largest}};
  FillCloudWith(*repo_.ActiveSlot, 8, 8, [&](int32_t i) { return at[i]; });
  const LoggedFit fit = RunLogged();
  EXPECT_TRUE(fit.ran);
  EXPECT_EQ(std::count(fit.job.begin(), fit.job.end(), '\n'), 1 + 5) << fit.job;
  EXPECT_EQ(fit.job.find("4000"), std::string::npos) << fit.job;
  EXPECT_EQ(fit.logged, "Points not used: non-finite: 3");
}

// Two copies of the program that fit at once in one program folder (two
// users of one installation) each get their own job's report: the second
// waits for the first. Here both find the folder's lock held by the test,
// say that they wait, and go one after the other once it is given up.
TEST_F(FitRun, TwoFitsAtOnceInOneFolderEachGetTheirOwnJobsReport) {
  TFakeKelmo fake(folder_);
  fake.Install({.EchoJob = true, .Pause = 0.2});
  std::optional<TFolderLock> held;
  held.emplace(folder_, TKelmo(&repo_, folder_).LockPath());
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
      ran = RunFit(kelmo, 0, "", report, {.ShowWait = [&](const std::function<void()>& wait) {
                     (void)!::write(waiting[1], "w", 1);
                     wait();
                   }});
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

// ---- copies of the program that fit in one folder, as separate processes

// A copy of the program: its own cloud of n points (x from 100 * tag), one
// plane fit, its report written aside as "report<tag>". It writes a byte to
// `waiting` when it starts to wait for the folder. Exit status 0 when the
// fitting program ran. A lock the test holds is not the copy's: the copy
// closes it first (its copy of the descriptor would hold it).
pid_t ForkFit(const std::string& folder, int tag, int n, int waiting,
              std::optional<TFolderLock>* testsLock = nullptr) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (testsLock != nullptr) testsLock->reset();
  TRepository repo;
  FillCloudWith(*repo.ActiveSlot, n, n, [tag](int32_t i) {
    return TVec3{100.0L * tag + i, 1.0L, 0.0L};
  });
  TKelmo kelmo(&repo, folder);
  std::string report;
  bool ran = false;
  try {
    ran = RunFit(kelmo, 0, "", report, {.ShowWait = [&](const std::function<void()>& wait) {
                   (void)!::write(waiting, "w", 1);
                   wait();
                 }});
  } catch (const std::exception& e) {
    report = e.what();
  }
  TFakeKelmo::WriteText(folder + "report" + std::to_string(tag), report);
  ::_exit(ran ? 0 : 1);
}

// The job such a copy writes.
std::string JobOf(int tag, int n) {
  std::string job = "plane\r\n";
  for (int i = 0; i < n; ++i) job += std::to_string(100 * tag + i) + ".0000 1.0000 0.0000\r\n";
  return job;
}

// A byte arrives on fd (within ten seconds: a guard, not a pause).
bool Said(int fd) {
  pollfd said{fd, POLLIN, 0};
  char byte = 0;
  return ::poll(&said, 1, 10000) == 1 && ::read(fd, &byte, 1) == 1;
}

bool EndedWell(pid_t pid) {
  int status = -1;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A copy of the program is killed while its fitting program runs (a window
// that looked frozen). Whatever of that program lives on (here a part that
// writes its report later) keeps the folder: a later fit waits for it, then
// shows its own report, never the one written beside it.
TEST_F(FitRun, AFitWaitsWhileTheProgramOfAKilledCopyStillRuns) {
  // The first run leaves a part of itself behind that holds what the program
  // was given and writes its report when the gate opens; later runs echo
  // their job at once.
  const std::string gate = Path("gate"), started = Path("started");
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
  Write("kelmo",
        "#!/bin/sh\n"
        "if [ -e first_run ]; then cp input.txt output.txt; exit 0; fi\n"
        ": > first_run\n"
        "( read x < gate; cp input.txt output.txt ) &\n"
        "echo started > started\n"
        "wait\n");
  ASSERT_EQ(::chmod(Path("kelmo").c_str(), 0755), 0);
  const int startedFd = ::open(started.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(startedFd, 0);
  int waiting[2];
  ASSERT_EQ(::pipe(waiting), 0);

  const pid_t killed = ForkFit(folder_, 1, 5, waiting[1]);
  ASSERT_GT(killed, 0);
  ASSERT_TRUE(Said(startedFd)) << "the first fitting program never started";
  ::close(startedFd);
  ASSERT_EQ(::kill(killed, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);

  const pid_t later = ForkFit(folder_, 2, 6, waiting[1]);
  ASSERT_GT(later, 0);
  const bool waited = Said(waiting[0]);
  EXPECT_TRUE(waited) << "the later fit ran beside the killed copy's program";
  EXPECT_EQ(Read(Path("input.txt")), JobOf(1, 5));  // the later job is not written yet
  // The part left behind ends: it writes its report and lets go.
  const int gateFd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_GE(gateFd, 0);
  (void)!::write(gateFd, "go\n", 3);
  ::close(gateFd);
  EXPECT_TRUE(EndedWell(later));
  EXPECT_EQ(Read(Path("report2")), JobOf(2, 6));
  EXPECT_FALSE(Exists("input.txt"));
  EXPECT_FALSE(Exists("output.txt"));
  ::close(waiting[0]);
  ::close(waiting[1]);
}

// A user tidying the folder removes the lock file while a fit holds it: the
// next fit still waits for the held one, and the lock file is back.
TEST_F(FitRun, AFitWaitsForAHeldFitWhoseLockFileWasRemoved) {
  TFakeKelmo fake(folder_);
  fake.Install({.EchoJob = true});
  std::optional<TFolderLock> held;
  held.emplace(folder_, TKelmo(&repo_, folder_).LockPath());
  ASSERT_TRUE(held->TryLock());
  ASSERT_TRUE(std::filesystem::remove(Path("kelmo.lock")));
  int waiting[2];
  ASSERT_EQ(::pipe(waiting), 0);
  const pid_t fit = ForkFit(folder_, 3, 5, waiting[1], &held);
  ASSERT_GT(fit, 0);
  EXPECT_TRUE(Said(waiting[0])) << "the fit ran beside the held one";
  EXPECT_FALSE(Exists("input.txt"));
  held.reset();
  EXPECT_TRUE(EndedWell(fit));
  EXPECT_EQ(Read(Path("report3")), JobOf(3, 5));
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("kelmo.lock")));
  ::close(waiting[0]);
  ::close(waiting[1]);
}

// ---- cancelling

// Cancelled while it waits, a fit touches nothing of the fit it waits for.
TEST_F(FitRun, AFitCancelledWhileItWaitsLeavesTheOtherFitsFiles) {
  TFakeKelmo fake(folder_);
  fake.Install({});
  Write("input.txt", "the other fit's job");
  Write("output.txt", "the other fit's report");
  TFolderLock held(folder_, TKelmo(&repo_, folder_).LockPath());
  ASSERT_TRUE(held.TryLock());
  Fill(6);
  TKelmo kelmo(&repo_, folder_);
  std::string report;
  bool shown = false;
  int asked = 0;
  const bool ran = RunFit(kelmo, 0, "", report,
                          {.ShowWait = [&](const std::function<void()>& wait) {
                             shown = true;
                             wait();
                           },
                           .Cancelled = [&] { return ++asked == 3; }});
  EXPECT_FALSE(ran);
  EXPECT_TRUE(shown);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(report, "The fit was cancelled.\n");
  EXPECT_FALSE(fake.Ran());
  EXPECT_EQ(Read(Path("input.txt")), "the other fit's job");
  EXPECT_EQ(Read(Path("output.txt")), "the other fit's report");
}

// Cancelled while the fitting program runs, a fit ends it and leaves the
// folder as the previous run left it: no job, no report, no temporary file,
// the previous iteration log.
TEST_F(FitRun, AFitCancelledWhileTheProgramRunsEndsItAndLeavesTheFolderAsItWas) {
  const std::string never = Path("never");
  ASSERT_EQ(::mkfifo(never.c_str(), 0600), 0);
  Write("kelmo",
        "#!/bin/sh\n"
        "echo 'half a log' > output_details.txt\n"
        "echo 'half a report' > output.txt.Ab12Cd\n"
        ": > started\n"
        "read x < never\n");
  ASSERT_EQ(::chmod(Path("kelmo").c_str(), 0755), 0);
  Write("output_details.txt", "the previous run's log\n");
  Fill(6);
  TKelmo kelmo(&repo_, folder_);
  std::string report;
  const bool ran = RunFit(kelmo, 0, "", report, {.Cancelled = [&] { return Exists("started"); }});
  EXPECT_TRUE(ran);
  EXPECT_EQ(report, "The fit was cancelled.\n");
  EXPECT_EQ(Read(Path("output_details.txt")), "the previous run's log\n");
  for (const char* gone : {"input.txt", "output.txt", "output.txt.Ab12Cd", "output_details.txt.previous"})
    EXPECT_FALSE(Exists(gone)) << gone;
}

// Where the previous log cannot be set aside (a folder holds the name it
// would take), a cancelled run, which replaces the log only after its
// report, leaves it in place.
TEST_F(FitRun, ACancelledFitKeepsThePreviousLogWhereItCouldNotBeSetAside) {
  const std::string never = Path("never");
  ASSERT_EQ(::mkfifo(never.c_str(), 0600), 0);
  Write("kelmo",
        "#!/bin/sh\n"
        "echo 'half a log' > output_details.txt.Zz99Yy\n"
        ": > started\n"
        "read x < never\n");
  ASSERT_EQ(::chmod(Path("kelmo").c_str(), 0755), 0);
  Write("output_details.txt", "the previous run's log\n");
  std::filesystem::create_directories(dir_ / "output_details.txt.previous");
  Write("output_details.txt.previous/user file", "kept\n");
  Fill(6);
  TKelmo kelmo(&repo_, folder_);
  std::string report;
  EXPECT_TRUE(RunFit(kelmo, 0, "", report, {.Cancelled = [&] { return Exists("started"); }}));
  EXPECT_EQ(report, "The fit was cancelled.\n");
  EXPECT_EQ(Read(Path("output_details.txt")), "the previous run's log\n");
  EXPECT_EQ(Read(Path("output_details.txt.previous/user file")), "kept\n");
  EXPECT_FALSE(Exists("output_details.txt.Zz99Yy"));
}

// The exchange files are the program's own: a hand-written job behind a link
// in the folder, or a log that leads elsewhere, are never written through.
TEST_F(FitRun, LinksInPlaceOfTheExchangeFilesAreReplacedNeverWrittenThrough) {
  TFakeKelmo fake(folder_);
  fake.Install({.EchoJob = true});
  std::filesystem::create_directories(dir_ / "mine");
  const std::string job = Write("mine/myjob.txt", "sphere\r\n1 0 0\r\n0 1 0\r\n-1 0 0\r\n0 -1 0\r\n0 0 1\r\n");
  const std::string log = Write("mine/mylog.txt", "the user's own log\n");
  std::filesystem::create_symlink(job, Path("input.txt"));
  std::filesystem::create_symlink(log, Path("output_details.txt"));
  Fill(6);
  TKelmo kelmo(&repo_, folder_);
  std::string report;
  EXPECT_TRUE(RunFit(kelmo, 0, "", report));
  EXPECT_EQ(report.substr(0, 7), "plane\r\n");
  EXPECT_EQ(Read(job), "sphere\r\n1 0 0\r\n0 1 0\r\n-1 0 0\r\n0 -1 0\r\n0 0 1\r\n");
  EXPECT_EQ(Read(log), "the user's own log\n");
  EXPECT_FALSE(std::filesystem::is_symlink(Path("output_details.txt")));
  EXPECT_EQ(Read(Path("output_details.txt")), "fake details\n");
  EXPECT_FALSE(Exists("input.txt"));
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
