#include "ProcessRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace {

constexpr std::size_t MaxOutput = 64 * 1024;

// Frees the spawn actions on every path out of a start.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  bool ok = posix_spawn_file_actions_init(&actions) == 0;
  ~SpawnActions() {
    if (ok) posix_spawn_file_actions_destroy(&actions);
  }
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  bool ok = posix_spawnattr_init(&attributes) == 0;
  ~SpawnAttributes() {
    if (ok) posix_spawnattr_destroy(&attributes);
  }
};

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void Close(int end) {
    ::close(fd[end]);
    fd[end] = -1;
  }
};

// Starts the program; outputFd >= 0 becomes its standard output and error.
// 0 when it could not be started, with the reason in error.
pid_t Start(const std::string& program, const std::string& directory, int outputFd, int& error) {
  SpawnActions spawn;
  SpawnAttributes attr;
  error = ENOMEM;
  if (!spawn.ok || !attr.ok) return 0;
  if (outputFd >= 0)
    for (int handle : {1, 2})
      if ((error = posix_spawn_file_actions_adddup2(&spawn.actions, outputFd, handle)) != 0)
        return 0;
  // Only the standard handles reach the child, whatever the window system
  // left open without close-on-exec.
  if ((error = posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3)) != 0) return 0;
  if (!directory.empty() &&
      (error = posix_spawn_file_actions_addchdir_np(&spawn.actions, directory.c_str())) != 0)
    return 0;
  // The desktop program ignores the file-size signal; its children get the
  // default action, as from a shell.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  if ((error = posix_spawnattr_setsigdefault(&attr.attributes, &defaults)) != 0 ||
      (error = posix_spawnattr_setflags(&attr.attributes, POSIX_SPAWN_SETSIGDEF)) != 0)
    return 0;

  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  // glibc reports a failed exec (no such file, no execute permission, a
  // folder that cannot be entered) here, as the child's errno.
  error = posix_spawn(&pid, program.c_str(), &spawn.actions, &attr.attributes, argv, environ);
  return error == 0 ? pid : 0;
}

void Wait(pid_t pid, TProcessEnd& end) {
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done != pid) return;
  if (WIFEXITED(status)) {
    end.Exited = true;
    end.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.Signal = WTERMSIG(status);
  }
}

// Reads the child's output to its end.
void Collect(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    const auto n = static_cast<std::size_t>(got);
    text.append(buffer, std::min(n, MaxOutput - text.size()));
  }
}

}  // namespace

int32_t RunAndWait(const std::string& program, const std::string& directory) {
  int error = 0;
  const pid_t pid = Start(program, directory, -1, error);
  if (pid == 0) return -1;
  TProcessEnd end;
  Wait(pid, end);
  return end.Exited ? end.ExitCode : -1;
}

TProcessEnd RunCollectingOutput(const std::string& program, const std::string& directory) {
  TProcessEnd end;
  Pipe pipe;
  if (::pipe2(pipe.fd, O_CLOEXEC) != 0) {
    end.StartError = errno;
    return end;
  }
  const pid_t pid = Start(program, directory, pipe.fd[1], end.StartError);
  if (pid == 0) return end;
  end.Started = true;
  pipe.Close(1);  // the end comes when the child's copy closes
  Collect(pipe.fd[0], end.Output);
  Wait(pid, end);
  return end;
}
