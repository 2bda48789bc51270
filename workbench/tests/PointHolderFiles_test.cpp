/*
 * Tests for loading and saving a point cloud: the text loaders LoadTxt and LoadXyzi, the binary
 * LoadDat and SaveDat with their 136-byte records, and the writers ExportSelected and
 * WriteFitInput. The fixture points the global msglog at its own TMsg and installs the English
 * texts, so each test can compare the logged and LastError messages with exact strings. Files are
 * written to and read from a temporary folder through TestFolder's Write, Path and Read. For a
 * failed load, a TCloudSnapshot is taken first and compared afterwards, so the test sees anything
 * the load changed, down to where the point array lives. The out-of-memory cases run in a forked
 * child with a capped address space, so the limit does not reach the test process.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Ext80.h"
#include "LangPack.h"
#include "LanguageGuard.h"
#include "NumText.h"
#include "Platform.h"
#include "ModelTestSupport.h"
#include "PointHolder.h"
#include "msg.h"

namespace fs = std::filesystem;

namespace {

// Message texts as the English pack gives them; each expected error is one of these, a space and
// the path, sometimes followed by where and why.
const char* const BadFileText = "Error in file of points.";
const char* const MissingText = "File does not exists.";

// SetUp sets msglog before the folder is made and TearDown clears it first, so the global never
// points at log_ once the fixture is gone.
class PointFiles : public TestFolder {
 protected:
  PointFiles() : TestFolder("orvana_files_") {}

  void SetUp() override {
    msglog = &log_;
    TestFolder::SetUp();
  }
  void TearDown() override {
    msglog = nullptr;
    TestFolder::TearDown();
  }

  TMsg log_;
  TLangPack pack_;  // the English texts
  // Declared after pack_, so it is built after the pack and destroyed before it.
  const TLanguageGuard language_{pack_};
};

// Input coordinates in load order, so a whole load can be checked with one vector comparison.
std::vector<TVec3> Inputs(const TPHolder& cloud) {
  std::vector<TVec3> v;
  for (const TPointRec& p : cloud.Points) v.push_back(p.Input);
  return v;
}

// A cloud holding one earlier point, so a load shows what it replaced.
void Preload(TPHolder& cloud) {
  cloud.SetPointCount(1);
  TPointRec p;
  p.Input = {9, 9, 9};
  p.Visible = true;
  cloud.AddPoint(p);
  cloud.SetName("before");
}

// A cloud as a user has it: points selected, hidden, coloured, with pad
// bytes from a binary file, a line, a single point and a fitted view.
void PreloadInUse(TPHolder& cloud) {
  // The three points differ in selection, intensity, visibility and window position, so a load
  // that touches any of these fields shows up in SameRecord.
  FillCloud(cloud, {InputPoint(1, 2, 3), InputPoint(4, 5, 6, 0.5L), InputPoint(-7, 8, 9, 0)});
  cloud.Points[0].Selected = true;
  cloud.Points[1].Intensity = 42;
  cloud.Points[2].Visible = false;
  cloud.Points[2].Win = {-1, -1};
  // One pad block per point, with one non-zero byte, so replaced or cleared pad bytes no longer
  // compare equal.
  cloud.PadBytes.assign(3, TPHolder::TPadBytes{});
  cloud.PadBytes[1][5] = 0xAB;
  cloud.Lines->AddLine({0, 0, 0}, {1, 1, 1}, {1, 0, 0});
  cloud.Singles->Add({4, -5, 6});
  // Sets HomeCamera and Camera, which the snapshot compares afterwards.
  cloud.FitView();
  cloud.SetName("before");
}

bool SameBits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// Intensity is compared by its bytes, so a NaN intensity still matches itself, while 0 and -0 do
// not match.
bool SameRecord(const TPointRec& a, const TPointRec& b) {
  return a.Display == b.Display && a.Input == b.Input &&
         SameBits(&a.Intensity, &b.Intensity, sizeof a.Intensity) && a.Selected == b.Selected &&
         a.Visible == b.Visible && a.Color == b.Color && a.Win.x == b.Win.x && a.Win.y == b.Win.y;
}

// Everything of a cloud that a failed load must leave as it was; the point
// array itself stays where it was too.
struct TCloudSnapshot {
  // Besides the field values, the snapshot records the address of the point array, and only the
  // counts of lines and single points.
  explicit TCloudSnapshot(const TPHolder& cloud)
      : points(cloud.Points), storage(cloud.Points.data()), pads(cloud.PadBytes),
        fillCount(cloud.FillCount), name(cloud.Name), home(cloud.HomeCamera),
        camera(cloud.Camera), lines(cloud.Lines->Count()), singles(cloud.Singles->Count()) {}

  ::testing::AssertionResult SameAs(const TPHolder& cloud) const {
    // Comparing data() catches a load that built a new array and copied the old values back into
    // it.
    if (cloud.Points.size() != points.size() || cloud.Points.data() != storage)
      return ::testing::AssertionFailure() << "the point array changed";
    for (std::size_t i = 0; i < points.size(); ++i)
      if (!SameRecord(cloud.Points[i], points[i]))
        return ::testing::AssertionFailure() << "point " << i << " changed";
    if (cloud.PadBytes != pads) return ::testing::AssertionFailure() << "pad bytes changed";
    if (cloud.FillCount != fillCount) return ::testing::AssertionFailure() << "FillCount changed";
    if (cloud.Name != name) return ::testing::AssertionFailure() << "name now " << cloud.Name;
    if (cloud.HomeCamera.Target != home.Target || cloud.HomeCamera.Eye != home.Eye ||
        cloud.Camera.Target != camera.Target || cloud.Camera.Eye != camera.Eye ||
        cloud.Camera.Up != camera.Up)
      return ::testing::AssertionFailure() << "the view changed";
    if (cloud.Lines->Count() != lines || cloud.Singles->Count() != singles)
      return ::testing::AssertionFailure() << "lines or single points changed";
    return ::testing::AssertionSuccess();
  }

  TPoints points;
  const TPointRec* storage;
  std::vector<TPHolder::TPadBytes> pads;
  int32_t fillCount;
  std::string name;
  TCameraRec home, camera;
  int32_t lines, singles;
};

struct TextCase {
  const char* what;
  std::string content;
  bool ok;
  std::vector<TVec3> points;  // input coordinates
};

// Every case starts from the one point of Preload, so a load that keeps the old point fails the
// comparison. In "short line borrows from the next", two non-blank lines give two points: the
// first takes 1 2 from line one and 3 from line two, the rest of line two is skipped, and the
// second point stays at zero. In the 70-character case, the first 64 characters are 63 zeros and a
// 1, so x reads as 1.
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
      {"a coordinate beyond the double range", "1e400 2 3\n", true, {{1e400L, 2, 3}}},
  };
  for (const TextCase& c : cases) {
    TPHolder cloud("c");
    Preload(cloud);
    const std::string path = Write("points.txt", c.content);
    EXPECT_EQ(cloud.LoadTxt(path), c.ok) << c.what;
    EXPECT_EQ(Inputs(cloud), c.points) << c.what;
    // After a text load FillCount equals the point count; after a binary load it is 0, as the size
    // test below checks.
    EXPECT_EQ(cloud.FillCount, cloud.PointCount()) << c.what;
    for (const TPointRec& p : cloud.Points) {
      // Display is the input with y negated: an input of {1, 2, 3} is displayed at {1, -2, 3}.
      EXPECT_EQ(p.Display, (TVec3{p.Input[0], -p.Input[1], p.Input[2]})) << c.what;
      EXPECT_TRUE(p.Visible) << c.what;
      EXPECT_FALSE(p.Selected) << c.what;
      EXPECT_EQ(p.Color, (TVec3{1, 1, 1})) << c.what;
      EXPECT_EQ(p.Intensity, 0) << c.what;
    }
    // A text load renames the cloud to the file's path; a binary load keeps the name.
    EXPECT_EQ(cloud.GetName(), path) << c.what;
  }
}

struct BadFileCase {
  const char* what;
  bool intensity;  // loaded as .xyzi
  std::string content;
  int line;           // where the bad token stands
  std::string shown;  // the token as the message shows it
};

// The message gives the file line counted from the top, blank lines included, and the token as it
// stands there, with bytes outside plain text written as uppercase \xHH and cut after 64
// characters. A coordinate of 1e400 loads, but the same value as an intensity fails, because the
// intensity is held as a 64-bit real.
TEST_F(PointFiles, BadTextFileLeavesTheCloudAsItWasAndSaysWhereAndWhy) {
  const std::string long70 = std::string(69, 'q') + "z";
  const BadFileCase cases[] = {
      {"garbage", false, "hello world\n1 2 3\n", 1, "hello"},
      {"a binary head", false, "\x7f" "ELF\x02\x01\x01\n", 1, "\\x7FELF"},
      {"UTF-8 byte order mark", false, "\xEF\xBB\xBF" "1 2 3\n", 1, "\\xEF\\xBB\\xBF1"},
      {"header line", false, "x y z\n1 2 3\n", 1, "x"},
      {"nan", false, "1 2 3\nnan 2 3\n", 2, "nan"},
      {"inf", false, "1 2 inf\n", 1, "inf"},
      {"hex float", false, "0x1p3 1 1\n", 1, "0x1p3"},
      {"decimal comma in line 2", false, "1 2 3\n1,5 2 3\n4 5 6\n", 2, "1,5"},
      {"letters late in a CR LF line", false, "1 2 3\r\n4 5 abc\r\n", 2, "abc"},
      {"lone sign", false, "+ 2 3\n", 1, "+"},
      {"beyond the extended range", false, "1 2 1e5000\n", 1, "1e5000"},
      {"counted from the top, blank lines too", false, "\n\n1 2 3\n\n4 x 6\n", 5, "x"},
      {"in the line a short line borrows from", false, "1 2\nq 4 5\n", 2, "q"},
      {"shown cut after 64 characters", false, "1 2 " + long70 + "\n", 1, long70.substr(0, 64)},
      {"intensity beyond the double range", true, "1 2 3 1e400\n", 1, "1e400"},
      {"negative intensity beyond it", true, "1 2 3 4\n5 6 7 -1e309\n", 2, "-1e309"},
      {"intensity nan", true, "1 2 3 nan\n", 1, "nan"},
  };
  for (const BadFileCase& c : cases) {
    TPHolder cloud("c");
    PreloadInUse(cloud);
    const TCloudSnapshot before(cloud);
    const std::string path = Write(c.intensity ? "bad.xyzi" : "bad.txt", c.content);
    // The .xyzi cases go through LoadXyzi, which reads a fourth value on each line as the
    // intensity.
    EXPECT_FALSE(c.intensity ? cloud.LoadXyzi(path) : cloud.LoadTxt(path)) << c.what;
    EXPECT_TRUE(before.SameAs(cloud)) << c.what;
    const std::string message = std::string(BadFileText) + " " + path + ", line " +
                                std::to_string(c.line) + ": \"" + c.shown + "\"";
    EXPECT_EQ(cloud.LastError, message) << c.what;
    // Cell(0) is the newest log entry, as the marker in the binary size test shows.
    EXPECT_EQ(log_.Cell(0), message) << c.what;
  }
}

// The largest double loads exactly, and 1e-400, below the double range, reads as 0 rather than
// failing the load.
TEST_F(PointFiles, IntensityOfTheLargestDoubleStillLoads) {
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadXyzi(Write("a.xyzi", "1 2 3 1.7976931348623157e308\n4 5 6 1e-400\n")));
  EXPECT_EQ(cloud.Points[0].Intensity, 1.7976931348623157e308);
  EXPECT_EQ(cloud.Points[1].Intensity, 0.0);
}

// The target is the centroid: (10 + 12) / 2 = 11 on x. After the failed load of 50 it is still 11,
// and LastError keeps its text through a later success, so it says something only right after a
// failure.
TEST_F(PointFiles, TextLoadFitsTheViewOnlyOnSuccess) {
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadTxt(Write("a.txt", "10 0 0\n12 0 0\n")));
  EXPECT_EQ(cloud.HomeCamera.Target, (TVec3{11, 0, 0}));
  EXPECT_EQ(cloud.Camera.Eye, (TVec3{9, 0, 0}));
  ASSERT_FALSE(cloud.LoadTxt(Write("b.txt", "50 0 0\nbad\n")));
  EXPECT_EQ(cloud.HomeCamera.Target, (TVec3{11, 0, 0}));
  const std::string error = cloud.LastError;
  EXPECT_EQ(error.rfind(BadFileText, 0), 0u);
  // A later success does not clear the old error text.
  ASSERT_TRUE(cloud.LoadTxt(Write("c.txt", "1 1 1\n")));
  EXPECT_EQ(cloud.LastError, error);
}

// Exact equality is required: the centroid summed while loading must come out bit for bit the same
// as the one FitView computes afterwards. After a binary round trip, the home view has the same
// target and eye, with Up at {0, 0, 1}.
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

// A file that does not exist and a folder both count as missing, and each of the three loaders
// gives the same message.
TEST_F(PointFiles, MissingFileLeavesTheCloudAloneAndNamesTheFile) {
  for (const std::string& path : {Path("missing.txt"), dir_.string()}) {
    TPHolder cloud("c");
    PreloadInUse(cloud);
    const TCloudSnapshot before(cloud);
    EXPECT_FALSE(cloud.LoadTxt(path));
    EXPECT_FALSE(cloud.LoadXyzi(path));
    EXPECT_FALSE(cloud.LoadDat(path));
    EXPECT_TRUE(before.SameAs(cloud));
    EXPECT_EQ(cloud.LastError, std::string(MissingText) + " " + path);
    EXPECT_EQ(log_.Cell(0), cloud.LastError);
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
  EXPECT_EQ(cloud.PointCount(), 2);
}

// One binary record built byte by byte.
std::string Record(const TVec3& display, const TVec3& input, double intensity, uint8_t selected,
                   uint8_t visible, const TVec3& colour, long double wx, long double wy,
                   uint8_t pad) {
  // Record layout: Display as three 10-byte extended reals at bytes 0, 10 and 20, Input at 32, the
  // intensity double at 64, the flags at 72 and 73, Color at 80, and the window x and y at 112 and
  // 122. Bytes 30–31, 62–63, 74–79, 110–111 and 132–135 keep the pad value.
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
  // A selected byte of 2 shows that any non-zero flag reads as true, and that it is written back
  // as 1.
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

// Worked sizes: 300 bytes hold two whole records (272 bytes) and 28 left over, and 271 holds one
// with 135 left over. The marker logged before each load must stay newest when there is no partial
// record.
TEST_F(PointFiles, BinaryFileSizesAndThePartialRecordNote) {
  const std::string rec = Record({1, -2, 3}, {1, 2, 3}, 0, 0, 1, {1, 1, 1}, 0, 0, 0);
  const struct {
    std::size_t size;
    int points;
    int ignored;  // bytes of a partial record at the end
  } cases[] = {{0, 0, 0}, {135, 0, 135}, {136, 1, 0}, {271, 1, 135}, {300, 2, 28}, {408, 3, 0}};
  for (const auto& c : cases) {
    std::string content;
    while (content.size() < c.size) content += rec;
    content.resize(c.size);
    TPHolder cloud("c");
    Preload(cloud);
    log_.Add("marker");
    const std::string path = Write("f.dat", content);
    EXPECT_TRUE(cloud.LoadDat(path)) << c.size;
    EXPECT_EQ(cloud.PointCount(), c.points) << c.size;
    EXPECT_EQ(cloud.FillCount, 0);
    EXPECT_EQ(log_.Cell(0), c.ignored == 0 ? std::string("marker")
                                           : path + ": ends with a partial record, bytes ignored: " +
                                                 std::to_string(c.ignored))
        << c.size;
  }
}

#if defined(__SANITIZE_ADDRESS__)
// Taken from GCC's predefined macro or from clang's __has_feature, whichever the compiler offers.
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

// Runs body in a child process whose address space may grow by only
// `headroom` bytes beyond what it holds at the start; the child's exit
// status, or 128 + the signal that ended it.
int InChildWithMemoryLimit(std::size_t headroom, const std::function<int()>& body) {
  // The child reads its current size in pages from the first field of /proc/self/statm, and caps
  // RLIMIT_AS at that many bytes plus headroom. It ends with _exit, so the copied test process
  // runs no destructors or exit handlers. Exit code 90 means the limit could not be set, and 92
  // means body threw.
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit lim{limit, limit};
    if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(90);
    int code = 91;
    try {
      code = body();
    } catch (...) {
      code = 92;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by signal 9, for example, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The headroom of 40 << 20 bytes is below what the points need, so each load runs out of memory
// and must report ENOMEM while leaving the cloud as it was. The child returns 1, 2 or 3 to say
// which check failed.
TEST_F(PointFiles, LoadsThatRunOutOfMemoryLeaveTheCloudAsItWas) {
  if (AddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory defeats an address-space limit";
  // Each file needs about 77 MB of points; the child may take 40 MB more.
  std::string lines;
  for (int i = 0; i < 400000; ++i) lines += "1 2 3\n";
  const std::string text = Write("big.txt", lines);
  const std::string dat = Write("big.dat", "");
  // 136 × 400000 bytes, which is 400000 whole records.
  ASSERT_EQ(::truncate(dat.c_str(), 136 * 400000), 0);  // sparse: all-zero records
  // Two million lines of garbage: the first line fails before memory for
  // every line is asked for.
  std::string garbage;
  for (int i = 0; i < 2000000; ++i) garbage += "x\n";
  const std::string junk = Write("junk.txt", garbage);

  const std::string outOfMemory = std::strerror(ENOMEM);
  const struct {
    const char* what;
    std::string path;
    bool (TPHolder::*load)(const std::string&);
    std::string message;
  } cases[] = {
      {"text", text, &TPHolder::LoadTxt, std::string(BadFileText) + " " + text + ": " + outOfMemory},
      {"text with intensity", text, &TPHolder::LoadXyzi,
       std::string(BadFileText) + " " + text + ": " + outOfMemory},
      {"binary", dat, &TPHolder::LoadDat, std::string(BadFileText) + " " + dat + ": " + outOfMemory},
      {"garbage", junk, &TPHolder::LoadTxt,
       std::string(BadFileText) + " " + junk + ", line 1: \"x\""},
  };
  for (const auto& c : cases) {
    const int status = InChildWithMemoryLimit(40u << 20, [&] {
      TPHolder cloud("c");
      PreloadInUse(cloud);
      const TCloudSnapshot before(cloud);
      // Calls the case's loader through its member pointer.
      if ((cloud.*c.load)(c.path)) return 1;
      if (!before.SameAs(cloud)) return 2;
      if (cloud.LastError != c.message) return 3;
      return 0;
    });
    EXPECT_EQ(status, 0) << c.what;
  }
  // Without the limit the same files load.
  TPHolder cloud("c");
  EXPECT_TRUE(cloud.LoadTxt(text));
  EXPECT_TRUE(cloud.LoadDat(dat));
  EXPECT_EQ(cloud.PointCount(), 400000);
}

TEST_F(PointFiles, BinaryFileOfMoreRecordsThanThePointCountHolds) {
  // A sparse file of 2^31 records (292 GB that take no disk space): refused
  // before any memory is taken, the cloud as it was.
  const std::string path = Write("huge.dat", "");
  // 2^31 records is one more than the largest 32-bit signed value; the file must be refused with
  // EFBIG.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(136) << 31), 0);
  TPHolder cloud("c");
  PreloadInUse(cloud);
  const TCloudSnapshot before(cloud);
  EXPECT_FALSE(cloud.LoadDat(path));
  EXPECT_TRUE(before.SameAs(cloud));
  EXPECT_EQ(cloud.LastError, std::string(BadFileText) + " " + path + ": " + std::strerror(EFBIG));
}

// The text loader must read the value that stold gives for the same file. For the binary file, the
// number of records is its size divided by 136, and the partial-record note is expected only when
// there is a remainder.
TEST_F(PointFiles, FilesThatReportNoSizeAreReadToTheirEnd) {
  // Files under /proc report the size 0 and still have content.
  const std::string number = "/proc/sys/kernel/pid_max";
  if (!FileIsRegular(number)) GTEST_SKIP() << number << " is not there";
  TPHolder text("t");
  ASSERT_TRUE(text.LoadTxt(number));
  ASSERT_EQ(text.PointCount(), 1);
  EXPECT_EQ(text.Points[0].Input, (TVec3{std::stold(Read(number)), 0, 0}));

  // The process's own auxiliary vector: binary, fixed while it runs.
  const std::string binary = "/proc/self/auxv";
  const std::string bytes = Read(binary);
  ASSERT_GE(bytes.size(), 136u);
  TPHolder records("r");
  ASSERT_TRUE(records.LoadDat(binary));
  EXPECT_EQ(static_cast<std::size_t>(records.PointCount()), bytes.size() / 136);
  if (bytes.size() % 136 != 0) {
    EXPECT_EQ(log_.Cell(0), binary + ": ends with a partial record, bytes ignored: " +
                                std::to_string(bytes.size() % 136));
  }
}

TEST_F(PointFiles, BinaryNaNsComeBackAsStored) {
  // Signalling and quiet NaNs with payloads, in a coordinate and the
  // intensity: the bytes round-trip, nothing quiets or replaces them.
  std::string rec = Record({1, -2, 3}, {1, 2, 3}, 0, 0, 1, {1, 1, 1}, 0, 0, 0);
  const uint8_t signalling80[10] = {0x01, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F};
  const uint8_t quiet64[8] = {0x34, 0x12, 0, 0, 0, 0, 0xF8, 0xFF};
  // The bytes go over Input x at offset 32 and over the intensity at 64, following Record's
  // layout, and must come back from SaveDat unchanged.
  std::memcpy(rec.data() + 32, signalling80, 10);
  std::memcpy(rec.data() + 64, quiet64, 8);
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadDat(Write("nan.dat", rec)));
  EXPECT_TRUE(std::isnan(cloud.Points[0].Input[0]));
  EXPECT_TRUE(std::isnan(cloud.Points[0].Intensity));
  ASSERT_TRUE(cloud.SaveDat(Path("again.dat")));
  EXPECT_EQ(Read(Path("again.dat")), rec);
}

TEST_F(PointFiles, BinaryRoundTripKeepsEveryByteOfRandomRecords) {
  // Random bytes, pad bytes and odd encodings included, come back unchanged
  // (only flag bytes become 0 or 1).
  std::string content(136 * 40 + 17, '\0');
  // Each step of this linear congruential generator keeps the top 8 bits of the 32-bit state. 136
  // × 40 + 17 bytes give 40 whole records, and SaveDat drops the 17-byte tail.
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

// A text-loaded point is saved with zero pad bytes, and loading that file back leaves PadBytes
// empty while keeping the selection set before the save.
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

// An empty cloud cannot be saved, and a cloud with no point selected cannot be exported or turned
// into a fitting job; none of the three files may appear.
TEST_F(PointFiles, WritersRefuseWhenThereIsNothingToWrite) {
  TPHolder cloud("c");
  const TPHolder& source = cloud;  // writing never changes the cloud
  EXPECT_FALSE(source.SaveDat(Path("a.dat")));
  ASSERT_TRUE(cloud.LoadTxt(Write("a.txt", "1 2 3\n")));
  EXPECT_FALSE(source.ExportSelected(Path("e.txt")));
  EXPECT_FALSE(source.WriteFitInput(Path("input.txt"), "plane", ""));
  EXPECT_FALSE(fs::exists(Path("a.dat")));
  EXPECT_FALSE(fs::exists(Path("e.txt")));
  EXPECT_FALSE(fs::exists(Path("input.txt")));
}

TEST_F(PointFiles, ExportOfSelectedPoints) {
  TPHolder cloud("c");
  // Four decimals per value, 1e13 in exponent form, and CR LF line ends: 1234567.123456 is written
  // as 1234567.1235. The writer puts a '.' in each value, and DecimalSeparator must still read ','
  // once it is done.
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

// The job file holds the fit name, the selected points, and then "constants" with its value only
// when the constants text is not empty.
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

// Write failures throw EInOutError rather than returning false. The separator must still read ','
// after each throw, and a folder standing where the file should go is left in place.
TEST_F(PointFiles, FailedWritesKeepTheOldFileAndTheSeparator) {
  TPHolder cloud("c");
  ASSERT_TRUE(cloud.LoadTxt(Write("a.txt", "1 2 3\n")));
  cloud.Points[0].Selected = true;
  const TPHolder& source = cloud;
  const std::string nowhere = Path("no/such/folder/x.txt");
  EXPECT_THROW(source.ExportSelected(nowhere), EInOutError);
  EXPECT_EQ(DecimalSeparator, ',');
  EXPECT_THROW(source.WriteFitInput(nowhere, "plane", ""), EInOutError);
  EXPECT_EQ(DecimalSeparator, ',');
  EXPECT_THROW(source.SaveDat(nowhere), EInOutError);

  // A folder where the file should go: the save fails, the folder stays.
  fs::create_directories(dir_ / "taken" / "inside");
  EXPECT_THROW(source.SaveDat(Path("taken")), EInOutError);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inside"));
}

// TEST_DATA_DIR is defined outside this file. Each fixture must load, or fail, with the given
// number of points.
TEST_F(PointFiles, CommittedBadInputFixtures) {
  // Small files kept in the test data; each must load without harm.
  const struct {
    const char* file;
    bool ok;
    int points;
  } cases[] = {
      {"bom.txt", false, 0},       {"crlf_blank.txt", true, 3}, {"cr_only.txt", true, 1},
      {"ctrlz.txt", true, 2},      {"comma.txt", false, 0},     {"long_token.txt", true, 1},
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
