#include "ProcessRun.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

// Frees the spawn actions on every path out of RunAndWait.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  bool ok = posix_spawn_file_actions_init(&actions) == 0;
  ~SpawnActions() {
    if (ok) posix_spawn_file_actions_destroy(&actions);
  }
};

}  // namespace

int32_t RunAndWait(const std::string& program, const std::string& directory) {
  SpawnActions spawn;
  if (!spawn.ok) return -1;
  // Only the standard handles reach the child, whatever the window system
  // left open without close-on-exec.
  if (posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3) != 0) return -1;
  if (!directory.empty() &&
      posix_spawn_file_actions_addchdir_np(&spawn.actions, directory.c_str()) != 0)
    return -1;

  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &spawn.actions, nullptr, argv, environ) != 0) return -1;

  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
