// Starting a program and waiting for it, without a shell.
#pragma once

#include <cstdint>
#include <string>

// Starts the program at `program` (a path, used as it is: no search along
// PATH, no shell, so blanks in it are harmless) with no arguments, the
// parent's environment and standard handles, and no other open descriptor.
// The child runs in `directory`, or in the parent's current directory when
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
  // What it wrote to its standard output and standard error, in the order it
  // wrote it (the first 64 KiB).
  std::string Output;

  bool Succeeded() const { return Exited && ExitCode == 0; }
};

// As RunAndWait, but the child's standard output and error are collected
// instead of going to ours (where nobody may read them), so that a failure
// can be told in the program's own words.
TProcessEnd RunCollectingOutput(const std::string& program, const std::string& directory = {});
