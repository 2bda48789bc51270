// Advisory locks that every copy of the program takes before it uses
// something they share (the fitting program's exchange files). Copies that
// run at once then take turns; a lock lives as long as a process holds its
// descriptor (the fitting program it starts inherits them), so none is ever
// left behind and none ends before the run it protects.
#pragma once

#include <string>
#include <vector>

// A lock on one file. The name is never followed as a symbolic link, and the
// file is used only when it is a regular file or a FIFO: anything else is
// refused before it is opened. A lock taken on a file that has meanwhile
// lost its name (removed, or replaced by another file) is taken again on the
// file the name gives now, so that every copy locks the same file.
class TFileLock {
 public:
  // Opens the lock file, creating it (empty) when missing; locks nothing
  // yet. Throws EInOutError, with the system's reason for the first failure,
  // when it can be neither opened nor created or is of another kind.
  explicit TFileLock(const std::string& path);
  ~TFileLock();  // releases the lock
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Takes the lock when nobody holds it; false at once when somebody does.
  bool TryLock();
  // Waits until the lock is free and takes it. Throws EInOutError.
  void Lock();
  int Descriptor() const { return fd_; }

 private:
  void Open();
  // After the lock is taken: true when the name still names the locked file;
  // otherwise the file the name gives now is opened, unlocked.
  bool StillNamed();

  std::string path_;
  int fd_ = -1;
};

// The lock that guards the exchange files of a folder: the folder itself,
// which no tidying of its files removes, and the lock file in it, which
// copies on other computers see over a network file system (where the
// folder's lock is only seen on one computer). Taken in this order by all.
class TFolderLock {
 public:
  // folder ends with '/'. Throws EInOutError.
  TFolderLock(const std::string& folder, const std::string& lockFile);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  bool TryLock();
  void Lock();
  // The locked descriptors, for a program that must hold the lock as long as
  // it runs.
  std::vector<int> Descriptors() const { return {folderFd_, file_.Descriptor()}; }

 private:
  std::string folder_;
  int folderFd_ = -1;
  bool folderHeld_ = false;
  TFileLock file_;
};
