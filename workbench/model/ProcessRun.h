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
