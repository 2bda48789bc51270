// The locks that copies of the program take before they use the fitting
// program's exchange files.
#include "FileLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ModelTestSupport.h"
#include "Platform.h"

namespace fs = std::filesystem;

namespace {

class LockFile : public TestFolder {
 protected:
  LockFile() : TestFolder("orvana lock ") {}

  // The text of the refusal, or "" when the lock file was taken.
  std::string Refusal(const std::string& path) {
    try {
      TFileLock lock(path);
      return lock.TryLock() ? "" : "held";
    } catch (const EInOutError& e) {
      return e.what();
    }
  }
};

// The lock file is never followed as a link and never opened when it is no
// regular file or FIFO: nothing is created or opened elsewhere.
TEST_F(LockFile, OnlyARegularFileOrAFifoIsUsed) {
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  Write("plain", "");
  fs::create_symlink(dir_ / "created by a link", dir_ / "dangling");
  fs::create_symlink(dir_ / "plain", dir_ / "link to a file");
  fs::create_symlink("/dev/ptmx", dir_ / "link to a device");
  const struct {
    const char* name;
    const char* refusal;  // "" when it is used
  } cases[] = {
      {"plain", ""},
      {"missing", ""},
      {"fifo", ""},
      {"dangling", "it is a symbolic link"},
      {"link to a file", "it is a symbolic link"},
      {"link to a device", "it is a symbolic link"},
      {"folder", "it is a folder"},
  };
  for (const auto& c : cases) {
    const std::string said = Refusal(Path(c.name));
    if (*c.refusal == '\0')
      EXPECT_EQ(said, "") << c.name;
    else
      EXPECT_EQ(said, "cannot lock \"" + Path(c.name) + "\": " + c.refusal) << c.name;
  }
  EXPECT_FALSE(Exists("created by a link"));
  EXPECT_TRUE(fs::is_regular_file(Path("missing")));
  EXPECT_EQ(fs::status(Path("fifo")).type(), fs::file_type::fifo);
}

// In a folder that takes no new file the refusal gives the first failure's
// reason. Root may write anywhere: the check runs as another user then.
TEST_F(LockFile, AFolderThatTakesNoFileIsRefusedWithItsReason) {
  fs::create_directory(dir_ / "closed");
  const std::string path = Path("closed/kelmo.lock");
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(Path("closed").c_str(), 0555), 0);
    EXPECT_EQ(Refusal(path), "cannot create \"" + path + "\": Permission denied");
    ::chmod(Path("closed").c_str(), 0755);
    return;
  }
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string text = ::setuid(65534) == 0 ? Refusal(path) : "setuid failed";
    (void)!::write(said[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(said[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(said[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(text, "cannot create \"" + path + "\": Permission denied");
}

// A copy that waited on a lock file which has meanwhile been removed and made
// anew takes the new file's lock, the one every later copy takes.
TEST_F(LockFile, ALockWhoseFileLostItsNameIsTakenAgainOnTheNewFile) {
  const std::string path = Path("kelmo.lock");
  std::optional<TFileLock> first(std::in_place, path);
  ASSERT_TRUE(first->TryLock());
  TFileLock waiting(path);  // opened the old file
  EXPECT_FALSE(waiting.TryLock());
  ASSERT_TRUE(fs::remove(path));
  TFileLock later(path);  // makes the new file
  ASSERT_TRUE(later.TryLock());
  first.reset();
  EXPECT_FALSE(waiting.TryLock());  // the old file is free, the name's is not
  struct stat named{}, held{};
  ASSERT_EQ(::stat(path.c_str(), &named), 0);
  ASSERT_EQ(::fstat(waiting.Descriptor(), &held), 0);
  EXPECT_EQ(held.st_ino, named.st_ino);
}

// The folder's lock holds while its lock file is removed.
TEST_F(LockFile, TheFolderLockHoldsWithoutItsFile) {
  const std::string path = Path("kelmo.lock");
  TFolderLock held(folder_, path);
  ASSERT_TRUE(held.TryLock());
  ASSERT_TRUE(fs::remove(path));
  TFolderLock other(folder_, path);
  EXPECT_FALSE(other.TryLock());
}

}  // namespace
