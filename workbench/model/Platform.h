// Small services of the operating system and the window system that the model
// needs, behind our own names.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "replacing_file.h"

// A file that cannot be opened, created, read or written.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lets pending window messages run once. The desktop program installs
// QCoreApplication::processEvents here; without it this does nothing.
extern std::function<void()> ProcessMessagesHook;
void ProcessMessages();

// While one lives, ProcessMessages() runs the hook only when at least the
// interval has passed since the end of its last run (the first call always
// runs): a loop that lets messages run at every step then pays a pass of the
// event loop about twenty times a second instead of per step, and at most
// the pass's own time per interval. Paces nest; the innermost rules, and the
// outer one takes over again when it ends.
class TPumpPace {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds Interval{50};

  // clock: tests pass their own; empty for the steady clock.
  explicit TPumpPace(std::chrono::steady_clock::duration interval = Interval, TClock clock = {});
  ~TPumpPace();
  TPumpPace(const TPumpPace&) = delete;
  TPumpPace& operator=(const TPumpPace&) = delete;

  // Runs hook when it is due (ProcessMessages calls it).
  void Pump(const std::function<void()>& hook);

 private:
  std::chrono::steady_clock::time_point Now() const;

  std::chrono::steady_clock::duration interval_;
  TClock clock_;
  bool pumped_ = false;
  std::chrono::steady_clock::time_point last_{};  // end of the last run
  TPumpPace* outer_;
};

// True only for an existing regular file (a folder of that name is missing).
bool FileIsRegular(const std::string& path);
// Removes a file; false when it was not there or could not be removed.
bool RemoveFile(const std::string& path);
// Removes whatever is named path (a file or a link); nothing when there is
// none. Throws EInOutError, with the system's text, when it stays: a folder,
// an immutable file, another user's file in a sticky folder.
void RemoveExisting(const std::string& path);

// A write beyond the file-size limit (ulimit -f) then fails with EFBIG and
// goes the ordinary error path, instead of the signal ending the program with
// every unsaved cloud. Programs started from here get the default back.
void IgnoreFileSizeSignal();

// A file open for reading, closed with the object.
class TFileReader {
 public:
  // Throws EInOutError when the file cannot be opened.
  explicit TFileReader(const std::string& path);
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  bool IsRegular() const { return regular_; }
  std::size_t Size() const { return size_; }  // at opening
  // Reads until n bytes are in or the file ends; the count read, or -1 when
  // reading fails.
  long long ReadFull(void* buffer, std::size_t n);

 private:
  int fd_ = -1;
  bool regular_ = false;
  std::size_t size_ = 0;
};

// Maps in the pages of [p, p + bytes) for writing with one system call, before
// a loader fills them: cheaper than a page fault per page. Only whole pages
// are asked for; kernels without this service leave it to the faults.
void PrefaultForWriting(void* p, std::size_t bytes);

// The whole content of a regular file, read to its end: the size the system
// reports is only a first guess (files under /proc report 0). Throws
// EInOutError.
std::string ReadWholeFile(const std::string& path);
// The same, but a failure after the file opened sets readFailed (and returns
// nothing) instead of throwing; a file that cannot be opened still throws.
std::string ReadWholeFile(const std::string& path, bool& readFailed);

// Writes a file as a new file in the folder of its target, renamed over the
// target only on Commit, so a failed save leaves the old file as it was.
// A symbolic link is written through to its target (the link stays), or, for
// the program's own files (the fitting job), replaced by the new file, so
// that nothing beyond the name is ever written. A file that is replaced keeps
// its permission bits; the data reach the disk before the rename. A target
// whose mode forbids writing is refused with the system's "Permission
// denied", as a plain open for writing refuses it, also for root; so is
// anything that is no regular file (a FIFO, a device, a folder). Any valid
// name can be written, also one of the longest the folder takes. Throws
// EInOutError.
class TReplacingWriter {
 public:
  enum TLinks { FollowLinks, ReplaceLinks };
  explicit TReplacingWriter(const std::string& path, TLinks links = FollowLinks);
  ~TReplacingWriter();  // a file never committed is removed
  TReplacingWriter(const TReplacingWriter&) = delete;
  TReplacingWriter& operator=(const TReplacingWriter&) = delete;

  void Write(const void* data, std::size_t n);
  void Commit();

 private:
  [[noreturn]] void Fail(const char* what, int error);

  std::string path_;  // as the caller named it, for the error texts
  TReplacingWriter::TLinks links_;
  files::replacing_file file_;
};

// The whole data through a TReplacingWriter. Throws EInOutError.
void WriteFileReplacing(const std::string& path, const std::string& data,
                        TReplacingWriter::TLinks links = TReplacingWriter::FollowLinks);

// The program's one uniform pseudo-random generator. Every run starts from
// the same fixed seed.
constexpr uint32_t RandomStartSeed = 0x4F52564Eu;
double RandomUniform();            // in [0, 1)
void RandomSeed(uint32_t seed);    // tests reseed through this
void RandomSeedFromClock();        // a fresh sequence for each scanner engine
