// The replacing file writer that every file of the program is saved with: the
// shared replace, with the program's refusals and texts.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform.h"

namespace {

std::string ErrorText(const char* what, const std::string& path, int error) {
  return std::string(what) + " \"" + path + "\": " + std::strerror(error);
}

// The target as the rename meets it: a link that is replaced counts as no
// file at all.
bool StatTarget(const std::string& target, TReplacingWriter::TLinks links, struct stat& st) {
  if (links == TReplacingWriter::ReplaceLinks) {
    if (::lstat(target.c_str(), &st) != 0) return false;
    return !S_ISLNK(st.st_mode);
  }
  return ::stat(target.c_str(), &st) == 0;
}

// What stands at target when it is no regular file; null for a regular file
// or none.
const char* OtherKind(const std::string& target, TReplacingWriter::TLinks links) {
  struct stat st{};
  if (!StatTarget(target, links, st) || S_ISREG(st.st_mode)) return nullptr;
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
void RefuseOtherKinds(const std::string& target, const std::string& path,
                      TReplacingWriter::TLinks links) {
  const char* kind = OtherKind(target, links);
  if (kind == nullptr) return;
  const std::string what = target == path ? "it" : "its target \"" + target + "\"";
  throw EInOutError("cannot write \"" + path + "\": " + what + " is " + kind);
}

// The rename would replace a file whatever its mode; a user who made it
// read-only expects the refusal an open for writing gives. Root passes
// access(), so a target without any write bit is refused by its mode.
void RefuseReadOnly(const std::string& target, const std::string& path,
                    TReplacingWriter::TLinks links) {
  struct stat st{};
  if (!StatTarget(target, links, st)) return;  // a new file, or a link that goes
  if ((st.st_mode & 0222) == 0) throw EInOutError(ErrorText("cannot write", path, EACCES));
  if (::access(target.c_str(), W_OK) != 0) throw EInOutError(ErrorText("cannot write", path, errno));
}

}  // namespace

TReplacingWriter::TReplacingWriter(const std::string& path, TLinks links)
    : path_(path), links_(links) {
  const files::failure resolved = file_.resolve(
      path_, links == ReplaceLinks ? files::link_use::replace : files::link_use::follow);
  if (resolved) throw EInOutError(ErrorText("cannot follow", path_, resolved.error));
  RefuseOtherKinds(file_.destination(), path_, links_);
  RefuseReadOnly(file_.destination(), path_, links_);
  const files::failure created = file_.create_temporary();
  if (created) throw EInOutError(ErrorText("cannot create", path_, created.error));
}

TReplacingWriter::~TReplacingWriter() = default;

void TReplacingWriter::Fail(const char* what, int error) {
  file_.discard();
  throw EInOutError(ErrorText(what, path_, error));
}

void TReplacingWriter::Write(const void* data, std::size_t n) {
  const auto* bytes = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t put = ::write(file_.descriptor(), bytes, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", errno);
    }
    bytes += put;
    n -= static_cast<std::size_t>(put);
  }
}

void TReplacingWriter::Commit() {
  RefuseOtherKinds(file_.destination(), path_, links_);  // the destructor removes the new file
  const files::failure committed = file_.commit();
  if (committed) throw EInOutError(ErrorText("cannot write", path_, committed.error));
}
