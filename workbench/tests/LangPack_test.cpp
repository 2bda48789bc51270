#include "LangPack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LangTexts.h"
#include "LanguageGuard.h"
#include "Platform.h"
#include "msg.h"

namespace fs = std::filesystem;

namespace {

class LangPackFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("langpack_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    msglog = &log_;
  }
  void TearDown() override {
    msglog = nullptr;
    fs::remove_all(dir_);
  }

  std::string Write(const std::string& name, const std::string& data) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }

  fs::path dir_;
  TMsg log_;
};

const std::string Magic = "Orvana LangPack\r\n";

std::string TooLongMessage(const std::string& path, std::size_t line) {
  return "Language pack not used, a text is too long: " + path + ", line " + std::to_string(line) +
         " (text " + std::to_string(line - 1) + ") has more than 1000 characters.";
}

TEST(LangPack, DefaultTableHoldsTheEnglishTexts) {
  TLangPack pack;
  ASSERT_EQ(pack.lang.size(), 191u);
  EXPECT_EQ(pack.lang[0], "Orvana LangPack");
  EXPECT_EQ(pack.lang[1], "[ver EN]");
  EXPECT_EQ(pack.lang[2].substr(0, 4), "--- ");
  EXPECT_EQ(pack.lang[2].substr(pack.lang[2].size() - 4), " ---");
  EXPECT_EQ(pack.lang[3], "File");
  EXPECT_EQ(pack.lang[31], "Points not loaded.");
  EXPECT_EQ(pack.lang[40], "Information is in Messages window.");
  // The double blanks are part of the texts.
  EXPECT_EQ(pack.lang[56], "Active points total  :");
  EXPECT_EQ(pack.lang[58], "Selected point total :");
  EXPECT_EQ(pack.lang[60], "Minimal coordinates  :");
  EXPECT_EQ(pack.lang[150], "--- Virtual Scanner ---");
  EXPECT_EQ(pack.lang[159], "Kelmo");
  EXPECT_EQ(pack.lang[173], "Size of coss");
  EXPECT_EQ(pack.lang[176], "Exporting lines.");
  EXPECT_EQ(pack.lang[177], "line");
  EXPECT_EQ(pack.lang[178], "Points not used: non-finite: ");
  EXPECT_EQ(pack.lang[179], "Loading ...");  // status line while a file is read
  EXPECT_EQ(pack.lang[180], "Saving ...");
  EXPECT_EQ(pack.lang[181], "ends with a partial record, bytes ignored:");
  EXPECT_EQ(pack.lang[182], "Kelmo could not be started:");
  EXPECT_EQ(pack.lang[188], "Waiting for another fit in the program's folder ...");
  EXPECT_EQ(pack.PackName, "langpackCZ.pck");
  EXPECT_FALSE(pack.PackActive);
}

TEST(LangPack, TextBeyondTheListReadsTheDefault) {
  TLangPack pack;
  pack.lang.resize(10);
  EXPECT_EQ(pack.Text(9), pack.lang[9]);
  EXPECT_EQ(pack.Text(31), "Points not loaded.");
  EXPECT_EQ(pack.Text(5000), "");
}

TEST_F(LangPackFiles, SavedTableHasALinePerTextEndedByCrLfAndReadsBack) {
  TLangPack pack;
  const std::string path = (dir_ / "langpack.pck").string();
  pack.SaveToFile(path);
  const std::string data = ReadWholeFile(path);
  std::size_t lines = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\n') {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(data[i - 1], '\r') << "line " << lines;
      ++lines;
    }
  }
  EXPECT_EQ(lines, TLangPack::TextCount);
  std::string tail;  // the program's own messages, each with its line end
  for (std::size_t i = TLangPack::FirstOwnText; i < TLangPack::TextCount; ++i)
    tail += pack.lang[i] + "\r\n";
  EXPECT_EQ(data.substr(data.size() - tail.size()), tail);

  TLangPack back;
  back.lang.clear();
  ASSERT_TRUE(back.LoadFromFile(path));
  EXPECT_EQ(back.lang, pack.lang);
}

TEST_F(LangPackFiles, LineEndsOfEveryKindSplitTheFile) {
  struct Case {
    const char* what;
    std::string data;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "Orvana LangPack\r\n[ver X]\r\nFile\r\n", {"Orvana LangPack", "[ver X]", "File"}},
      {"LF", "Orvana LangPack\n[ver X]\nFile\n", {"Orvana LangPack", "[ver X]", "File"}},
      {"lone CR", "Orvana LangPack\r[ver X]\rFile\r", {"Orvana LangPack", "[ver X]", "File"}},
      {"mixed, no end on the last line", "Orvana LangPack\r\n[ver X]\rFile\nlast",
       {"Orvana LangPack", "[ver X]", "File", "last"}},
      {"empty lines kept", "Orvana LangPack\r\n\r\n\n\rx", {"Orvana LangPack", "", "", "", "x"}},
  };
  for (const Case& c : cases) {
    TLangPack pack;
    ASSERT_TRUE(pack.LoadFromFile(Write("p.pck", c.data))) << c.what;
    ASSERT_EQ(pack.lang.size(), TLangPack::TextCount) << c.what;
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(pack.lang[i], c.lines[i]) << c.what;
  }
}

TEST_F(LangPackFiles, ShortPackIsAcceptedAndMissingTextsAreEnglish) {
  TLangPack pack;
  ASSERT_TRUE(pack.LoadFromFile(Write("short.pck", "Orvana LangPack\r\n[ver CZ]\r\n--- banner ---\r\nSoubor\r\n")));
  ASSERT_EQ(pack.lang.size(), TLangPack::TextCount);
  EXPECT_EQ(pack.lang[1], "[ver CZ]");
  EXPECT_EQ(pack.lang[3], "Soubor");
  EXPECT_EQ(pack.lang[4], "Open *.txt");
  EXPECT_EQ(pack.Text(181), "ends with a partial record, bytes ignored:");
}

TEST_F(LangPackFiles, WrongMagicLineIsRejected) {
  const char* const wrong[] = {
      "orvana LangPack\r\nx\r\n",    // letter case
      "Orvana LangPack \r\nx\r\n",   // trailing blank
      " Orvana LangPack\r\nx\r\n",   // leading blank
      "Orvana\r\nLangPack\r\n",      // split
      "\r\nOrvana LangPack\r\n",     // empty first line
  };
  for (const char* data : wrong) {
    TLangPack pack;
    EXPECT_FALSE(pack.LoadFromFile(Write("bad.pck", data))) << data;
    // The file's lines stay until the caller restores the defaults.
    EXPECT_NE(pack.lang.size(), TLangPack::TextCount) << data;
    pack.SetDefault();
    EXPECT_EQ(pack.lang[0], "Orvana LangPack");
  }
}

TEST_F(LangPackFiles, EmptyFileHoldsNoLineAndIsRejected) {
  TLangPack pack;
  EXPECT_FALSE(pack.LoadFromFile(Write("empty.pck", "")));
  EXPECT_TRUE(pack.lang.empty());
  EXPECT_EQ(pack.Text(3), "File");  // still answers
}

TEST_F(LangPackFiles, MissingFileOrFolderLeavesTheListUntouched) {
  TLangPack pack;
  pack.lang[3] = "changed";
  EXPECT_FALSE(pack.LoadFromFile((dir_ / "none.pck").string()));
  fs::create_directory(dir_ / "folder.pck");
  EXPECT_FALSE(pack.LoadFromFile((dir_ / "folder.pck").string()));
  ASSERT_EQ(pack.lang.size(), TLangPack::TextCount);
  EXPECT_EQ(pack.lang[3], "changed");
}

// Texts longer than any caption freeze every window that shows them: such a
// pack is refused while it is read, the table and the language as they were.
TEST_F(LangPackFiles, TextLongerThanTheLimitRefusesThePack) {
  const std::string full(TLangPack::MaxTextLength, 'x');
  // The first long line starts just before the end of the first reading block.
  std::string acrossBlocks = Magic;
  for (int i = 0; i < 65; ++i) acrossBlocks += std::string(999, 'a') + "\n";
  acrossBlocks += full + "yz";
  const struct {
    const char* what;
    std::string data;
    std::size_t longLine;  // counted from 1 as an editor does; 0: accepted
  } cases[] = {
      {"texts as long as allowed", Magic + full + "\r\n" + full, 0},
      {"one character too many", Magic + "a\r\n" + full + "y\r\nb\r\n", 3},
      {"a long first line", std::string(5000, 'O') + "\r\n", 1},
      {"a long last line without an end", Magic + "a\nb\r" + full + "z", 4},
      {"a long line across reading blocks", acrossBlocks, 67},
  };
  for (const auto& c : cases) {
    const std::string path = Write("long.pck", c.data);
    TLangPack pack;
    pack.lang[3] = "kept";
    log_.Add("before");
    EXPECT_EQ(pack.LoadFromFile(path), c.longLine == 0) << c.what;
    if (c.longLine == 0) {
      EXPECT_EQ(pack.lang[1], full) << c.what;
      EXPECT_EQ(log_.Cell(0), "before") << c.what;
    } else {
      EXPECT_EQ(pack.lang[3], "kept") << c.what;
      EXPECT_EQ(pack.lang.size(), TLangPack::TextCount) << c.what;
      EXPECT_EQ(log_.Cell(0), TooLongMessage(path, c.longLine)) << c.what;
    }
  }
}

// No pack can be larger than one text per line of the table, each as long as
// allowed: a larger file (50 million short lines held 2 GB) is refused with
// the table and the language as they were. Its size alone refuses it, unread.
TEST_F(LangPackFiles, PackLargerThanTheLargestValidOneIsRefused) {
  std::string texts;  // the texts after the magic line, one per line of the table
  for (std::size_t i = 1; i < TLangPack::TextCount; ++i) texts += "T" + std::to_string(i) + "\r\n";
  std::string widest = Magic;
  for (std::size_t i = 1; i < TLangPack::TextCount; ++i)
    widest += std::string(TLangPack::MaxTextLength, 'w') + "\r\n";
  std::string shortLines = Magic;
  for (int i = 0; i < 100000; ++i) shortLines += "x\r\n";
  const struct {
    const char* what;
    std::string data;
    bool accepted;
  } cases[] = {
      {"a line per text", Magic + texts, true},
      {"every text as long as allowed", widest, true},
      {"a line beyond the table", Magic + texts + "T\r\n", false},
      {"an empty line beyond the table", Magic + texts + "\r\n", false},
      {"a last line without an end beyond the table", Magic + texts + "T", false},
      {"a hundred thousand short lines", shortLines, false},
  };
  for (const auto& c : cases) {
    const std::string path = Write("large.pck", c.data);
    TLangPack pack;
    pack.lang[3] = "kept";
    log_.Add("before");
    EXPECT_EQ(pack.LoadFromFile(path), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(pack.lang.size(), TLangPack::TextCount) << c.what;
      EXPECT_EQ(log_.Cell(0), "before") << c.what;
    } else {
      EXPECT_EQ(pack.lang[3], "kept") << c.what;
      EXPECT_EQ(pack.lang.size(), TLangPack::TextCount) << c.what;
      EXPECT_EQ(log_.Cell(0), "Language pack not used, the file is too large: " + path) << c.what;
    }
  }
  // A gigabyte of zero bytes (a sparse file): read, it would be refused at its
  // first long line instead.
  const std::string sparse = Write("sparse.pck", Magic);
  fs::resize_file(sparse, std::uintmax_t{1} << 30);
  TLangPack pack;
  EXPECT_FALSE(pack.LoadFromFile(sparse));
  EXPECT_EQ(pack.lang, TLangPack().lang);
  EXPECT_EQ(log_.Cell(0), "Language pack not used, the file is too large: " + sparse);
}

// The pack that froze the program: the magic line, then huge texts. It is
// refused at its first huge line, the language as it was.
TEST_F(LangPackFiles, HostilePackLeavesEnglishAndSaysWhichLine) {
  std::string data = Magic;
  const std::string huge(20000, 'x');
  for (int i = 1; i < 9; ++i) data += huge + "\r\n";
  Write("langpackCZ.pck", data);
  TLangPack pack;
  EXPECT_FALSE(pack.Switch(dir_.string() + "/"));
  EXPECT_FALSE(pack.PackActive);
  EXPECT_EQ(pack.lang, TLangPack().lang);
  EXPECT_EQ(log_.Cell(0), TooLongMessage((dir_ / "langpackCZ.pck").string(), 2));
}

// A CR at the end of one reading block and its LF at the start of the next
// end one line, as anywhere else.
TEST_F(LangPackFiles, CrLfSplitBetweenReadingBlocksEndsOneLine) {
  std::string data = Magic;
  const std::size_t blockEnd = std::size_t{1} << 16;
  while (data.size() + 1000 < blockEnd) data += std::string(999, 'a') + "\n";  // 65 lines
  data.append(blockEnd - 1 - data.size(), 'b');
  data += "\r\nlast";
  ASSERT_EQ(data[blockEnd - 1], '\r');
  TLangPack pack;
  ASSERT_TRUE(pack.LoadFromFile(Write("split.pck", data)));
  EXPECT_EQ(pack.lang[65], std::string(999, 'a'));
  EXPECT_EQ(pack.lang[66], std::string(blockEnd - 1 - (Magic.size() + 65 * 1000), 'b'));
  EXPECT_EQ(pack.lang[67], "last");
  EXPECT_EQ(pack.lang[68], TLangPack::DefaultText(68));  // no empty line between
}

// Packs made for the older table leave its last lines empty, where this
// program keeps its own messages; those must not vanish. What a pack sets
// there, and empty texts elsewhere, stay as the pack has them.
TEST_F(LangPackFiles, EmptyOwnMessagesOfAPackReadInEnglish) {
  std::string data = Magic;
  for (std::size_t i = 1; i < 182; ++i) {
    const bool empty = i == 28 || i == 177 || i == 179 || i == 181;
    data += (empty ? std::string() : "T" + std::to_string(i)) + "\r\n";
  }
  TLangPack pack;
  ASSERT_TRUE(pack.LoadFromFile(Write("old.pck", data)));
  const struct {
    std::size_t n;
    const char* text;
  } cases[] = {
      {28, ""},  // an older text the pack leaves empty on purpose
      {176, "T176"},
      {TextLine, "line"},
      {TextNonFinite, "T178"},
      {TextLoading, "Loading ..."},
      {TextSaving, "T180"},
      {TextPartialRecord, "ends with a partial record, bytes ignored:"},
  };
  for (const auto& c : cases) EXPECT_EQ(pack.Text(c.n), c.text) << c.n;
  EXPECT_EQ(pack.lang[TextLine], "");  // the list keeps the file's lines
  const TLanguageGuard language(pack);
  EXPECT_EQ(LangText(TextLoading), "Loading ...");
}

TEST_F(LangPackFiles, EightBitTextsPassUnchanged) {
  const std::string czech = "Soubor \x9a\xe8\xf8\xfd";  // Windows-1250 bytes
  TLangPack pack;
  ASSERT_TRUE(pack.LoadFromFile(Write("cz.pck", "Orvana LangPack\r\nv\r\n\r\n" + czech + "\r\n")));
  EXPECT_EQ(pack.lang[3], czech);
  const std::string out = (dir_ / "out.pck").string();
  pack.SaveToFile(out);
  EXPECT_NE(ReadWholeFile(out).find(czech + "\r\n"), std::string::npos);
}

TEST_F(LangPackFiles, UnwritableTargetThrows) {
  TLangPack pack;
  EXPECT_THROW(pack.SaveToFile((dir_ / "no" / "such" / "langpack.pck").string()), EInOutError);
}

// A wrong number behind a name would show another message in every language.
TEST(LangTexts, EachNameReadsItsEnglishText) {
  const struct {
    std::size_t n;
    const char* text;
  } cases[] = {
      {TextLoaded, "Loaded"},
      {TextLinesNotLoaded, "Lines not loaded..."},
      {TextLoading, "Loading ..."},
      {TextErrorMissing, "File does not exists."},
      {TextPartialRecord, "ends with a partial record, bytes ignored:"},
      {TextSeeMessages, "Information is in Messages window."},
      {TextNoTarget, "Target point did not selected."},
      {TextAngleKinds + 1, "Direction"},
      {TextWrongPointCount, "Wrong number of points."},
      {TextDistanceKinds + 2, "Vertical distance"},
      {TextMinCoords, "Minimal coordinates  :"},
      {TextGridActive + 4, "Invisible"},
      {TextNo, "no"},
      {TextSurfaceKinds + 5, "Eliptic Cone"},
      {TextRange + 6, "Z.step/gon"},
      {TextSphereName, "Sphere"},
      {TextSurfaceOk + 1, "Wrong definition of the parametres of the surface."},
      {TextDone, "... Done ..."},
      {TextKelmo, "Kelmo"},
      {TextNonFinite, "Points not used: non-finite: "},
  };
  for (const auto& c : cases) EXPECT_EQ(TLangPack::DefaultText(c.n), c.text) << c.n;
}

// The one lookup every message goes through: the table in use, else English.
TEST(LangPack, LangTextReadsTheTableInUseOrTheEnglishDefault) {
  TLangPack czech;
  czech.lang[31] = "Body nenacteny.";
  TLangPack shortPack;
  shortPack.lang.resize(10);
  const struct {
    const char* what;
    TLangPack* table;
    std::size_t n;
    const char* text;
  } cases[] = {
      {"no table yet", nullptr, 31, "Points not loaded."},
      {"no table yet, beyond the built-in texts", nullptr, 5000, ""},
      {"a table", &czech, 31, "Body nenacteny."},
      {"a table shorter than the number", &shortPack, 31, "Points not loaded."},
  };
  const TLanguageGuard language;
  for (const auto& c : cases) {
    lpack = c.table;
    EXPECT_EQ(LangText(c.n), c.text) << c.what;
  }
}

// The language button's command, without a window: what the table holds
// afterwards and whether the windows must take it again.
TEST_F(LangPackFiles, SwitchTogglesBetweenThePackAndEnglish) {
  const std::string good = "Orvana LangPack\r\n[ver CZ]\r\n\r\nSoubor\r\n";
  const struct {
    const char* what;
    bool activeBefore;
    const char* file;  // nullptr: no pack file
    bool reapply;
    bool activeAfter;
    const char* text1;
    const char* text3;
  } cases[] = {
      {"active pack goes back to English", true, good.c_str(), true, false, "[ver EN]", "File"},
      {"short pack loads, the rest stays English", false, good.c_str(), true, true, "[ver CZ]",
       "Soubor"},
      {"no pack file keeps English", false, nullptr, false, false, "[ver EN]", "File"},
      {"wrong magic line keeps English", false, "Orvana langpack\r\n[ver CZ]\r\n", false,
       false, "[ver EN]", "File"},
      {"empty pack keeps English", false, "", false, false, "[ver EN]", "File"},
  };
  for (const auto& c : cases) {
    fs::remove(dir_ / "langpackCZ.pck");
    if (c.file != nullptr) Write("langpackCZ.pck", c.file);
    TLangPack pack;
    pack.PackActive = c.activeBefore;
    EXPECT_EQ(pack.Switch(dir_.string() + "/"), c.reapply) << c.what;
    EXPECT_EQ(pack.PackActive, c.activeAfter) << c.what;
    EXPECT_EQ(pack.Text(1), c.text1) << c.what;
    EXPECT_EQ(pack.Text(3), c.text3) << c.what;
    if (!c.activeAfter) {
      EXPECT_EQ(pack.lang, TLangPack().lang) << c.what;
    }
  }
}

TEST(LangPack, ApplyCallsTheInstalledWriterOnly) {
  TLangPack pack;
  EXPECT_NO_THROW(pack.Apply());  // nothing installed: nothing happens
  int calls = 0;
  TLangPack::ApplyHook = [&](const TLangPack& p) {
    EXPECT_EQ(&p, &pack);
    ++calls;
  };
  pack.Apply();
  TLangPack::ApplyHook = nullptr;
  EXPECT_EQ(calls, 1);
}

}  // namespace
