// Include once in a test program: the writers under test reach fsync here,
// and while FailingSync::on is set it fails as it does when the disk cannot
// take a file's data.
#pragma once

#include <dlfcn.h>

#include <cerrno>

struct FailingSync {
  static inline bool on = false;
  // While one lives, every sync fails.
  FailingSync() { on = true; }
  ~FailingSync() { on = false; }
  FailingSync(const FailingSync&) = delete;
  FailingSync& operator=(const FailingSync&) = delete;
};

extern "C" int fsync(int fd) {
  if (FailingSync::on) {
    errno = EIO;
    return -1;
  }
  static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}
