#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform.h"

namespace {

std::string ErrorText(const char* what, const std::string& path, int error) {
  return std::string(what) + " \"" + path + "\": " + std::strerror(error);
}

}  // namespace

TFileLock::TFileLock(const std::string& path) : path_(path) {
  // Opened for writing where allowed: over NFS the lock is a byte-range lock,
  // which needs it. Another user's lock file is locked read-only. Never
  // blocks on a FIFO of that name.
  const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  fd_ = ::open(path_.c_str(), flags | O_RDWR | O_CREAT, 0666);
  if (fd_ < 0 && errno == EACCES) fd_ = ::open(path_.c_str(), flags | O_RDONLY);
  if (fd_ < 0) throw EInOutError(ErrorText("cannot create", path_, errno));
}

// Closed, not unlocked: a forked child's copy of the descriptor must not
// free the lock of the process that holds it.
TFileLock::~TFileLock() { ::close(fd_); }

bool TFileLock::TryLock() {
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) throw EInOutError(ErrorText("cannot lock", path_, errno));
  }
}

void TFileLock::Lock() {
  while (::flock(fd_, LOCK_EX) != 0)
    if (errno != EINTR) throw EInOutError(ErrorText("cannot lock", path_, errno));
}
