// Starting a program and waiting for it, without a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Programs started from here: the program at `program` (a path, used as it
// is: no search along PATH, no shell, so blanks in it are harmless) with no
// arguments, the parent's environment and standard handles, the default
// action for the file-size signal (which the desktop program ignores), and
// no other open descriptor but those a run passes on. A started program ends
// with the program that started it (it is killed when that one dies, also
// when it dies at once), so no run is ever left behind unwatched; strictly,
// with the thread that started it, which in the desktop program is its one
// window thread.

// Runs the program in `directory`, or in the parent's current directory when
// that is empty. Blocks until the child ends (no time limit) and returns its
// exit code; -1 when it could not be started or did not end normally (a
// signal killed it).
int32_t RunAndWait(const std::string& program, const std::string& directory = {});

// How a program started by RunCollectingOutput ended.
struct TProcessEnd {
  bool Started = false;  // false: it could not be started at all
  int StartError = 0;    // then the system's reason (an errno value)
  bool Exited = false;   // it ended by itself, with ExitCode
  int32_t ExitCode = -1;
  int Signal = 0;        // the signal that ended it otherwise
  bool Stopped = false;  // ended by the run's watch
  // What it wrote to its standard output and standard error, in the order it
  // wrote it (the first 64 KiB).
  std::string Output;

  bool Succeeded() const { return Exited && ExitCode == 0; }
};

struct TRunOptions {
  std::string Directory;  // as for RunAndWait
  // Descriptors the program gets as 3, 4, ... in this order: the locks that
  // must last as long as it runs.
  std::vector<int> Passed;
  // Asked about every WatchInterval while the program runs (the window's
  // messages run in it); false ends the program (SIGKILL), and the run waits
  // for its end and says Stopped.
  std::function<bool()> Watch;
};

inline constexpr int WatchIntervalMs = 20;

// As RunAndWait, but the child's standard output and error are collected
// instead of going to ours (where nobody may read them), so that a failure
// can be told in the program's own words.
TProcessEnd RunCollectingOutput(const std::string& program, const TRunOptions& options);
TProcessEnd RunCollectingOutput(const std::string& program, const std::string& directory = {});
