/*
 * Wraps operating-system services for the model: paced message pumping, file checks, removal and
 * reading, page prefaulting, replacing writes and the program's random generator. ProcessMessages
 * forwards to the installed hook, through the innermost live TPumpPace when there is one; each
 * pace links to the one outside it through a shared file-scope pointer. ReadWholeFile opens a
 * TFileReader and calls ReadFull until a read falls short of the buffer. RandomUniform, RandomSeed
 * and RandomSeedFromClock all share one generator.
 */
#include "Platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <random>
#include <utility>

std::function<void()> ProcessMessagesHook;

namespace {
// Innermost live pace. Each constructor pushes itself and each destructor restores its outer one,
// so paces must end in the reverse order of their creation.
TPumpPace* currentPace = nullptr;
}

void ProcessMessages() {
  if (!ProcessMessagesHook) return;
  if (currentPace != nullptr)
    currentPace->Pump(ProcessMessagesHook);
  else
    ProcessMessagesHook();
}

TPumpPace::TPumpPace(std::chrono::steady_clock::duration interval, TClock clock)
    : interval_(interval), clock_(std::move(clock)), outer_(currentPace) {
  currentPace = this;
}

TPumpPace::~TPumpPace() { currentPace = outer_; }

std::chrono::steady_clock::time_point TPumpPace::Now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void TPumpPace::Pump(const std::function<void()>& hook) {
  // last_ is taken after the hook returns, so the hook's own time does not count. With a 50 ms
  // interval and a run ending at 100 ms, the next run is the first call at or after 150 ms.
  if (pumped_ && Now() - last_ < interval_) return;
  // A copy: a handler that runs inside may replace the hook.
  const std::function<void()> run = hook;
  run();
  pumped_ = true;
  last_ = Now();
}

bool FileIsRegular(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::string& path) {
  return FileIsRegular(path) && ::unlink(path.c_str()) == 0;
}

namespace {

std::string ErrorText(const char* what, const std::string& path) {
  return std::string(what) + " \"" + path + "\": " + std::strerror(errno);
}

}  // namespace

void RemoveExisting(const std::string& path) {
  struct stat st{};
  // lstat, not stat, so a dangling link still counts as present and gets unlinked. Other lstat
  // failures fall through to unlink, which reports them.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw EInOutError(ErrorText("cannot remove", path));
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

TFileReader::TFileReader(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw EInOutError(ErrorText("cannot open", path));
  struct stat st{};
  // A failed fstat or a non-regular file leaves regular_ false and size_ 0.
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    regular_ = true;
    size_ = static_cast<std::size_t>(st.st_size);
  }
}

TFileReader::~TFileReader() { ::close(fd_); }

long long TFileReader::ReadFull(void* buffer, std::size_t n) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::read(fd_, out + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long long>(done);
}

void PrefaultForWriting(void* p, std::size_t bytes) {
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14
#endif
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  // Only whole pages inside the range are advised. With 4096-byte pages, p at 5000 and 10000 bytes
  // give first 8192 and last 12288, which is one page. madvise's result is ignored.
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + bytes) & ~(page - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

std::string ReadWholeFile(const std::string& path) {
  bool readFailed = false;
  std::string data = ReadWholeFile(path, readFailed);
  if (readFailed) throw EInOutError("cannot read \"" + path + "\"");
  return data;
}

std::string ReadWholeFile(const std::string& path, bool& readFailed) {
  readFailed = false;
  TFileReader file(path);
  if (!file.IsRegular()) {
    readFailed = true;
    return {};
  }
  // One byte beyond the reported size, so a file of the size it claims is
  // read in one call; a longer one grows the buffer until a read falls short.
  // At least a good piece: files under /proc report the size 0, and some of
  // them answer only the first call.
  std::string data(std::max<std::size_t>(file.Size() + 1, 1 << 16), '\0');
  std::size_t length = 0;
  for (;;) {
    const long long got = file.ReadFull(data.data() + length, data.size() - length);
    if (got < 0) {
      readFailed = true;
      return {};
    }
    length += static_cast<std::size_t>(got);
    // A full buffer means the file may go on, so it is doubled (to at least 4096) and reading
    // continues. A 100-byte file fills 100 of 65536 bytes and stops.
    if (length < data.size()) break;
    data.resize(std::max<std::size_t>(data.size() * 2, 4096));
  }
  data.resize(length);
  return data;
}

void WriteFileReplacing(const std::string& path, const std::string& data,
                        TReplacingWriter::TLinks links) {
  TReplacingWriter writer(path, links);
  writer.Write(data.data(), data.size());
  writer.Commit();
}

namespace {
std::mt19937& Generator() {
  // Seeded once, on first use, and shared by every random function here.
  static std::mt19937 generator(RandomStartSeed);
  return generator;
}
}  // namespace

double RandomUniform() {
  // 32 random bits scaled to [0, 1): never reaches 1.
  return static_cast<double>(Generator()()) * (1.0 / 4294967296.0);
}

void RandomSeed(uint32_t seed) { Generator().seed(seed); }

void RandomSeedFromClock() {
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  // Only the low 32 bits of the tick count survive the cast.
  RandomSeed(static_cast<uint32_t>(ticks));
}
