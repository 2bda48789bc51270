// Every file the program writes goes through the one replacing writer: each
// writer refuses a file the user made read-only, a link to one, and a FIFO,
// and leaves it as it was, and none replaces a file before its data reached
// the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "FailingSync.h"
#include "LangPack.h"
#include "ModelTestSupport.h"
#include "Platform.h"
#include "PointHolder.h"
#include "SettingsFile.h"
#include "UnitLines.h"

namespace fs = std::filesystem;

namespace {

class WritersOfEveryFile : public TestFolder {
 protected:
  WritersOfEveryFile() : TestFolder("orvana_writers_") {}
};

TEST_F(WritersOfEveryFile, EachWriterRefusesAReadOnlyFileAndALinkToOne) {
  TPHolder cloud("cloud");
  FillCloudWith(cloud, 6, 6, [](int32_t i) { return TVec3{1.0L * i, 2.0L, 3.0L}; });
  cloud.Lines->AddLine({0, 0, 0}, {1, 1, 1}, {1, 0, 0});
  const TLangPack pack;
  const struct {
    const char* what;
    std::function<void(const std::string&)> write;
  } writers[] = {
      {"point file", [&](const std::string& p) { cloud.SaveDat(p); }},
      {"export", [&](const std::string& p) { cloud.ExportSelected(p); }},
      {"job file", [&](const std::string& p) { cloud.WriteFitInput(p, "plane", ""); }},
      {"line file", [&](const std::string& p) { cloud.Lines->SaveToFile(p); }},
      {"settings file", [](const std::string& p) { SaveSettingsFile(p, TSavedSettings()); }},
      {"language pack", [&](const std::string& p) { pack.SaveToFile(p); }},
  };
  for (const auto& w : writers) {
    // Each writer writes a fresh file: the refusal below is the mode's doing.
    const std::string fresh = Path(std::string(w.what) + ".new");
    ASSERT_NO_THROW(w.write(fresh)) << w.what;
    EXPECT_TRUE(FileIsRegular(fresh)) << w.what;

    const std::string plain = Write(std::string(w.what) + ".ro", "the user's own");
    const std::string linked = Write(std::string(w.what) + ".target", "the user's own");
    const std::string link = Path(std::string(w.what) + ".link");
    fs::create_symlink(linked, link);
    for (const std::string& file : {plain, linked}) ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    for (const std::string& name : {plain, link}) {
      try {
        w.write(name);
        ADD_FAILURE() << w.what << ": " << name << " replaced";
      } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("\": Permission denied"), std::string::npos)
            << w.what << ": " << e.what();
      }
    }
    EXPECT_EQ(Read(plain), "the user's own") << w.what;
    EXPECT_EQ(Read(linked), "the user's own") << w.what;

    const std::string fifo = Path(std::string(w.what) + ".fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    try {
      w.write(fifo);
      ADD_FAILURE() << w.what << ": FIFO replaced";
    } catch (const EInOutError& e) {
      EXPECT_NE(std::string(e.what()).find("\": it is a FIFO"), std::string::npos)
          << w.what << ": " << e.what();
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo) << w.what;

    // The data reach the disk before they take the old file's place: a sync
    // that fails is a failed save, and the old file stays.
    const std::string synced = Write(std::string(w.what) + ".synced", "the user's own");
    try {
      const FailingSync failing;
      w.write(synced);
      ADD_FAILURE() << w.what << ": replaced without a sync";
    } catch (const EInOutError& e) {
      EXPECT_NE(std::string(e.what()).find("\": Input/output error"), std::string::npos)
          << w.what << ": " << e.what();
    }
    EXPECT_EQ(Read(synced), "the user's own") << w.what;
  }
  // Nothing but the files named above: no temporary file stayed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()),
            6 * static_cast<long>(std::size(writers)));
}

}  // namespace
