#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Ext80.h"
#include "LangPack.h"
#include "NumText.h"
#include "Platform.h"
#include "ModelTestSupport.h"
#include "PointHolder.h"

namespace fs = std::filesystem;

namespace {

const char* const BadFileText = "Error in file of points.";
const char* const MissingText = "File does not exists.";

class PointFiles : public TestFolder {
 protected:
  PointFiles() : TestFolder("orvana_files_") {}

  void SetUp() override {
    static TLangPack pack;
    if (pack.lang.size() < 182) pack.lang.resize(182);
    pack.lang[61] = BadFileText;
    pack.lang[62] = MissingText;
    lpack = &pack;
    TestFolder::SetUp();
  }
};

std::vector<TVec3> Inputs(const TPHolder& cloud) {
  std::vector<TVec3> v;
  for (const TPointRec& p : cloud.Points) v.push_back(p.Input);
  return v;
}

// A cloud holding one earlier point, so a failed load shows what it kept.
void Preload(TPHolder& cloud) {
  cloud.SetPointCount(1);
  TPointRec p;
  p.Input = {9, 9, 9};
  p.Visible = true;
  cloud.AddPoint(p);
  cloud.SetName("before");
}

struct TextCase {
  const char* what;
  std::string content;
  bool ok;
  std::vector<TVec3> points;  // input coordinates
};

TEST_F(PointFiles, TextLoaderCases) {
  const std::string digits64 = std::string(63, '0') + "1";
  const TextCase cases[] = {
      {"two LF lines", "1 2 3\n4 5 6\n", true, {{1, 2, 3}, {4, 5, 6}}},
      {"CR LF line ends", "1 2 3\r\n4 5 6\r\n", true, {{1, 2, 3}, {4, 5, 6}}},
      {"no line end at the end", "1 2 3\n4 5 6", true, {{1, 2, 3}, {4, 5, 6}}},
      {"tabs and signs", "\t-1.5\t+2e1  .25\n", true, {{-1.5L, 20, 0.25L}}},
      {"empty file", "", true, {}},
      {"blank lines are not points", "\n1 2 3\n \t\r\n\n4 5 6\n\n  \n", true, {{1, 2, 3}, {4, 5, 6}}},
      {"only blank lines", " \n\t\r\n", true, {}},
      {"short line borrows from the next", "1 2\n3 4 5\n", true, {{1, 2, 3}, {0, 0, 0}}},
      {"long line has the rest skipped", "1 2 3 7 8\n4 5 6\n", true, {{1, 2, 3}, {4, 5, 6}}},
      {"a lone CR does not end a line", "1 2 3\r4 5 6\r", true, {{1, 2, 3}}},
      {"Ctrl+Z ends the file", "1 2 3\n\x1a" "4 5 6\n", true, {{1, 2, 3}}},
      {"Ctrl+Z inside a line", "1 2 3\n4 5\x1a" "6\n", true, {{1, 2, 3}, {4, 5, 0}}},
      {"a point alone reads as zero", ". 2 3\n", true, {{0, 2, 3}}},
      {"a 70-character token is cut after 64", digits64 + "000002 3 4\n", true, {{1, 2, 3}}},
      {"decimal comma", "1 2 3\n1,5 2 3\n4 5 6\n", false, {{1, 2, 3}}},
      {"letters", "1 2 3\n4 5 abc\n", false, {{1, 2, 3}}},
      {"header word", "x y z\n1 2 3\n", false, {}},
      {"lone sign", "+ 2 3\n", false, {}},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF" "1 2 3\n", false, {}},
      {"hex float and inf", "0x1p3 inf 1\n", false, {}},
  };
  for (const TextCase& c : cases) {
    TPHolder cloud("c");
    Preload(cloud);
    const std::string path = Write("points.txt", c.content);
    EXPECT_EQ(cloud.LoadTxt(path), c.ok) << c.what;
    EXPECT_EQ(Inputs(cloud), c.points) << c.what;
    EXPECT_EQ(cloud.FillCount, cloud.PointCount()) << c.what;
    for (const TPointRec& p : cloud.Points) {
      EXPECT_EQ(p.Display, (TVec3{p.Input[0], -p.Input[1], p.Input[2]})) << c.what;
      EXPECT_TRUE(p.Visible) << c.what;
      EXPECT_FALSE(p.Selected) << c.what;
      EXPECT_EQ(p.Color, (TVec3{1, 1, 1})) << c.what;
      EXPECT_EQ(p.Intensity, 0) << c.what;
    }
    if (c.ok) {
      EXPECT_EQ(cloud.GetName(), path) << c.what;
    } else {
      EXPECT_EQ(cloud.LastError, BadFileText) << c.what;
      EXPECT_EQ(cloud.GetName(), "before") << c.what;
    }
  }
}

TEST_F(PointFiles, TextLoadFitsTheViewOnlyOnSuccess) {
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadTxt(Write("a.txt", "10 0 0\n12 0 0\n")));
  EXPECT_EQ(cloud.HomeCamera.Target, (TVec3{11, 0, 0}));
  EXPECT_EQ(cloud.Camera.Eye, (TVec3{9, 0, 0}));
  ASSERT_FALSE(cloud.LoadTxt(Write("b.txt", "50 0 0\nbad\n")));
  EXPECT_EQ(cloud.HomeCamera.Target, (TVec3{11, 0, 0}));
  // A later success does not clear the old error text.
  ASSERT_TRUE(cloud.LoadTxt(Write("c.txt", "1 1 1\n")));
  EXPECT_EQ(cloud.LastError, BadFileText);
}

TEST_F(PointFiles, LoadersFitExactlyTheViewOfFitView) {
  // The loaders sum the centroid while they read; it must match FitView's
  // own pass to the last bit.
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadTxt(Write("a.txt", "0.1 0.2 0.3\n-7.77 1e3 0.001\n3.3333 -2.5 9\n1 1 1\n")));
  const TCameraRec loaded = cloud.HomeCamera;
  cloud.HomeCamera = TCameraRec{};
  cloud.FitView();
  EXPECT_EQ(cloud.HomeCamera.Target, loaded.Target);
  EXPECT_EQ(cloud.HomeCamera.Eye, loaded.Eye);
  EXPECT_EQ(cloud.Camera.Eye, loaded.Eye);

  ASSERT_TRUE(cloud.SaveDat(Path("a.dat")));
  TPHolder binary("b");
  ASSERT_TRUE(binary.LoadDat(Path("a.dat")));
  EXPECT_EQ(binary.HomeCamera.Target, loaded.Target);
  EXPECT_EQ(binary.HomeCamera.Eye, loaded.Eye);
  EXPECT_EQ(binary.HomeCamera.Up, (TVec3{0, 0, 1}));
  EXPECT_EQ(binary.Camera.Target, loaded.Target);
}

TEST_F(PointFiles, MissingTextFileLeavesTheCloudAlone) {
  for (const std::string& path : {Path("missing.txt"), dir_.string()}) {
    TPHolder cloud("c");
    Preload(cloud);
    EXPECT_FALSE(cloud.LoadTxt(path));
    EXPECT_FALSE(cloud.LoadXyzi(path));
    EXPECT_EQ(Inputs(cloud), (std::vector<TVec3>{{9, 9, 9}}));
    EXPECT_EQ(cloud.LastError, MissingText);
    EXPECT_EQ(cloud.GetName(), "before");
  }
}

TEST_F(PointFiles, XyziReadsTheIntensity) {
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadXyzi(Write("a.xyzi", "1 2 3 0.1\n4 5 6 -7e2\n")));
  ASSERT_EQ(cloud.PointCount(), 2);
  EXPECT_EQ(cloud.Points[0].Intensity, 0.1);  // rounded to a 64-bit real
  EXPECT_EQ(cloud.Points[1].Intensity, -700.0);
  EXPECT_EQ(cloud.Points[1].Input, (TVec3{4, 5, 6}));
  EXPECT_FALSE(cloud.LoadXyzi(Write("b.xyzi", "1 2 3 x\n")));
  EXPECT_EQ(cloud.PointCount(), 0);
}

// One binary record built byte by byte.
std::string Record(const TVec3& display, const TVec3& input, double intensity, uint8_t selected,
                   uint8_t visible, const TVec3& colour, long double wx, long double wy,
                   uint8_t pad) {
  std::string r(136, static_cast<char>(pad));
  auto* b = reinterpret_cast<uint8_t*>(r.data());
  for (int k = 0; k < 3; ++k) {
    EncodeExt80(display[static_cast<std::size_t>(k)], b + 10 * k);
    EncodeExt80(input[static_cast<std::size_t>(k)], b + 32 + 10 * k);
    EncodeExt80(colour[static_cast<std::size_t>(k)], b + 80 + 10 * k);
  }
  std::memcpy(b + 64, &intensity, 8);
  b[72] = selected;
  b[73] = visible;
  EncodeExt80(wx, b + 112);
  EncodeExt80(wy, b + 122);
  return r;
}

TEST_F(PointFiles, BinaryRecordLayout) {
  const std::string rec = Record({1, -2, 3}, {1, 2, 3}, 0.75, 2, 1, {0.5L, 0.25L, 1}, 640, -1, 0);
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadDat(Write("one.dat", rec)));
  ASSERT_EQ(cloud.PointCount(), 1);
  const TPointRec& p = cloud.Points[0];
  EXPECT_EQ(p.Display, (TVec3{1, -2, 3}));
  EXPECT_EQ(p.Input, (TVec3{1, 2, 3}));
  EXPECT_EQ(p.Intensity, 0.75);
  EXPECT_TRUE(p.Selected);  // any non-zero flag byte reads as true
  EXPECT_TRUE(p.Visible);
  EXPECT_EQ(p.Color, (TVec3{0.5L, 0.25L, 1}));
  EXPECT_EQ(p.Win.x, 640);
  EXPECT_EQ(p.Win.y, -1);
  EXPECT_EQ(cloud.GetName(), "c");  // a binary load keeps the name
  EXPECT_EQ(cloud.HomeCamera.Target, (TVec3{1, -2, 3}));

  // Written back, the record is the same except for the flag byte.
  const std::string out = Path("out.dat");
  ASSERT_TRUE(cloud.SaveDat(out));
  std::string expected = rec;
  expected[72] = 1;
  EXPECT_EQ(Read(out), expected);
}

TEST_F(PointFiles, BinaryFileSizes) {
  const std::string rec = Record({1, -2, 3}, {1, 2, 3}, 0, 0, 1, {1, 1, 1}, 0, 0, 0);
  const struct {
    std::size_t size;
    int points;
  } cases[] = {{0, 0}, {135, 0}, {136, 1}, {271, 1}, {300, 2}};
  for (const auto& c : cases) {
    std::string content;
    while (content.size() < c.size) content += rec;
    content.resize(c.size);
    TPHolder cloud("c");
    Preload(cloud);
    EXPECT_TRUE(cloud.LoadDat(Write("f.dat", content))) << c.size;
    EXPECT_EQ(cloud.PointCount(), c.points) << c.size;
    EXPECT_EQ(cloud.FillCount, 0);
  }
}

TEST_F(PointFiles, MissingBinaryFileLeavesTheCloudAlone) {
  for (const std::string& path : {Path("missing.dat"), dir_.string()}) {
    TPHolder cloud("c");
    Preload(cloud);
    EXPECT_FALSE(cloud.LoadDat(path));
    EXPECT_EQ(Inputs(cloud), (std::vector<TVec3>{{9, 9, 9}}));
    EXPECT_TRUE(cloud.LastError.empty());
  }
}

TEST_F(PointFiles, BinaryRoundTripKeepsEveryByteOfRandomRecords) {
  // Random bytes, pad bytes and odd encodings included, come back unchanged
  // (only flag bytes become 0 or 1).
  std::string content(136 * 40 + 17, '\0');
  uint32_t state = 12345;
  for (char& c : content) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadDat(Write("random.dat", content)));
  ASSERT_EQ(cloud.PointCount(), 40);
  const std::string out = Path("again.dat");
  ASSERT_TRUE(cloud.SaveDat(out));
  std::string expected = content.substr(0, 136 * 40);
  for (std::size_t i = 0; i < 40; ++i) {
    expected[i * 136 + 72] = expected[i * 136 + 72] != 0 ? 1 : 0;
    expected[i * 136 + 73] = expected[i * 136 + 73] != 0 ? 1 : 0;
  }
  EXPECT_EQ(Read(out), expected);
}

TEST_F(PointFiles, SavedTextPointsHaveZeroPadBytes) {
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadTxt(Write("a.txt", "1 2 3\n")));
  cloud.Points[0].Selected = true;
  ASSERT_TRUE(cloud.SaveDat(Path("a.dat")));
  TPHolder back("b");
  ASSERT_TRUE(back.LoadDat(Path("a.dat")));
  EXPECT_TRUE(back.PadBytes.empty());
  EXPECT_EQ(back.Points[0].Input, (TVec3{1, 2, 3}));
  EXPECT_EQ(back.Points[0].Display, (TVec3{1, -2, 3}));
  EXPECT_TRUE(back.Points[0].Selected);
  EXPECT_TRUE(back.Points[0].Visible);
  EXPECT_EQ(back.Points[0].Color, (TVec3{1, 1, 1}));
}

TEST_F(PointFiles, WritersRefuseWhenThereIsNothingToWrite) {
  TPHolder cloud("c");
  EXPECT_FALSE(cloud.SaveDat(Path("a.dat")));
  ASSERT_TRUE(cloud.LoadTxt(Write("a.txt", "1 2 3\n")));
  EXPECT_FALSE(cloud.ExportSelected(Path("e.txt")));
  EXPECT_FALSE(cloud.WriteFitInput(Path("input.txt"), "plane", ""));
  EXPECT_FALSE(fs::exists(Path("a.dat")));
  EXPECT_FALSE(fs::exists(Path("e.txt")));
  EXPECT_FALSE(fs::exists(Path("input.txt")));
}

TEST_F(PointFiles, ExportOfSelectedPoints) {
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadTxt(Write("a.txt", "0.5 -2 1234567.123456\n7 8 9\n-0.00005 2.00015 1e13\n")));
  cloud.Points[0].Selected = true;
  cloud.Points[2].Selected = true;
  ASSERT_TRUE(cloud.ExportSelected(Path("e.txt")));
  EXPECT_EQ(Read(Path("e.txt")),
            "0.5000 -2.0000 1234567.1235\r\n-0.0001 2.0002 1.00000000000E+13\r\n");
  EXPECT_EQ(DecimalSeparator, ',');

  // The export reads back as the same points to 4 decimals.
  TPHolder back("b");
  ASSERT_TRUE(back.LoadTxt(Path("e.txt")));
  EXPECT_EQ(back.Points[0].Input, (TVec3{0.5L, -2, 1234567.1235L}));
}

TEST_F(PointFiles, FittingJobFile) {
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadTxt(Write("a.txt", "1 2 3\n4 5 6\n")));
  cloud.Points[1].Selected = true;
  ASSERT_TRUE(cloud.WriteFitInput(Path("input.txt"), "sphere_radius", "2.5"));
  EXPECT_EQ(Read(Path("input.txt")), "sphere_radius\r\n4.0000 5.0000 6.0000\r\nconstants\r\n2.5\r\n");
  ASSERT_TRUE(cloud.WriteFitInput(Path("input.txt"), "sphere", ""));
  EXPECT_EQ(Read(Path("input.txt")), "sphere\r\n4.0000 5.0000 6.0000\r\n");
  EXPECT_EQ(DecimalSeparator, ',');
}

TEST_F(PointFiles, FailedWritesKeepTheOldFileAndTheSeparator) {
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadTxt(Write("a.txt", "1 2 3\n")));
  cloud.Points[0].Selected = true;
  const std::string nowhere = Path("no/such/folder/x.txt");
  EXPECT_THROW(cloud.ExportSelected(nowhere), EInOutError);
  EXPECT_EQ(DecimalSeparator, ',');
  EXPECT_THROW(cloud.WriteFitInput(nowhere, "plane", ""), EInOutError);
  EXPECT_EQ(DecimalSeparator, ',');
  EXPECT_THROW(cloud.SaveDat(nowhere), EInOutError);

  // A folder where the file should go: the save fails, the folder stays.
  fs::create_directories(dir_ / "taken" / "inside");
  EXPECT_THROW(cloud.SaveDat(Path("taken")), EInOutError);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inside"));
}

TEST_F(PointFiles, CommittedBadInputFixtures) {
  // Small files kept in the test data; each must load without harm.
  const struct {
    const char* file;
    bool ok;
    int points;
  } cases[] = {
      {"bom.txt", false, 0},       {"crlf_blank.txt", true, 3}, {"cr_only.txt", true, 1},
      {"ctrlz.txt", true, 2},      {"comma.txt", false, 1},     {"long_token.txt", true, 1},
      {"short_long.txt", true, 3},
  };
  for (const auto& c : cases) {
    TPHolder cloud("c");
    EXPECT_EQ(cloud.LoadTxt(std::string(TEST_DATA_DIR) + "/" + c.file), c.ok) << c.file;
    EXPECT_EQ(cloud.PointCount(), c.points) << c.file;
  }
  TPHolder cloud("c");
  EXPECT_TRUE(cloud.LoadDat(std::string(TEST_DATA_DIR) + "/random.dat"));
  EXPECT_EQ(cloud.PointCount(), 7);
}

}  // namespace
