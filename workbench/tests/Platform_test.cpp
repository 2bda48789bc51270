#include "Platform.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "Ext80.h"

namespace fs = std::filesystem;

namespace {

fs::path FreshDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("orvana_platform_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Ext80, KnownBytePatterns) {
  const struct {
    long double value;
    uint8_t bytes[10];
  } cases[] = {
      {1.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {-2.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
      {0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {3.0L, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40}},
  };
  for (const auto& c : cases) {
    uint8_t out[10];
    EncodeExt80(c.value, out);
    EXPECT_EQ(std::memcmp(out, c.bytes, 10), 0) << static_cast<double>(c.value);
    EXPECT_EQ(DecodeExt80(c.bytes), c.value);
  }
}

TEST(Ext80, RoundTripKeepsEveryBit) {
  const long double values[] = {std::numeric_limits<long double>::max(),
                                std::numeric_limits<long double>::denorm_min(),
                                std::numeric_limits<long double>::infinity(),
                                -0.0L,
                                0.1L,
                                1234567.123456789L};
  for (long double v : values) {
    uint8_t out[10];
    EncodeExt80(v, out);
    long double back = DecodeExt80(out);
    EXPECT_EQ(std::memcmp(&back, &v, 10), 0);
  }
  uint8_t nanBytes[10];
  EncodeExt80(std::numeric_limits<long double>::quiet_NaN(), nanBytes);
  EXPECT_TRUE(std::isnan(DecodeExt80(nanBytes)));
}

TEST(Files, RegularFileCheckAndRemoval) {
  fs::path dir = FreshDir("regular");
  fs::path file = dir / "a.txt";
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileIsRegular(file.string()));
  EXPECT_FALSE(FileIsRegular(dir.string()));  // a folder counts as missing
  EXPECT_FALSE(FileIsRegular((dir / "none").string()));
  EXPECT_FALSE(RemoveFile(dir.string()));
  EXPECT_TRUE(RemoveFile(file.string()));
  EXPECT_FALSE(RemoveFile(file.string()));
  fs::remove_all(dir);
}

TEST(Files, ReplacingWriteKeepsTheOldFileOnFailure) {
  fs::path dir = FreshDir("replace");
  fs::path file = dir / "out.txt";
  WriteFileReplacing(file.string(), "first");
  WriteFileReplacing(file.string(), "second");
  EXPECT_EQ(Slurp(file), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // A folder in the way: the rename fails, the folder stays, no temporary
  // file is left behind.
  fs::path blocked = dir / "blocked";
  fs::create_directories(blocked / "inside");
  EXPECT_THROW(WriteFileReplacing(blocked.string(), "data"), EInOutError);
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  EXPECT_THROW(WriteFileReplacing((dir / "no" / "such.txt").string(), "x"), EInOutError);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  fs::remove_all(dir);
}

mode_t ModeOf(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(Files, ReplacingWriteKeepsThePermissionBits) {
  fs::path dir = FreshDir("mode");
  for (const mode_t mode : {0600, 0640, 0755, 0200}) {
    fs::path file = dir / ("m" + std::to_string(mode));
    std::ofstream(file) << "old";
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    WriteFileReplacing(file.string(), "new");
    EXPECT_EQ(Slurp(file), "new") << std::oct << mode;
    EXPECT_EQ(ModeOf(file), mode) << std::oct << mode;
  }
  // A new file gets what the umask allows.
  const mode_t mask = ::umask(027);
  WriteFileReplacing((dir / "fresh").string(), "x");
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir / "fresh"), 0640u);
  fs::remove_all(dir);
}

TEST(Files, ReplacingWriteGoesThroughSymbolicLinks) {
  fs::path dir = FreshDir("links");
  fs::create_directories(dir / "data");
  fs::path target = dir / "data" / "points.dat";
  std::ofstream(target) << "old";
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const struct {
    const char* what;
    fs::path link;
    fs::path to;  // as written into the link
  } cases[] = {
      {"relative link", dir / "rel.dat", "data/points.dat"},
      {"absolute link", dir / "abs.dat", target},
      {"link to a link", dir / "chain.dat", "rel.dat"},
  };
  for (const auto& c : cases) fs::create_symlink(c.to, c.link);
  for (const auto& c : cases) {
    WriteFileReplacing(c.link.string(), c.what);
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.what;
    EXPECT_EQ(fs::read_symlink(c.link), c.to) << c.what;
    EXPECT_EQ(Slurp(target), c.what) << c.what;
    EXPECT_EQ(ModeOf(target), 0640u) << c.what;
  }
  // A dangling link names the file to create; a loop of links is an error.
  fs::create_symlink("data/new.dat", dir / "dangling.dat");
  WriteFileReplacing((dir / "dangling.dat").string(), "made");
  EXPECT_EQ(Slurp(dir / "data" / "new.dat"), "made");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.dat"));
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  EXPECT_THROW(WriteFileReplacing((dir / "loop1").string(), "x"), EInOutError);
  // Nothing but the files named above is left in either folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 7);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data"), fs::directory_iterator()), 2);
  fs::remove_all(dir);
}

// A user who made a file read-only expects a save to refuse it, as an open
// for writing does, also when the save would replace it by a rename and when
// the program runs as root.
TEST(Files, ReplacingWriteRefusesAFileWithoutWriteBits) {
  fs::path dir = FreshDir("readonly");
  fs::create_directories(dir / "data");
  const struct {
    const char* what;
    const char* name;   // what the writer is given
    const char* file;   // the file that must stay
    mode_t mode;
  } cases[] = {
      {"mode 444", "a.txt", "a.txt", 0444},
      {"mode 400", "b.txt", "b.txt", 0400},
      {"mode 555", "c.txt", "c.txt", 0555},
      {"link to a 444 file", "link.txt", "data/d.txt", 0444},
  };
  fs::create_symlink("data/d.txt", dir / "link.txt");
  for (const auto& c : cases) {
    std::ofstream(dir / c.file) << "old";
    ASSERT_EQ(::chmod((dir / c.file).c_str(), c.mode), 0);
    try {
      WriteFileReplacing((dir / c.name).string(), "new");
      ADD_FAILURE() << c.what << ": replaced";
    } catch (const EInOutError& e) {
      EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Slurp(dir / c.file), "old") << c.what;
    EXPECT_EQ(ModeOf(dir / c.file), c.mode) << c.what;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  // No temporary file was left in either folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 5);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data"), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

// Only a regular file is replaced. A FIFO, a device node, a folder or a
// socket in the way, also behind a link, stays as it was and the save says
// what it is: run as root, a save onto a link to /dev/null would otherwise
// replace the system's /dev/null. A link is kept and written through; a
// dangling one gets its target.
TEST(Files, ReplacingWriteReplacesOnlyRegularFiles) {
  fs::path dir = FreshDir("kinds");
  // As root the device is a node of the test's own, in case the refusal fails.
  fs::path device = "/dev/null";
  if (::geteuid() == 0) {
    device = dir / "null";
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  }
  std::ofstream(dir / "plain") << "old";
  std::ofstream(dir / "target") << "old";
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_directory(dir / "folder");
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (dir / "socket").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("target", dir / "link");
  fs::create_symlink("new", dir / "dangling");
  fs::create_symlink("fifo", dir / "fifo link");
  fs::create_symlink(device, dir / "device link");
  const struct {
    const char* what;
    const char* name;     // what the writer is given
    std::string refusal;  // what the error ends with; empty: written
    const char* written;  // the file that holds the data then
    fs::file_type kind;   // what stands at the name's end afterwards
  } cases[] = {
      {"regular file", "plain", "", "plain", fs::file_type::regular},
      {"link to a regular file", "link", "", "target", fs::file_type::regular},
      {"dangling link", "dangling", "", "new", fs::file_type::regular},
      {"FIFO", "fifo", "it is a FIFO", nullptr, fs::file_type::fifo},
      {"link to a FIFO", "fifo link", "its target \"" + (dir / "fifo").string() + "\" is a FIFO",
       nullptr, fs::file_type::fifo},
      {"link to a device", "device link", "its target \"" + device.string() + "\" is a device",
       nullptr, fs::file_type::character},
      {"folder", "folder", "it is a folder", nullptr, fs::file_type::directory},
      {"socket", "socket", "it is a socket", nullptr, fs::file_type::socket},
  };
  for (const auto& c : cases) {
    const fs::path path = dir / c.name;
    const bool wasLink = fs::is_symlink(path);
    try {
      WriteFileReplacing(path.string(), "new");
      EXPECT_TRUE(c.refusal.empty()) << c.what << ": written";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.what(), "cannot write \"" + path.string() + "\": " + c.refusal) << c.what;
    }
    if (c.written != nullptr) {
      EXPECT_EQ(Slurp(dir / c.written), "new") << c.what;
    }
    EXPECT_EQ(fs::is_symlink(path), wasLink) << c.what;
    EXPECT_EQ(fs::status(path).type(), c.kind) << c.what;
  }
  ::close(listening);
  EXPECT_EQ(fs::status(device).type(), fs::file_type::character);
  // Nothing but the nodes named above and the dangling link's new target: no
  // temporary file stayed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
            ::geteuid() == 0 ? 11 : 10);
  fs::remove_all(dir);
}

TEST(Files, RemoveExistingRemovesFilesAndLinksAndSaysWhatStays) {
  fs::path dir = FreshDir("remove");
  std::ofstream(dir / "target") << "kept";
  std::ofstream(dir / "file") << "x";
  fs::create_symlink("target", dir / "link");
  fs::create_symlink("nowhere", dir / "dangling");
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "folder" / "inside") << "kept";
  for (const char* gone : {"file", "link", "dangling", "never there"}) {
    EXPECT_NO_THROW(RemoveExisting((dir / gone).string())) << gone;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / gone))) << gone;
  }
  EXPECT_EQ(Slurp(dir / "target"), "kept");
  try {
    RemoveExisting((dir / "folder").string());
    ADD_FAILURE() << "a folder was taken for removed";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("folder\": Is a directory"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Slurp(dir / "folder" / "inside"), "kept");
  fs::remove_all(dir);
}

// Under a file-size limit a save fails with the system's text, the old file
// stays and no temporary file is left, where the limit's signal would end
// the program. In a child process: the limit and the signal are its own.
TEST(Files, ASaveBeyondTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
  fs::path dir = FreshDir("fsize");
  fs::path file = dir / "cloud.dat";
  std::ofstream(file) << "old";
  int pipeFd[2];
  ASSERT_EQ(::pipe(pipeFd), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFd[0]);
    IgnoreFileSizeSignal();
    const rlimit limit{16 * 1024, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string text = "no error";
    try {
      WriteFileReplacing(file.string(), std::string(256 * 1024, 'p'));
    } catch (const EInOutError& e) {
      text = e.what();
    }
    (void)!::write(pipeFd[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipeFd[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_NE(text.find("cloud.dat\": File too large"), std::string::npos) << text;
  EXPECT_EQ(Slurp(file), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST(Files, StreamedWriteReplacesOnlyOnCommit) {
  fs::path dir = FreshDir("stream");
  fs::path file = dir / "out.bin";
  std::ofstream(file) << "old";
  {
    TReplacingWriter writer(file.string());
    writer.Write("ab", 2);
    writer.Write("cd", 2);
    EXPECT_EQ(Slurp(file), "old");  // not yet
    writer.Commit();
  }
  EXPECT_EQ(Slurp(file), "abcd");
  {
    TReplacingWriter abandoned(file.string());  // e.g. an error while encoding
    abandoned.Write("xyz", 3);
  }
  EXPECT_EQ(Slurp(file), "abcd");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

// The temporary file must not make a long valid name fail ("File name too
// long"): names up to the folder's longest are saved and replaced.
TEST(Files, ReplacingWriteTakesEveryValidNameLength) {
  fs::path dir = FreshDir("long");
  const std::string e_acute = "\xC3\xA9";
  std::vector<std::string> names;
  for (std::size_t length = 248; length <= 255; ++length) names.push_back(std::string(length, 'n'));
  names.push_back(std::string(251, 'n') + e_acute + "nn");  // 255 bytes, a character at the cut
  for (const std::string& name : names) {
    const fs::path file = dir / name;
    std::ofstream(file) << "old";
    ASSERT_TRUE(fs::exists(file)) << name.size();
    EXPECT_NO_THROW(WriteFileReplacing(file.string(), "new")) << name.size();
    EXPECT_EQ(Slurp(file), "new") << name.size();
    fs::remove(file);
    EXPECT_NO_THROW(WriteFileReplacing(file.string(), "made")) << name.size();
    EXPECT_EQ(Slurp(file), "made") << name.size();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
            static_cast<long>(names.size()));
  fs::remove_all(dir);
}

// The program's own files put a new file in place of a link and never write
// through it: whatever it leads to stays as it was, and nothing is created
// where a dangling one points.
TEST(Files, ReplacingTheLinksOfTheProgramsOwnFilesLeavesWhatTheyLeadTo) {
  fs::path dir = FreshDir("ownlinks");
  fs::create_directories(dir / "elsewhere");
  const fs::path mine = dir / "elsewhere" / "myjob.txt";
  std::ofstream(mine) << "the user's own";
  const fs::path readOnly = dir / "elsewhere" / "readonly.txt";
  std::ofstream(readOnly) << "the user's own";
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  const struct {
    const char* what;
    fs::path target;
  } cases[] = {
      {"a link to a file", mine},
      {"a link to a read-only file", readOnly},
      {"a dangling link", dir / "elsewhere" / "not there"},
      {"a link to a device", "/dev/null"},
  };
  for (const auto& c : cases) {
    const fs::path link = dir / "input.txt";
    fs::remove(link);
    fs::create_symlink(c.target, link);
    EXPECT_NO_THROW(WriteFileReplacing(link.string(), "job", TReplacingWriter::ReplaceLinks))
        << c.what;
    EXPECT_FALSE(fs::is_symlink(link)) << c.what;
    EXPECT_EQ(Slurp(link), "job") << c.what;
  }
  EXPECT_EQ(Slurp(mine), "the user's own");
  EXPECT_EQ(Slurp(readOnly), "the user's own");
  EXPECT_FALSE(fs::exists(dir / "elsewhere" / "not there"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "elsewhere"), fs::directory_iterator()), 2);

  // A regular file the user made read-only is still refused.
  ASSERT_EQ(::chmod((dir / "input.txt").c_str(), 0444), 0);
  EXPECT_THROW(WriteFileReplacing((dir / "input.txt").string(), "job", TReplacingWriter::ReplaceLinks),
               EInOutError);
  EXPECT_EQ(Slurp(dir / "input.txt"), "job");
  fs::remove_all(dir);
}

TEST(Files, ReadWholeFile) {
  fs::path dir = FreshDir("read");
  fs::path file = dir / "in.bin";
  std::string content(100000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  std::ofstream(file, std::ios::binary) << content;
  EXPECT_EQ(ReadWholeFile(file.string()), content);
  EXPECT_THROW(ReadWholeFile((dir / "missing").string()), EInOutError);
  bool failed = false;
  EXPECT_EQ(ReadWholeFile(dir.string(), failed), "");  // a folder opens but reads nothing
  EXPECT_TRUE(failed);
  fs::remove_all(dir);
  // Files under /proc report the size 0: read to their end all the same.
  const std::string own = ReadWholeFile("/proc/self/auxv");
  EXPECT_FALSE(own.empty());
  EXPECT_EQ(own, Slurp("/proc/self/auxv"));
  if (FileIsRegular("/proc/sys/kernel/pid_max")) {  // answers only a first read
    EXPECT_EQ(ReadWholeFile("/proc/sys/kernel/pid_max"), Slurp("/proc/sys/kernel/pid_max"));
  }
}

TEST(Random, FixedStartSeedAndRange) {
  RandomSeed(RandomStartSeed);
  double first[5];
  for (double& v : first) v = RandomUniform();
  RandomSeed(RandomStartSeed);
  for (double v : first) EXPECT_EQ(RandomUniform(), v);
  for (int i = 0; i < 10000; ++i) {
    double v = RandomUniform();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
}

TEST(MessagePump, HookRunsWhenSet) {
  ProcessMessages();  // nothing installed: nothing happens
  int calls = 0;
  ProcessMessagesHook = [&calls] { ++calls; };
  ProcessMessages();
  ProcessMessagesHook = nullptr;
  EXPECT_EQ(calls, 1);
}

// A clock the test moves: every reading is one millisecond later.
struct SteppingClock {
  std::chrono::steady_clock::time_point now{};
  std::chrono::steady_clock::duration step = std::chrono::milliseconds(1);
  TPumpPace::TClock Reader() {
    return [this] { return now += step; };
  }
};

TEST(MessagePump, PacedRunsAtMostOncePerIntervalFromTheEndOfTheLastRun) {
  SteppingClock clock;
  std::vector<long long> runs;  // clock readings at the start of each run, ms
  ProcessMessagesHook = [&] {
    runs.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now.time_since_epoch()).count());
    clock.now += std::chrono::milliseconds(7);  // the pass itself takes 7 ms
  };
  {
    TPumpPace pace(std::chrono::milliseconds(50), clock.Reader());
    for (int i = 0; i < 300; ++i) ProcessMessages();
  }
  ProcessMessages();  // the pace is over: every call runs again
  ProcessMessages();
  ProcessMessagesHook = nullptr;
  // Run 0 at the first call (no clock read before it); then the end of
  // each run is read (+7 +1) and the next is due 50 ms after that.
  ASSERT_GE(runs.size(), 4u);
  EXPECT_EQ(runs[0], 0);
  for (std::size_t k = 1; k + 2 < runs.size(); ++k) EXPECT_EQ(runs[k] - runs[k - 1], 7 + 1 + 50) << k;
  // A run every 50 calls of 1 ms, plus the two unpaced.
  EXPECT_EQ(runs.size(), 6u + 2u);
}

TEST(MessagePump, InnerPaceRulesAndTheOuterTakesOverAgain) {
  SteppingClock outerClock, innerClock;
  int calls = 0;
  ProcessMessagesHook = [&calls] { ++calls; };
  {
    TPumpPace outer(std::chrono::milliseconds(50), outerClock.Reader());
    ProcessMessages();  // runs: the first call
    {
      TPumpPace inner(std::chrono::milliseconds(2), innerClock.Reader());
      for (int i = 0; i < 10; ++i) ProcessMessages();  // the first, then every other
    }
    EXPECT_EQ(calls, 1 + 5);
    for (int i = 0; i < 10; ++i) ProcessMessages();  // outer: not yet due
    EXPECT_EQ(calls, 6);
  }
  ProcessMessagesHook = nullptr;
}

}  // namespace
