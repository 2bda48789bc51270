// The replacing file writer that every file of the program is saved with.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "Platform.h"

namespace {

std::string ErrorText(const char* what, const std::string& path, int error) {
  return std::string(what) + " \"" + path + "\": " + std::strerror(error);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a write to path lands in: symbolic links followed, a relative
// link target taken from the link's own folder. A dangling link names the
// file to create.
std::string FollowLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), target, sizeof target);
    if (n < 0 || static_cast<std::size_t>(n) == sizeof target)
      throw EInOutError(ErrorText("cannot follow", path, n < 0 ? errno : ENAMETOOLONG));
    const std::string next(target, static_cast<std::size_t>(n));
    p = next[0] == '/' ? next : FolderOf(p) + next;
  }
  throw EInOutError(ErrorText("cannot follow", path, ELOOP));
}

// What stands at target when it is no regular file; null for a regular file
// or none.
const char* OtherKind(const std::string& target) {
  struct stat st{};
  if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "no regular file";
}

// The rename would put a regular file in place of a FIFO or a device node
// (through a link, even the system's /dev/null) and call that a save: only
// regular files are replaced. Asked again before the rename, as the node may
// come while the data are written.
void RefuseOtherKinds(const std::string& target, const std::string& path) {
  const char* kind = OtherKind(target);
  if (kind == nullptr) return;
  const std::string what = target == path ? "it" : "its target \"" + target + "\"";
  throw EInOutError("cannot write \"" + path + "\": " + what + " is " + kind);
}

// The rename would replace a file whatever its mode; a user who made it
// read-only expects the refusal an open for writing gives. Root passes
// access(), so a target without any write bit is refused by its mode.
void RefuseReadOnly(const std::string& target, const std::string& path) {
  struct stat st{};
  if (::stat(target.c_str(), &st) != 0) return;  // a new file
  if ((st.st_mode & 0222) == 0) throw EInOutError(ErrorText("cannot write", path, EACCES));
  if (::access(target.c_str(), W_OK) != 0) throw EInOutError(ErrorText("cannot write", path, errno));
}

}  // namespace

TReplacingWriter::TReplacingWriter(const std::string& path)
    : path_(path), target_(FollowLinks(path)), temp_(target_ + ".XXXXXX") {
  RefuseOtherKinds(target_, path_);
  RefuseReadOnly(target_, path_);
  fd_ = ::mkstemp(temp_.data());
  if (fd_ < 0) throw EInOutError(ErrorText("cannot create", path_, errno));
  // mkstemp makes the file private: a replaced file keeps its own
  // permission bits (and, where allowed, its group), a new one gets the
  // usual ones.
  struct stat old{};
  if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // A group the user is not in is refused: the file then keeps the user's.
    // (Before the mode: a change of group clears set-group-ID.)
    (void)!::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    ::fchmod(fd_, old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
}

TReplacingWriter::~TReplacingWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

void TReplacingWriter::Fail(const char* what) {
  const std::string text = ErrorText(what, path_, errno);
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  throw EInOutError(text);
}

void TReplacingWriter::Write(const void* data, std::size_t n) {
  const auto* bytes = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t put = ::write(fd_, bytes, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write");
    }
    bytes += put;
    n -= static_cast<std::size_t>(put);
  }
}

void TReplacingWriter::Commit() {
  // On the disk before it takes the old file's place: a crash right after
  // the rename must not leave an empty file under the old name.
  if (::fsync(fd_) != 0) Fail("cannot write");
  RefuseOtherKinds(target_, path_);  // the destructor removes the new file
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    const std::string text = ErrorText("cannot write", path_, errno);
    ::unlink(temp_.c_str());
    throw EInOutError(text);
  }
  // The rename itself is made lasting through the folder; a folder that
  // cannot be opened or synced leaves the file written all the same.
  const std::string folder = FolderOf(target_);
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}
