#include "unitKelmo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ModelTestSupport.h"
#include "NumText.h"
#include "Platform.h"
#include "ProcessRun.h"
#include "UnitRepository.h"

namespace fs = std::filesystem;

namespace {

// A folder of the test's own, with a blank in its name as an installation
// folder may have, and the process's current directory put back afterwards.
class KelmoFolder : public TestFolder {
 protected:
  KelmoFolder() : TestFolder("orvana kelmo ") {}

  // n points of the active cloud, the first `selected` of them selected;
  // point i sits at (i, 2i, -i / 2).
  void FillCloud(int32_t n, int32_t selected) {
    FillCloudWith(*repo_.ActiveSlot, n, selected, [](int32_t i) {
      return TVec3{static_cast<long double>(i), 2.0L * i, -0.5L * i};
    });
  }

  TRepository repo_;
};

// ---- the radius field

TEST(RadiusConstants, TakesOnlyPlainDecimalNumbers) {
  DotSeparatorScope dot;
  struct Case {
    const char* text;
    bool ok;
    const char* constants;
  };
  const Case cases[] = {
      {"1.5", true, "1.5"},
      {"1.50000", true, "1.5"},       // trailing zeros of the fraction go
      {"2", true, "2"},
      {"2.", true, "2"},
      {".25", true, "0.25"},
      {"+3.0", true, "3"},
      {"-0.75", false, ""},           // a radius is positive
      {"-2.5", false, ""},
      {"0", false, ""},
      {"0.0", false, ""},
      {"-0", false, ""},
      {"1e400", false, ""},           // beyond the largest double, within the extended range
      {"1e-400", false, ""},          // below the smallest double
      {"4e-320", false, ""},          // a subnormal double
      {"2.2250738585073e-308", true, "2.2250738585073E-308"},  // just above the smallest normal
      {"1.79769313486231e308", true, "1.79769313486231E308"},  // just below the largest double
      // The largest double itself is written with 15 digits as 1.79769313486232E308,
      // beyond the range, and the smallest normal as a subnormal: both refused.
      {"1.7976931348623157e308", false, ""},
      {"2.2250738585072014e-308", false, ""},
      {"2.5", true, "2.5"},
      {"1e3", true, "1000"},
      {"2.5E-2", true, "0.025"},
      {" 2.5 ", true, "2.5"},         // blanks around the number are no part of it
      {"0.1000000000000000055511", true, "0.1"},
      {"1,5", false, ""},             // the decimal comma is not the current separator
      {"", false, ""},
      {"   ", false, ""},
      {".", false, ""},
      {"-", false, ""},
      {"e5", false, ""},
      {"1e", false, ""},
      {"1.5x", false, ""},
      {"1 5", false, ""},
      {"inf", false, ""},
      {"-INF", false, ""},
      {"nan", false, ""},
      {"0x1p3", false, ""},
      {"1e99999", false, ""},         // beyond every real
      {"Error", false, ""},           // what a failed attempt left in the field
  };
  for (const Case& c : cases) {
    std::string constants = "unchanged";
    EXPECT_EQ(RadiusConstants(c.text, constants), c.ok) << '"' << c.text << '"';
    if (c.ok) EXPECT_EQ(constants, c.constants) << '"' << c.text << '"';
    else EXPECT_EQ(constants, "unchanged") << '"' << c.text << '"';
  }
  // A field longer than any number token is refused, not cut.
  std::string constants;
  EXPECT_FALSE(RadiusConstants("1." + std::string(200, '0'), constants));
}

// ---- starting the fitting program

TEST_F(KelmoFolder, RunAndWaitStartsTheProgramWithoutArgumentsInTheGivenFolder) {
  TFakeKelmo fake(folder_);
  fake.Install({});
  EXPECT_EQ(RunAndWait(fake.Path(), folder_), 0);
  const std::string record = fake.Record();
  EXPECT_NE(record.find("argc=0\n"), std::string::npos) << record;
  EXPECT_NE(record.find("cwd=" + dir_.string() + "\n"), std::string::npos) << record;
  EXPECT_TRUE(Exists("output.txt"));
}

TEST_F(KelmoFolder, RunAndWaitReturnsTheExitCode) {
  TFakeKelmo fake(folder_);
  for (int code : {0, 1, 3, 42, 255}) {
    TFakeKelmoPlan plan;
    plan.ExitCode = code;
    fake.Install(plan);
    EXPECT_EQ(RunAndWait(fake.Path(), folder_), code);
  }
}

TEST_F(KelmoFolder, RunAndWaitGivesMinusOneWhenNothingRanToItsEnd) {
  TFakeKelmo fake(folder_);
  fake.Install({});
  EXPECT_EQ(RunAndWait(folder_ + "absent"), -1);
  EXPECT_EQ(RunAndWait(fake.Path(), folder_ + "no such folder"), -1);
  EXPECT_FALSE(fake.Ran());

  ASSERT_EQ(::chmod(fake.Path().c_str(), 0644), 0);
  EXPECT_EQ(RunAndWait(fake.Path(), folder_), -1);
  EXPECT_FALSE(fake.Ran());

  // A program killed by a signal has no exit code.
  TFakeKelmo::WriteText(folder_ + "killed", "#!/bin/sh\nkill -KILL $$\n");
  ::chmod((folder_ + "killed").c_str(), 0755);
  EXPECT_EQ(RunAndWait(folder_ + "killed", folder_), -1);
}

TEST_F(KelmoFolder, RunAndWaitPassesOnlyTheStandardHandles) {
  const std::string probe = folder_ + "leak_probe";
  int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0644);  // no close-on-exec
  ASSERT_GE(fd, 0);
  TFakeKelmo fake(folder_);
  fake.Install({});
  EXPECT_EQ(RunAndWait(fake.Path(), folder_), 0);
  ::close(fd);
  EXPECT_EQ(fake.Record().find("leak_probe"), std::string::npos) << fake.Record();
}

TEST_F(KelmoFolder, RunCollectingOutputTellsHowTheProgramEndedAndWhatItSaid) {
  const struct {
    const char* what;
    TFakeKelmoPlan plan;
    bool exited;
    int exitCode;
    int signal;
  } cases[] = {
      {"ok", {}, true, 0, 0},
      {"exit 2 with a text",
       {.ExitCode = 2, .WriteOutput = false, .ErrorText = "kelmo: output.txt can't be replaced\n"},
       true, 2, 0},
      {"killed", {.ErrorText = "half a line", .Signal = SIGKILL}, false, -1, SIGKILL},
      {"terminated", {.Signal = SIGTERM}, false, -1, SIGTERM},
      {"both console streams, in order",
       {.ErrorText = "then on standard error\n", .ConsoleText = "first on standard output\n"},
       true, 0, 0},
  };
  TFakeKelmo fake(folder_);
  for (const auto& c : cases) {
    fake.Install(c.plan);
    const TProcessEnd end = RunCollectingOutput(fake.Path(), folder_);
    EXPECT_TRUE(end.Started) << c.what;
    EXPECT_EQ(end.Exited, c.exited) << c.what;
    EXPECT_EQ(end.ExitCode, c.exitCode) << c.what;
    EXPECT_EQ(end.Signal, c.signal) << c.what;
    EXPECT_EQ(end.Succeeded(), c.exited && c.exitCode == 0) << c.what;
    EXPECT_EQ(end.Output, c.plan.ConsoleText + c.plan.ErrorText) << c.what;
  }
}

// A program that cannot be started is told with the system's reason.
TEST_F(KelmoFolder, RunCollectingOutputKeepsTheReasonAProgramCouldNotStart) {
  TFakeKelmo fake(folder_);
  fake.Install({.Executable = false});
  fs::create_directory(folder_ + "folder");
  const struct {
    const char* what;
    std::string program;
    std::string directory;
    int reason;
  } cases[] = {
      {"no such program", folder_ + "absent", folder_, ENOENT},
      {"not executable", fake.Path(), folder_, EACCES},
      {"a folder", folder_ + "folder", folder_, EACCES},
      {"no such folder to run in", fake.Path(), folder_ + "absent/", ENOENT},
  };
  for (const auto& c : cases) {
    const TProcessEnd end = RunCollectingOutput(c.program, c.directory);
    EXPECT_FALSE(end.Started) << c.what;
    EXPECT_FALSE(end.Succeeded()) << c.what;
    EXPECT_EQ(end.StartError, c.reason) << c.what << ": " << std::strerror(end.StartError);
  }
  EXPECT_FALSE(fake.Ran());
}

TEST_F(KelmoFolder, RunCollectingOutputNeverStallsOnALongErrorText) {
  // More than a pipe holds: a reader that waits for the end first would
  // wait for ever.
  TFakeKelmo::WriteText(folder_ + "chatty", "#!/bin/sh\nhead -c 300000 /dev/zero | tr '\\0' x >&2\nexit 1\n");
  ::chmod((folder_ + "chatty").c_str(), 0755);
  const TProcessEnd end = RunCollectingOutput(folder_ + "chatty", folder_);
  EXPECT_TRUE(end.Exited);
  EXPECT_EQ(end.ExitCode, 1);
  EXPECT_EQ(end.Output, std::string(64 * 1024, 'x'));
}

TEST_F(KelmoFolder, TheProgramGetsTheDefaultFileSizeSignalBack) {
  // The desktop program ignores it; the child must not inherit that.
  struct sigaction old{};
  ::sigaction(SIGXFSZ, nullptr, &old);
  IgnoreFileSizeSignal();
  TFakeKelmo::WriteText(folder_ + "xfsz", "#!/bin/sh\nkill -XFSZ $$\nexit 0\n");
  ::chmod((folder_ + "xfsz").c_str(), 0755);
  const TProcessEnd end = RunCollectingOutput(folder_ + "xfsz", folder_);
  ::sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(end.Exited);
  EXPECT_EQ(end.Signal, SIGXFSZ);
}

// The locks of a run reach the program as descriptors 3 and 4, and nothing
// else does.
TEST_F(KelmoFolder, RunCollectingOutputPassesTheRunsDescriptorsAndNoOthers) {
  const std::string probe = folder_ + "leak_probe";
  const int leak = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0644);  // no close-on-exec
  const int first = ::open((folder_ + "first lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  const int second = ::open((folder_ + "second lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  ASSERT_TRUE(leak >= 0 && first >= 0 && second >= 0);
  TFakeKelmo fake(folder_);
  fake.Install({});
  TRunOptions options;
  options.Directory = folder_;
  options.Passed = {second, first};
  const TProcessEnd end = RunCollectingOutput(fake.Path(), options);
  for (int fd : {leak, first, second}) ::close(fd);
  EXPECT_TRUE(end.Succeeded());
  const std::string record = fake.Record();
  EXPECT_NE(record.find(" 3 -> " + folder_ + "second lock\n"), std::string::npos) << record;
  EXPECT_NE(record.find(" 4 -> " + folder_ + "first lock\n"), std::string::npos) << record;
  EXPECT_EQ(record.find("leak_probe"), std::string::npos) << record;
  EXPECT_EQ(record.find(" 5 -> "), std::string::npos) << record;
}

// A copy of the program that is killed takes the program it runs with it: no
// run goes on unwatched.
TEST_F(KelmoFolder, AStartedProgramEndsWithTheProgramThatStartedIt) {
  const std::string said = folder_ + "said", never = folder_ + "never";
  ASSERT_EQ(::mkfifo(said.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(never.c_str(), 0600), 0);
  TFakeKelmo::WriteText(folder_ + "waits", "#!/bin/sh\necho $$ > said\nread x < never\n");
  ASSERT_EQ(::chmod((folder_ + "waits").c_str(), 0755), 0);
  const int saidFd = ::open(said.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(saidFd, 0);
  const pid_t starter = ::fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    RunCollectingOutput(folder_ + "waits", folder_);
    ::_exit(0);
  }
  pollfd in{saidFd, POLLIN, 0};
  ASSERT_EQ(::poll(&in, 1, 10000), 1) << "the program never started";
  char text[32] = {};
  ASSERT_GT(::read(saidFd, text, sizeof text - 1), 0);
  ::close(saidFd);
  const pid_t program = static_cast<pid_t>(std::atoi(text));
  const int programFd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
  ASSERT_GE(programFd, 0) << std::strerror(errno);
  ASSERT_EQ(::kill(starter, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(starter, &status, 0), starter);
  pollfd end{programFd, POLLIN, 0};
  const bool ended = ::poll(&end, 1, 10000) == 1;  // a guard, not a pause
  EXPECT_TRUE(ended) << "the program outlived the one that started it";
  if (!ended) ::kill(program, SIGKILL);
  ::close(programFd);
}

// The watch of a run is asked while the program runs, and ends it.
TEST_F(KelmoFolder, AWatchEndsTheProgramItWatches) {
  const std::string never = folder_ + "never";
  ASSERT_EQ(::mkfifo(never.c_str(), 0600), 0);
  TFakeKelmo::WriteText(folder_ + "waits", "#!/bin/sh\necho 'on its way'\n: > started\nread x < never\n");
  ASSERT_EQ(::chmod((folder_ + "waits").c_str(), 0755), 0);
  int asked = 0;
  TRunOptions options;
  options.Directory = folder_;
  options.Watch = [&] {
    ++asked;
    return !Exists("started");
  };
  const TProcessEnd end = RunCollectingOutput(folder_ + "waits", options);
  EXPECT_TRUE(end.Started);
  EXPECT_TRUE(end.Stopped);
  EXPECT_FALSE(end.Exited);
  EXPECT_EQ(end.Signal, SIGKILL);
  EXPECT_EQ(end.Output, "on its way\n");
  EXPECT_GE(asked, 1);
}

// ---- the fitting client

TEST_F(KelmoFolder, WriteInputNeedsMoreThanThreeSelectedPoints) {
  TKelmo kelmo(&repo_, folder_);
  for (int32_t selected : {0, 1, 3}) {
    FillCloud(10, selected);
    EXPECT_FALSE(kelmo.WriteInput(1, "")) << selected;
    EXPECT_FALSE(Exists("input.txt")) << selected;
  }
  FillCloud(10, 4);
  EXPECT_TRUE(kelmo.WriteInput(1, ""));
  EXPECT_EQ(TFakeKelmo::ReadText(folder_ + "input.txt"),
            "sphere\r\n"
            "0.0000 0.0000 0.0000\r\n"
            "1.0000 2.0000 -0.5000\r\n"
            "2.0000 4.0000 -1.0000\r\n"
            "3.0000 6.0000 -1.5000\r\n");
}

TEST_F(KelmoFolder, WriteInputNamesTheFigureByItsNumber) {
  TKelmo kelmo(&repo_, folder_);
  FillCloud(5, 5);
  const char* const keywords[] = {"plane",    "sphere", "sphere_radius", "line_3d",   "circle_3d",
                                  "cylinder", "cone",   "torus",         "cylinder_e"};
  for (int32_t figure = 0; figure < KelmoFigureCount; ++figure) {
    ASSERT_TRUE(kelmo.WriteInput(figure, figure == 2 ? "2.5" : ""));
    const std::string job = TFakeKelmo::ReadText(folder_ + "input.txt");
    EXPECT_EQ(job.substr(0, job.find('\r')), keywords[figure]);
    if (figure == 2) EXPECT_NE(job.find("\r\nconstants\r\n2.5\r\n"), std::string::npos) << job;
    else EXPECT_EQ(job.find("constants"), std::string::npos) << figure;
  }
}

TEST_F(KelmoFolder, WriteInputRefusesAFigureNumberOutsideTheList) {
  TKelmo kelmo(&repo_, folder_);
  FillCloud(5, 5);
  for (int32_t figure : {-1, KelmoFigureCount, 1000}) {
    EXPECT_FALSE(kelmo.WriteInput(figure, "")) << figure;
    EXPECT_FALSE(Exists("input.txt")) << figure;
  }
}

TEST_F(KelmoFolder, RunEntersTheFolderRemovesTheStaleReportAndRunsTheProgram) {
  TFakeKelmo fake(folder_);
  fake.InstallOverStaleReport({.Output = "fresh report\n"});
  FillCloud(6, 6);
  TKelmo kelmo(&repo_, folder_);
  ASSERT_TRUE(kelmo.WriteInput(0, ""));
  kelmo.Run();
  EXPECT_EQ(CurrentDir(), dir_.string());
  EXPECT_TRUE(fake.Ran());
  EXPECT_TRUE(fake.SawJob());
  EXPECT_EQ(fake.JobSeen().substr(0, 7), "plane\r\n");
  kelmo.DeleteInput();
  EXPECT_EQ(kelmo.ShowOutput(), "fresh report\n");
  kelmo.DeleteOutput();
  EXPECT_FALSE(Exists("input.txt"));
  EXPECT_FALSE(Exists("output.txt"));
  EXPECT_TRUE(Exists("output_details.txt"));
}

TEST_F(KelmoFolder, AStaleReportNeverPassesForANewOne) {
  TFakeKelmo fake(folder_);
  fake.InstallOverStaleReport({.ExitCode = 3, .WriteOutput = false});
  FillCloud(6, 6);
  TKelmo kelmo(&repo_, folder_);
  ASSERT_TRUE(kelmo.WriteInput(0, ""));
  kelmo.Run();
  EXPECT_TRUE(fake.Ran());
  EXPECT_THROW(kelmo.ShowOutput(), EInOutError);
}

TEST_F(KelmoFolder, RunStartsNothingWithoutAJobOrAProgram) {
  TFakeKelmo fake(folder_);
  fake.Install({});
  TKelmo kelmo(&repo_, folder_);
  TFakeKelmo::WriteText(folder_ + "output.txt", "stale report\n");
  kelmo.Run();  // no job written
  EXPECT_FALSE(fake.Ran());
  EXPECT_FALSE(Exists("output.txt"));

  // A folder of the program's name is no program.
  fs::remove(fake.Path());
  fs::create_directory(fake.Path());
  FillCloud(6, 6);
  ASSERT_TRUE(kelmo.WriteInput(0, ""));
  kelmo.Run();
  EXPECT_FALSE(fake.Ran());
  EXPECT_TRUE(Exists("input.txt"));
}

TEST_F(KelmoFolder, ShowOutputReadsTheFolderEvenFromElsewhere) {
  TFakeKelmo::WriteText(folder_ + "output.txt", "line 1\nline 2");
  ASSERT_EQ(::chdir("/"), 0);
  TKelmo kelmo(&repo_, folder_);
  EXPECT_EQ(kelmo.ShowOutput(), "line 1\nline 2");
  EXPECT_EQ(CurrentDir(), dir_.string());
}

}  // namespace
