// The started program keeps its clouds when a save fails: beyond the
// file-size limit and on a file the user made read-only, the save is refused
// with the system's text and the program goes on.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "OrvanaGuiFixture.h"
#include "UnitLines.h"
#include "msg.h"

namespace fs = std::filesystem;

namespace {

class SavesOfTheProgram : public OrvanaGui {
 protected:
  // n points, all selected, with one line: something for every save command.
  static void FillCloud(int n) {
    TPHolder* cloud = repository->ActiveSlot;
    cloud->Points.clear();
    for (int i = 0; i < n; ++i) {
      TPointRec p = InputPoint(1.0L * i, 2.0L, 3.0L);
      p.Selected = true;
      cloud->Points.push_back(p);
    }
    cloud->Lines->AddLine({0, 0, 0}, {1, 1, 1}, {1, 0, 0});
  }

  std::string ReadBack(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
};

TEST_F(SavesOfTheProgram, FileSizeSignalIsIgnoredFromTheStart) {
  struct sigaction now{};
  ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

TEST_F(SavesOfTheProgram, ASaveBeyondTheFileSizeLimitFailsAndTheProgramGoesOn) {
  FillCloud(2000);  // 272 000 bytes
  WriteFile("cloud.dat", "old");
  const std::size_t files = FilesInFolder();
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Answer("cloud.dat");
  Trigger("Save");  // the signal would end the test program here
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("cloud.dat\": File too large"), std::string::npos) << boxes[0];
  EXPECT_NE(Row(0), "File saved.");
  EXPECT_EQ(ReadBack("cloud.dat"), "old");
  EXPECT_EQ(FilesInFolder(), files);  // no temporary file left
  EXPECT_EQ(repository->PointCount(), 2000);
}

TEST_F(SavesOfTheProgram, EverySaveCommandRefusesAReadOnlyFileAndALinkToOne) {
  FillCloud(5);
  WriteFile("points.dat", "the user's own");
  ASSERT_EQ(::chmod((dir_ / "points.dat").c_str(), 0444), 0);
  fs::create_symlink("points.dat", dir_ / "link.txt");
  const struct {
    const char* command;
    const char* file;
  } cases[] = {{"Save", "points.dat"},     {"Save", "link.txt"},
               {"SelToFile", "points.dat"}, {"SelToFile", "link.txt"},
               {"Uloitlin1", "points.dat"}, {"Uloitlin1", "link.txt"}};
  for (const auto& c : cases) {
    boxes.clear();
    msglog->Add("marker");
    Answer(c.file);
    Trigger(c.command);
    ASSERT_EQ(boxes.size(), 1u) << c.command << " " << c.file;
    EXPECT_NE(boxes[0].find(std::string(c.file) + "\": Permission denied"), std::string::npos)
        << boxes[0];
    EXPECT_EQ(Row(0), "marker") << c.command << " " << c.file;
    EXPECT_EQ(ReadBack("points.dat"), "the user's own");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  }
}

}  // namespace
