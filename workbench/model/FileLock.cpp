#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform.h"

namespace {

std::string ErrorText(const char* what, const std::string& path, int error) {
  return std::string(what) + " \"" + path + "\": " + std::strerror(error);
}

// What a lock file must not be; null for a regular file or a FIFO.
const char* RefusedKind(mode_t mode) {
  if (S_ISREG(mode) || S_ISFIFO(mode)) return nullptr;
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

[[noreturn]] void RefuseKind(const std::string& path, const char* kind) {
  throw EInOutError("cannot lock \"" + path + "\": it is " + kind);
}

// flock, as a try or a wait; false when somebody else holds it (a try only).
bool Flock(int fd, bool wait, const std::string& path) {
  for (;;) {
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
    if (!wait && errno == EWOULDBLOCK) return false;
    if (errno != EINTR) throw EInOutError(ErrorText("cannot lock", path, errno));
  }
}

}  // namespace

TFileLock::TFileLock(const std::string& path) : path_(path) { Open(); }

void TFileLock::Open() {
  // Asked before the open: opening a device has effects of its own (a new
  // pseudo-terminal), and a link would create or open a file elsewhere.
  struct stat st{};
  if (::lstat(path_.c_str(), &st) == 0)
    if (const char* kind = RefusedKind(st.st_mode)) RefuseKind(path_, kind);
  // Opened for writing where allowed: over NFS the lock is a byte-range lock,
  // which needs it. Another user's lock file is locked read-only. Never
  // blocks on a FIFO of that name.
  const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  fd_ = ::open(path_.c_str(), flags | O_RDWR | O_CREAT, 0666);
  if (fd_ < 0 && errno == EACCES) {
    // The first failure says why: a folder that takes no new file is
    // "Permission denied", not the retry's "No such file or directory".
    fd_ = ::open(path_.c_str(), flags | O_RDONLY);
    if (fd_ < 0) errno = EACCES;
  }
  if (fd_ < 0) {
    if (errno == ELOOP) RefuseKind(path_, "a symbolic link");  // came after the check
    throw EInOutError(ErrorText("cannot create", path_, errno));
  }
  if (::fstat(fd_, &st) == 0)
    if (const char* kind = RefusedKind(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      RefuseKind(path_, kind);
    }
}

// Closed, not unlocked: a program that inherited the descriptor keeps the
// lock as long as it runs.
TFileLock::~TFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool TFileLock::StillNamed() {
  struct stat held{}, named{};
  if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    return true;
  ::close(fd_);
  fd_ = -1;
  Open();
  return false;
}

bool TFileLock::TryLock() {
  for (;;) {
    if (!Flock(fd_, false, path_)) return false;
    if (StillNamed()) return true;
  }
}

void TFileLock::Lock() {
  for (;;) {
    Flock(fd_, true, path_);
    if (StillNamed()) return;
  }
}

TFolderLock::TFolderLock(const std::string& folder, const std::string& lockFile)
    : folder_(folder), file_(lockFile) {
  folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) throw EInOutError(ErrorText("cannot lock", folder_, errno));
}

TFolderLock::~TFolderLock() { ::close(folderFd_); }

bool TFolderLock::TryLock() {
  if (!folderHeld_) folderHeld_ = Flock(folderFd_, false, folder_);
  return folderHeld_ && file_.TryLock();
}

void TFolderLock::Lock() {
  if (!folderHeld_) folderHeld_ = Flock(folderFd_, true, folder_);
  file_.Lock();
}
