#include "ProcessRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace {

constexpr std::size_t MaxOutput = 64 * 1024;

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void Close(int end) {
    if (fd[end] >= 0) ::close(fd[end]);
    fd[end] = -1;
  }
};

// Marks every descriptor from `first` on to close at the exec. Only calls
// that are safe between fork and exec.
void CloseOnExecFrom(int first) {
#ifndef CLOSE_RANGE_CLOEXEC
  constexpr unsigned CLOSE_RANGE_CLOEXEC = 1u << 2;  // Linux 5.11
#endif
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  rlimit limit{};
  const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                          ? limit.rlim_cur
                          : 65536;
  for (rlim_t fd = static_cast<rlim_t>(first); fd < last; ++fd)
    (void)::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

struct ChildSetup {
  const char* program;
  char* const* argv;
  const char* directory;  // null: the parent's
  int outputFd;           // -1: the parent's standard output and error
  const int* passed;
  int passedCount;
  int statusFd;  // the start's failure goes here, as an errno value
  pid_t parent;
  const sigset_t* mask;  // the parent's signal mask, for the program
};

// The child between fork and exec: only calls that are safe there.
[[noreturn]] void BecomeProgram(const ChildSetup& s) {
  const auto fail = [&s](int error) {
    (void)!::write(s.statusFd, &error, sizeof error);
    ::_exit(127);
  };
  // Ends with the parent. A parent that died before this line is seen in
  // the parent's id: the run ends at once, as nobody waits for it.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  if (::getppid() != s.parent) ::_exit(127);
  // Everything still needed moves above the numbers the program gets, so no
  // move below overwrites another; the copies close at the exec.
  const int first = 3 + s.passedCount;
  const int status = ::fcntl(s.statusFd, F_DUPFD_CLOEXEC, first);
  if (status < 0) fail(errno);
  int copies[8];
  for (int i = 0; i < s.passedCount; ++i)
    if ((copies[i] = ::fcntl(s.passed[i], F_DUPFD_CLOEXEC, first)) < 0) fail(errno);
  if (s.outputFd >= 0) {
    const int output = ::fcntl(s.outputFd, F_DUPFD_CLOEXEC, first);
    if (output < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) fail(errno);
  }
  for (int i = 0; i < s.passedCount; ++i)
    if (::dup2(copies[i], 3 + i) < 0) fail(errno);  // dup2 clears close-on-exec
  // Only the standard handles and the passed ones reach the program,
  // whatever the window system left open without close-on-exec.
  CloseOnExecFrom(first);
  // The desktop program ignores the file-size signal; its children get the
  // default action, as from a shell.
  struct sigaction defaults{};
  defaults.sa_handler = SIG_DFL;
  ::sigaction(SIGXFSZ, &defaults, nullptr);
  ::sigprocmask(SIG_SETMASK, s.mask, nullptr);
  if (s.directory != nullptr && ::chdir(s.directory) != 0) {
    const int error = errno;
    (void)!::write(status, &error, sizeof error);
    ::_exit(127);
  }
  ::execve(s.program, s.argv, environ);
  const int error = errno;
  (void)!::write(status, &error, sizeof error);
  ::_exit(127);
}

// Starts the program; 0 when it could not be started, with the reason in
// error.
pid_t Start(const std::string& program, const std::string& directory, int outputFd,
            const std::vector<int>& passed, int& error) {
  if (passed.size() > 8) {
    error = EINVAL;
    return 0;
  }
  Pipe status;
  if (::pipe2(status.fd, O_CLOEXEC) != 0) {
    error = errno;
    return 0;
  }
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  // No handler of ours may run in the child before the exec.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const ChildSetup setup{program.c_str(), argv, directory.empty() ? nullptr : directory.c_str(),
                         outputFd, passed.data(), static_cast<int>(passed.size()),
                         status.fd[1], ::getpid(), &old};
  const pid_t pid = ::fork();
  if (pid == 0) BecomeProgram(setup);
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  status.Close(1);
  if (pid < 0) {
    error = forkError;
    return 0;
  }
  // The status pipe closes at the exec; a reason comes before when the
  // start failed.
  int reason = 0;
  ssize_t got;
  do {
    got = ::read(status.fd[0], &reason, sizeof reason);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof reason)) {
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    error = reason;
    return 0;
  }
  error = 0;
  return pid;
}

void TakeStatus(int status, TProcessEnd& end) {
  if (WIFEXITED(status)) {
    end.Exited = true;
    end.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.Signal = WTERMSIG(status);
  }
}

// waitpid; false while the child runs (no wait) or when nothing is left to
// wait for.
bool Reap(pid_t pid, bool wait, TProcessEnd& end) {
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid) TakeStatus(status, end);
  return done == pid || done < 0;
}

// Reads what the child wrote so far; false at its end of the pipe.
bool Drain(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno == EAGAIN;
    if (got == 0) return false;
    const auto n = static_cast<std::size_t>(got);
    text.append(buffer, std::min(n, MaxOutput - text.size()));
  }
}

// Waits for output, the child's end or the interval; a process descriptor
// makes the end wake the wait, without one the interval does.
void WaitForChild(int outputFd, int processFd, int timeoutMs) {
  pollfd fds[2];
  nfds_t n = 0;
  if (outputFd >= 0) fds[n++] = {outputFd, POLLIN, 0};
  if (processFd >= 0) fds[n++] = {processFd, POLLIN, 0};
  if (n == 0 && timeoutMs < 0) timeoutMs = WatchIntervalMs;
  (void)::poll(fds, n, timeoutMs);
}

}  // namespace

int32_t RunAndWait(const std::string& program, const std::string& directory) {
  int error = 0;
  const pid_t pid = Start(program, directory, -1, {}, error);
  if (pid == 0) return -1;
  TProcessEnd end;
  Reap(pid, true, end);
  return end.Exited ? end.ExitCode : -1;
}

TProcessEnd RunCollectingOutput(const std::string& program, const std::string& directory) {
  return RunCollectingOutput(program, TRunOptions{directory, {}, {}});
}

TProcessEnd RunCollectingOutput(const std::string& program, const TRunOptions& options) {
  TProcessEnd end;
  Pipe pipe;
  if (::pipe2(pipe.fd, O_CLOEXEC) != 0) {
    end.StartError = errno;
    return end;
  }
  const pid_t pid = Start(program, options.Directory, pipe.fd[1], options.Passed, end.StartError);
  if (pid == 0) return end;
  end.Started = true;
  pipe.Close(1);  // the end of the output comes when the child's copies close
  const int timeout = options.Watch ? WatchIntervalMs : -1;
  if (options.Watch) (void)::fcntl(pipe.fd[0], F_SETFL, O_NONBLOCK);
  const int processFd = options.Watch ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
  bool killed = false;
  for (;;) {
    WaitForChild(pipe.fd[0], processFd, timeout);
    if (pipe.fd[0] >= 0 && !Drain(pipe.fd[0], end.Output)) pipe.Close(0);
    if (!options.Watch) {
      // The output's end is the child's end.
      if (pipe.fd[0] < 0 && Reap(pid, true, end)) break;
      continue;
    }
    // A watched run ends with the child, also when it passed its output on
    // to a program that still runs.
    if (Reap(pid, false, end)) {
      if (pipe.fd[0] >= 0) Drain(pipe.fd[0], end.Output);
      break;
    }
    if (!killed && !options.Watch()) {
      ::kill(pid, SIGKILL);
      killed = end.Stopped = true;
    }
  }
  if (processFd >= 0) ::close(processFd);
  return end;
}
