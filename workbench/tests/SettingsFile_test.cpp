/*
 * Tests the settings file, starting with the fixed lists of comma-decimal items the settings
 * window offers and the standard colour table. The saved text is seven item indices and a colour
 * identifier, one per CRLF line. Parsing either accepts a whole text or rejects it and leaves
 * every setting unchanged. Saving writes a file that replaces the old one only once the new one is
 * complete. The fixture gives each test a fresh temporary folder, and several tests count its
 * entries to prove no temporary file is left behind.
 */
#include "SettingsFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FailingSync.h"
#include "LanguageGuard.h"
#include "NumText.h"
#include "Platform.h"

namespace fs = std::filesystem;

namespace {

// The text SettingsText writes for a default TSavedSettings: seven item indices and clBlue, each
// line ending in CRLF.
const char* const DefaultText = "3\r\n2\r\n1\r\n1\r\n3\r\n0\r\n1\r\nclBlue\r\n";

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep folders apart across concurrent runs and across the tests
    // of one run.
    dir_ = fs::temp_directory_path() /
           ("orvana_settings_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same id and name is removed, so the entry counts
    // start from zero.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Owner rights are added back first so that remove_all can still enter the folder if a test
    // took them away.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& data) const {
    // The temporary stream is destroyed at the end of this statement, so the data is flushed and
    // closed before the path is returned.
    std::ofstream(Path(name), std::ios::binary) << data;
    return Path(name);
  }
  // Binary mode keeps the CR bytes, so CRLF texts compare exactly.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir_;
};

TEST(SettingsLists, DefaultsAndItemsAreTheWindowsLists) {
  // Each default item as the window shows it, list by list.
  const char* const defaults[SettingsListCount] = {"0,0250", "0,0050", "10,000", "1,000", "10",
                                                   "1",      "3",      "4",      "8"};
  const std::size_t sizes[SettingsListCount] = {5, 5, 8, 8, 11, 5, 5, 15, 10};
  for (int i = 0; i < SettingsListCount; ++i) {
    const TSettingsList& list = SettingsLists[static_cast<std::size_t>(i)];
    EXPECT_EQ(list.Items.size(), sizes[i]) << "list " << i;
    // Default is an index into Items. Every default must lie within its list and be the item the
    // window shows first.
    EXPECT_EQ(list.Items[static_cast<std::size_t>(list.Default)], defaults[i]) << "list " << i;
  }
  EXPECT_EQ(SettingsText(TSavedSettings()), DefaultText);
}

TEST(SettingsLists, CommaNumbersIgnoreTheProgramsSeparator) {
  const struct {
    const char* text;
    bool ok;
    long double value;
  } cases[] = {
      {"0,0250", true, 0.025L}, {"20,000", true, 20.0L}, {"0,0015", true, 0.0015L},
      {"150", true, 150.0L},    {"0.0250", false, 0},    {"", false, 0},
      {"0,02,5", false, 0},     {"abc", false, 0},
  };
  // TLanguageGuard switches the program's decimal separator for its lifetime. Both runs must give
  // the same results, so ReadCommaNumber always reads the comma and rejects "0.0250".
  for (char separator : {',', '.'}) {
    const TLanguageGuard separatorNow(separator);
    for (const auto& c : cases) {
      // v starts at -1 and is checked only when the read succeeds.
      long double v = -1;
      EXPECT_EQ(ReadCommaNumber(c.text, v), c.ok) << c.text;
      if (c.ok) {
        EXPECT_EQ(v, c.value) << c.text;
      }
    }
  }
  // Every item of every list reads.
  for (const TSettingsList& list : SettingsLists)
    for (const std::string& item : list.Items) {
      // Every item must read as a number greater than zero.
      long double v = 0;
      EXPECT_TRUE(ReadCommaNumber(item, v)) << item;
      EXPECT_GT(v, 0) << item;
    }
}

TEST(StandardColors, IdentifiersValuesAndOrder) {
  // Lookup ignores case, so "CLBLUE" matches, but a prefix such as "clBlu" does not. clNone is
  // index 16.
  EXPECT_EQ(StandardColorIndex("clBlack"), 0);
  EXPECT_EQ(StandardColorIndex("clBlue"), ColorBlueIndex);
  EXPECT_EQ(StandardColorIndex("clRed"), ColorRedIndex);
  EXPECT_EQ(StandardColorIndex("CLBLUE"), ColorBlueIndex);
  EXPECT_EQ(StandardColorIndex("clNone"), 16);
  EXPECT_EQ(StandardColorIndex("clBlu"), -1);
  EXPECT_EQ(StandardColorIndex(""), -1);
  // Values keep red in the low byte, so blue is 0xFF0000 and red is 0x0000FF.
  EXPECT_EQ(StandardColors[ColorBlueIndex].Value, 0xFF0000u);  // red in the low byte
  EXPECT_EQ(StandardColors[ColorRedIndex].Value, 0x0000FFu);
  EXPECT_EQ(StandardColors[5].Value, 0x800080u);  // purple
  EXPECT_EQ(StandardColors[8].Value, 0xC0C0C0u);  // silver
}

TEST(SettingsFileName, ExtensionReplacedInTheExecutablesFolder) {
  // Only an extension in the file name itself is replaced, and .ini is added when there is none.
  // The dot in "v1.2" belongs to a folder, and a name that starts with a dot counts as having no
  // extension.
  EXPECT_EQ(SettingsFileName("/opt/orvana/orvana"), "/opt/orvana/orvana.ini");
  EXPECT_EQ(SettingsFileName("/opt/orvana/Orvana.exe"), "/opt/orvana/Orvana.ini");
  EXPECT_EQ(SettingsFileName("/opt/v1.2/orvana"), "/opt/v1.2/orvana.ini");
  EXPECT_EQ(SettingsFileName("/opt/x/.hidden"), "/opt/x/.hidden.ini");
}

TEST(SettingsText, GoodTextsAreRead) {
  TSavedSettings expected;
  // Colour index 13 is written as clFuchsia, the identifier every text below ends with.
  expected.Items = {0, 4, 7, 0, 8, 4, 4};
  expected.RectColor = 13;
  const char* const texts[] = {
      "0\r\n4\r\n7\r\n0\r\n8\r\n4\r\n4\r\nclFuchsia\r\n",  // as written
      "0\n4\n7\n0\n8\n4\n4\nclFuchsia\n",                  // LF only
      "0\n4\n7\n0\n8\n4\n4\nclFuchsia",                    // no end after the last line
      " 0 \n4\t\n7\n0\n8\n4\n4\nclfuchsia\r\nmore\r\n",    // blanks, case, a ninth line
      "\xEF\xBB\xBF" "0\n4\n7\n0\n8\n4\n4\nclFuchsia\n",    // byte-order mark
  };
  // Every text below must give the same settings: LF endings, no final line end, blanks and tabs
  // around values, lower case, a ninth line and a UTF-8 byte-order mark are all accepted.
  for (const char* text : texts) {
    TSavedSettings s;
    EXPECT_TRUE(ParseSettingsText(text, s)) << text;
    EXPECT_EQ(s, expected) << text;
  }
  TSavedSettings s;
  // Writing and reading back must give equal settings.
  ASSERT_TRUE(ParseSettingsText(SettingsText(expected), s));
  EXPECT_EQ(s, expected);
}

TEST(SettingsText, BadTextsLeaveEverySettingAlone) {
  // Indices run from 0 to the list size minus one, so 5 in a 5-item list and 11 in the 11-item
  // list are out of range. Negative, non-integer, overflowing, empty and missing lines, and values
  // on one line, are also rejected.
  const char* const texts[] = {
      "",
      "0\r\n4\r\n7\r\n0\r\n8\r\n4\r\n4\r\n",           // no colour line
      "0\r\n4\r\n7\r\n",                               // short
      "5\r\n2\r\n1\r\n1\r\n3\r\n0\r\n1\r\nclBlue\r\n",  // item 5 of a 5-item list
      "3\r\n2\r\n1\r\n1\r\n11\r\n0\r\n1\r\nclBlue\r\n",  // item 11 of the 11 pick distances
      "-1\r\n2\r\n1\r\n1\r\n3\r\n0\r\n1\r\nclBlue\r\n",
      "3\r\n2\r\n1\r\n1\r\n3\r\n0\r\n1\r\nclBlau\r\n",   // unknown colour
      "3\r\n2\r\nx\r\n1\r\n3\r\n0\r\n1\r\nclBlue\r\n",
      "3\r\n2\r\n1.0\r\n1\r\n3\r\n0\r\n1\r\nclBlue\r\n",
      "3\r\n2\r\n\r\n1\r\n1\r\n3\r\n0\r\n1\r\nclBlue\r\n",  // an empty line
      "3\r\n2\r\n99999999999999999999\r\n1\r\n3\r\n0\r\n1\r\nclBlue\r\n",
      "3 2 1 1 3 0 1 clBlue",
  };
  TSavedSettings marked;
  // Any field that a failed parse overwrote would differ from these marks.
  marked.Items = {4, 4, 4, 4, 4, 4, 4};
  marked.RectColor = 0;
  for (const char* text : texts) {
    TSavedSettings s = marked;
    EXPECT_FALSE(ParseSettingsText(text, s)) << text;
    EXPECT_EQ(s, marked) << text;
  }
}

TEST_F(SettingsFileTest, SaveThenLoad) {
  TSavedSettings written;
  // A RectColor of 16 is written as clNone.
  written.Items = {4, 0, 0, 7, 10, 2, 0};
  written.RectColor = 16;
  const std::string path = Path("orvana.ini");
  SaveSettingsFile(path, written);
  EXPECT_EQ(Slurp(path), "4\r\n0\r\n0\r\n7\r\n10\r\n2\r\n0\r\nclNone\r\n");
  TSavedSettings read;
  ASSERT_TRUE(LoadSettingsFile(path, read));
  EXPECT_EQ(read, written);
  // Saving again replaces the file and leaves no temporary file behind.
  SaveSettingsFile(path, TSavedSettings());
  EXPECT_EQ(Slurp(path), DefaultText);
  // A single entry means the temporary file written during the save is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, MissingFolderGarbledOrHugeFilesAreNotLoaded) {
  fs::create_directories(dir_ / "folder.ini");
  // 1 MiB of 'x' must be rejected.
  std::string huge(1 << 20, 'x');
  const std::string paths[] = {
      Path("missing.ini"),
      Path("folder.ini"),
      Write("short.ini", "3\r\n2\r\n"),
      Write("binary.ini", std::string("\0\xFF\x01\n\n\n\n\n\n\n\n", 12)),
      Write("huge.ini", huge),
  };
  for (const std::string& path : paths) {
    TSavedSettings s;
    // RectColor 3 must survive every failed load.
    s.RectColor = 3;
    EXPECT_FALSE(LoadSettingsFile(path, s)) << path;
    EXPECT_EQ(s.RectColor, 3) << path;
  }
}

TEST_F(SettingsFileTest, SaveOverAFolderFailsAndLeavesNoTemporaryFile) {
  fs::create_directories(dir_ / "orvana.ini" / "inside");
  // Writing onto a folder throws EInOutError, and the folder with its content stays.
  EXPECT_THROW(SaveSettingsFile(Path("orvana.ini"), TSavedSettings()), EInOutError);
  EXPECT_TRUE(fs::is_directory(dir_ / "orvana.ini" / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, FailedSaveKeepsTheOldFile) {
  // The new file cannot reach the disk, for any user, root included.
  const std::string path = Write("orvana.ini", "1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\nclRed\r\n");
  {
    // While FailingSync is alive the save throws. The old file still loads with clRed, and it is
    // the only entry left in the folder.
    const FailingSync failing;
    EXPECT_THROW(SaveSettingsFile(path, TSavedSettings()), EInOutError);
  }
  TSavedSettings s;
  ASSERT_TRUE(LoadSettingsFile(path, s));
  EXPECT_EQ(s.RectColor, ColorRedIndex);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
