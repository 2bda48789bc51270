// An advisory lock on a file that every copy of the program takes before it
// uses something they share (the fitting program's exchange files). Copies
// that run at once then take turns; a lock dies with the process that held
// it, so none is ever left behind.
#pragma once

#include <string>

class TFileLock {
 public:
  // Opens the lock file, creating it (empty) when missing; locks nothing
  // yet. Throws EInOutError when it can be neither opened nor created.
  explicit TFileLock(const std::string& path);
  ~TFileLock();  // releases the lock
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Takes the lock when nobody holds it; false at once when somebody does.
  bool TryLock();
  // Waits until the lock is free and takes it. Throws EInOutError.
  void Lock();

 private:
  std::string path_;
  int fd_ = -1;
};
