// The line store: line records and their file form, picking and rectangle
// selection through a view record, the whole-store operations, and the line
// input by clicked points. Drawing needs an OpenGL context and is tested
// with the view window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "Platform.h"
#include "PointHolder.h"
#include "UnitLines.h"

namespace fs = std::filesystem;

namespace {

// ---- the bytes of a line file, built without the store's codec

// The 10 bytes of an 80-bit real from its significand and exponent fields.
std::string Ext80Bytes(long double v) {
  std::string b(10, '\0');
  if (v == 0) {
    if (std::signbit(v)) b[9] = '\x80';  // -0, as a mirrored y of 0 is
    return b;
  }
  int e = 0;
  const long double m = std::frexp(std::fabs(v), &e);  // v = m 2^e, m in [0.5, 1)
  const auto significand = static_cast<unsigned long long>(std::ldexp(m, 64));
  const unsigned exponent = static_cast<unsigned>(e - 1 + 16383) | (v < 0 ? 0x8000u : 0u);
  for (int k = 0; k < 8; ++k) b[k] = static_cast<char>((significand >> (8 * k)) & 0xFF);
  b[8] = static_cast<char>(exponent & 0xFF);
  b[9] = static_cast<char>(exponent >> 8);
  return b;
}

struct RecordFields {
  TVec3 inA, inB, colour;
  bool selected, visible;
  TWinPos winA, winMid, winB;
};

// One 264-byte record; the padding bytes get `pad`, the flags are written
// as `flagTrue` for true.
std::string RecordBytes(const RecordFields& f, char pad = 0, char flagTrue = 1) {
  const TVec3 dA{f.inA[0], -f.inA[1], f.inA[2]}, dB{f.inB[0], -f.inB[1], f.inB[2]};
  const TVec3 mid{(dA[0] + dB[0]) / 2, (dA[1] + dB[1]) / 2, (dA[2] + dB[2]) / 2};
  std::string r;
  const auto vec = [&](const TVec3& v, int padding) {
    for (long double c : v) r += Ext80Bytes(c);
    r += std::string(static_cast<std::size_t>(padding), pad);
  };
  const auto win = [&](const TWinPos& w) {
    r += Ext80Bytes(w.x) + Ext80Bytes(w.y) + std::string(4, pad);
  };
  vec(dA, 2);
  vec(f.inA, 2);
  vec(dB, 2);
  vec(f.inB, 2);
  vec(mid, 0);
  r += f.selected ? flagTrue : '\0';
  r += f.visible ? flagTrue : '\0';
  vec(f.colour, 2);
  win(f.winA);
  win(f.winMid);
  win(f.winB);
  return r;
}

const RecordFields Rec1{{1, 2, 3}, {4, -5, 6.5L}, {0, 1, 0}, true, true,
                        {10, 20}, {15.5L, 25}, {21, 30}};
const RecordFields Rec2{{-100, 0.25L, 1e6L}, {0, 0, 0}, {1, 0, 1}, false, false,
                        {-1, -1}, {-1, -1}, {-1, -1}};

class LineFiles : public TestFolder {
 protected:
  LineFiles() : TestFolder("orvana_lines_") {}

  TViewRecord view{};
  long double radius = 12;
  TOLines store{&view, &radius};
};

void ExpectRecord(const TLineRec& got, const RecordFields& f) {
  EXPECT_EQ(got.InputA, f.inA);
  EXPECT_EQ(got.InputB, f.inB);
  EXPECT_EQ(got.DisplayA, (TVec3{f.inA[0], -f.inA[1], f.inA[2]}));
  EXPECT_EQ(got.DisplayB, (TVec3{f.inB[0], -f.inB[1], f.inB[2]}));
  EXPECT_EQ(got.Color, f.colour);
  EXPECT_EQ(got.Selected, f.selected);
  EXPECT_EQ(got.Visible, f.visible);
  EXPECT_EQ(got.WinA.x, f.winA.x);
  EXPECT_EQ(got.WinA.y, f.winA.y);
  EXPECT_EQ(got.WinMiddle.x, f.winMid.x);
  EXPECT_EQ(got.WinMiddle.y, f.winMid.y);
  EXPECT_EQ(got.WinB.x, f.winB.x);
  EXPECT_EQ(got.WinB.y, f.winB.y);
}

TEST(Ext80Bytes, OneIsTheKnownPattern) {
  EXPECT_EQ(Ext80Bytes(1), std::string("\0\0\0\0\0\0\0\x80\xff\x3f", 10));
  EXPECT_EQ(Ext80Bytes(-2), std::string("\0\0\0\0\0\0\0\x80\x00\xc0", 10));
}

// Two records as another program would have written them: junk in the
// padding, a flag byte of 2, and 72 trailing bytes that make no record.
TEST_F(LineFiles, LoadsATwoRecordFileBuiltByteByByte) {
  const std::string file =
      RecordBytes(Rec1, '\x5a', 2) + RecordBytes(Rec2, '\x5a', 2) + std::string(72, '\x33');
  ASSERT_EQ(file.size(), 600u);
  store.AddLine({9, 9, 9}, {8, 8, 8}, {1, 1, 1});  // replaced by the file
  ASSERT_TRUE(store.LoadFromFile(Write("two.lin", file)));
  ASSERT_EQ(store.Count(), 2);
  ExpectRecord(store.Lines[0], Rec1);
  ExpectRecord(store.Lines[1], Rec2);
  EXPECT_EQ(store.Lines[0].Middle, (TVec3{2.5L, 1.5L, 4.75L}));
}

// Records are taken as they stand: nothing is recomputed from the input
// coordinates.
TEST_F(LineFiles, LoadTakesDisplayAndMiddleAsStored) {
  std::string rec = RecordBytes(Rec1);
  rec.replace(0, 10, Ext80Bytes(77));     // display x of end A
  rec.replace(128, 10, Ext80Bytes(-33));  // middle x
  ASSERT_TRUE(store.LoadFromFile(Write("odd.lin", rec)));
  EXPECT_EQ(store.Lines[0].DisplayA[0], 77);
  EXPECT_EQ(store.Lines[0].InputA[0], 1);
  EXPECT_EQ(store.Lines[0].Middle[0], -33);
}

TEST_F(LineFiles, SavesEveryFieldAtItsOffsetWithZeroPadding) {
  store.AddLine(Rec1.inA, Rec1.inB, Rec1.colour);
  store.AddLine(Rec2.inA, Rec2.inB, Rec2.colour);
  store.Lines[0].Selected = true;
  store.Lines[0].WinA = Rec1.winA;
  store.Lines[0].WinMiddle = Rec1.winMid;
  store.Lines[0].WinB = Rec1.winB;
  store.Lines[1].Visible = false;
  store.Lines[1].WinA = store.Lines[1].WinMiddle = store.Lines[1].WinB = TWinPos{-1, -1};
  const std::string path = Path("out.lin");
  ASSERT_TRUE(store.SaveToFile(path));
  EXPECT_EQ(Read(path), RecordBytes(Rec1) + RecordBytes(Rec2));
}

TEST_F(LineFiles, SaveLoadSaveGivesIdenticalFiles) {
  const std::string first = Write("a.lin", RecordBytes(Rec1) + RecordBytes(Rec2));
  ASSERT_TRUE(store.LoadFromFile(first));
  ASSERT_TRUE(store.SaveToFile(Path("b.lin")));
  EXPECT_EQ(Read(Path("b.lin")), Read(first));
}

TEST_F(LineFiles, ShortEmptyAndRandomFilesLoadWithoutHarm) {
  struct Case {
    const char* what;
    std::string content;
    int lines;
  };
  std::string random(3 * LineRecSize + 5, '\0');
  unsigned state = 12345;
  for (char& c : random) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  const Case cases[] = {
      {"empty file", "", 0},
      {"one byte short of a record", std::string(LineRecSize - 1, '\x7f'), 0},
      {"random bytes", random, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.AddLine({1, 1, 1}, {2, 2, 2}, {1, 1, 1});
    ASSERT_TRUE(store.LoadFromFile(Write("f.lin", c.content)));
    EXPECT_EQ(store.Count(), c.lines);
    // Whatever the numbers are, the store can be used on.
    int32_t i = 0;
    store.NearestLine(0, 0, i);
    store.SelectInRect(100, 0, 0, 100, true, false);
    store.SetColor(1, true);
    store.DeleteSelected();
  }
}

TEST_F(LineFiles, MissingFileOrFolderLeavesTheLinesAlone) {
  store.AddLine({1, 1, 1}, {2, 2, 2}, {1, 1, 1});
  fs::create_directories(dir_ / "folder.lin");
  EXPECT_FALSE(store.LoadFromFile(Path("none.lin")));
  EXPECT_FALSE(store.LoadFromFile(Path("folder.lin")));
  EXPECT_EQ(store.Count(), 1);
}

// /proc/self/mem is a regular file of reported size 0 whose first bytes cannot
// be read: the load fails and the lines the user had are still there.
TEST_F(LineFiles, FailedReadLeavesTheLinesAsTheyWere) {
  store.AddLine({1, 1, 1}, {2, 2, 2}, {1, 1, 1});
  store.AddLine({3, 3, 3}, {4, 4, 4}, {1, 1, 1});
  EXPECT_FALSE(store.LoadFromFile("/proc/self/mem"));
  ASSERT_EQ(store.Count(), 2);
  EXPECT_EQ(store.Lines[1].InputB, (TVec3{4, 4, 4}));
}

// Holds every free file descriptor of the process (under a lowered soft
// limit), so that the next open fails with EMFILE whoever runs the test;
// gives them back and restores the limit when it goes.
class AllDescriptorsTaken {
 public:
  AllDescriptorsTaken() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    if (low.rlim_cur == RLIM_INFINITY || low.rlim_cur > 256) low.rlim_cur = 256;
    ::setrlimit(RLIMIT_NOFILE, &low);
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (first < 0) return;
    taken_.push_back(first);
    for (int fd; (fd = ::fcntl(first, F_DUPFD_CLOEXEC, 0)) >= 0;) taken_.push_back(fd);
    full_ = errno == EMFILE;
  }
  ~AllDescriptorsTaken() {
    for (int fd : taken_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  bool Full() const { return full_; }

 private:
  rlimit saved_{};
  std::vector<int> taken_;
  bool full_ = false;
};

TEST_F(LineFiles, UnopenableFileThrowsBeforeAnythingChanges) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks need descriptors at moments we cannot foresee.
  GTEST_SKIP() << "needs every file descriptor taken; not under the sanitizers";
#endif
  const std::string path = Write("locked.lin", RecordBytes(Rec1));
  store.AddLine({1, 1, 1}, {2, 2, 2}, {1, 1, 1});
  {
    AllDescriptorsTaken taken;
    ASSERT_TRUE(taken.Full());
    EXPECT_THROW(store.LoadFromFile(path), EInOutError);
  }
  EXPECT_EQ(store.Count(), 1);
  EXPECT_EQ(store.Lines[0].InputA, (TVec3{1, 1, 1}));
  // With descriptors free again the same file loads.
  ASSERT_TRUE(store.LoadFromFile(path));
  ASSERT_EQ(store.Count(), 1);
  EXPECT_EQ(store.Lines[0].InputA, Rec1.inA);
}

TEST_F(LineFiles, EmptyStoreWritesNoFile) {
  const std::string path = Path("none.lin");
  EXPECT_FALSE(store.SaveToFile(path));
  EXPECT_FALSE(fs::exists(path));
  // An existing file stays as it was.
  const std::string old = Write("old.lin", "old content");
  EXPECT_FALSE(store.SaveToFile(old));
  EXPECT_EQ(Read(old), "old content");
}

TEST_F(LineFiles, UnwritableTargetThrowsAndKeepsTheLines) {
  store.AddLine({1, 1, 1}, {2, 2, 2}, {1, 1, 1});
  EXPECT_THROW(store.SaveToFile(Path("no/such/folder/x.lin")), EInOutError);
  EXPECT_EQ(store.Count(), 1);
}

// ---- making lines

TEST(LineRecords, SetLineMirrorsYAndTakesTheMiddleOfTheDisplayEnds) {
  TViewRecord view{};
  long double radius = 12;
  TOLines store(&view, &radius);
  store.AddLine({1, 2, 3}, {5, 8, -1}, {0, 0, 1});
  ASSERT_EQ(store.Count(), 1);
  const TLineRec& l = store.Lines[0];
  EXPECT_EQ(l.InputA, (TVec3{1, 2, 3}));
  EXPECT_EQ(l.DisplayA, (TVec3{1, -2, 3}));
  EXPECT_EQ(l.DisplayB, (TVec3{5, -8, -1}));
  EXPECT_EQ(l.Middle, (TVec3{3, -5, 1}));
  EXPECT_EQ(l.Color, (TVec3{0, 0, 1}));
  EXPECT_FALSE(l.Selected);
  EXPECT_TRUE(l.Visible);
  EXPECT_EQ(l.WinA.x, 0);  // no projection yet

  // Refilling a selected, hidden line makes it a fresh one; its window
  // positions stay until the next projection.
  store.Lines[0].Selected = true;
  store.Lines[0].Visible = false;
  store.Lines[0].WinB = {7, 8};
  store.SetLine({0, 0, 0}, {2, 2, 2}, {1, 0, 0}, 0);
  EXPECT_TRUE(store.Lines[0].Visible);
  EXPECT_FALSE(store.Lines[0].Selected);
  EXPECT_EQ(store.Lines[0].WinB.x, 7);
  store.SetLine({0, 0, 0}, {2, 2, 2}, {1, 0, 0}, 1);  // no such line
  EXPECT_EQ(store.Count(), 1);
}

TEST(LineRecords, SegmentsAppendInOrderInOneColour) {
  TViewRecord view{};
  long double radius = 12;
  TOLines store(&view, &radius);
  store.AddLine({0, 0, 0}, {1, 0, 0}, {1, 1, 1});
  store.AddSegments({}, {1, 0, 0});
  EXPECT_EQ(store.Count(), 1);
  store.AddSegments({{{1, 1, 1}, {2, 2, 2}}, {{3, 3, 3}, {4, 4, 4}}}, {0, 1, 1});
  ASSERT_EQ(store.Count(), 3);
  EXPECT_EQ(store.Lines[1].InputA, (TVec3{1, 1, 1}));
  EXPECT_EQ(store.Lines[2].InputB, (TVec3{4, 4, 4}));
  EXPECT_EQ(store.Lines[2].DisplayB, (TVec3{4, -4, 4}));
  EXPECT_EQ(store.Lines[1].Color, (TVec3{0, 1, 1}));
  EXPECT_EQ(store.Lines[2].Color, (TVec3{0, 1, 1}));
  EXPECT_EQ(store.Lines[0].Color, (TVec3{1, 1, 1}));
}

// ---- picking and rectangles

// A view in which a display point (x, y, z) lands at window (x, y): identity
// model-view, a projection scaled by 1/1024 and a viewport from -1024 to
// 1024 (all powers of two, so every position is exact).
class LinePicks : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int k = 0; k < 16; k += 5) view.ModelView[static_cast<std::size_t>(k)] = 1;
    for (int k = 0; k < 15; k += 5) view.Projection[static_cast<std::size_t>(k)] = 1.0 / 1024;
    view.Projection[15] = 1;
    view.Viewport = {-1024, -1024, 2048, 2048};
  }
  // A line whose ends land at the given window positions.
  void Line(long double ax, long double ay, long double bx, long double by) {
    store.AddLine({ax, -ay, 0}, {bx, -by, 0}, {1, 1, 1});
  }
  std::vector<bool> Selected() const {
    std::vector<bool> s;
    for (const TLineRec& l : store.Lines) s.push_back(l.Selected);
    return s;
  }

  TViewRecord view{};
  long double radius = 12;
  TOLines store{&view, &radius};
};

TEST_F(LinePicks, ProjectionPutsEndsAndMiddleInTheWindowAndHiddenLinesAtMinusOne) {
  Line(10, 20, 30, 60);
  Line(1, 1, 2, 2);
  store.Lines[1].Visible = false;
  store.ProjectAll();
  const TLineRec& l = store.Lines[0];
  EXPECT_EQ(l.WinA.x, 10);
  EXPECT_EQ(l.WinA.y, 20);
  EXPECT_EQ(l.WinMiddle.x, 20);
  EXPECT_EQ(l.WinMiddle.y, 40);
  EXPECT_EQ(l.WinB.x, 30);
  EXPECT_EQ(l.WinB.y, 60);
  for (const TWinPos& w : {store.Lines[1].WinA, store.Lines[1].WinMiddle, store.Lines[1].WinB}) {
    EXPECT_EQ(w.x, -1);
    EXPECT_EQ(w.y, -1);
  }
}

TEST_F(LinePicks, OnlyStrictlyInsideThePickRadiusCounts) {
  Line(0, 0, 0, 200);  // middle at (0, 100)
  struct Case {
    const char* what;
    int32_t x, y;
    bool found;
  };
  const Case cases[] = {
      {"exactly at the radius from end A", 12, 0, false},
      {"just inside", 11, 0, true},
      {"exactly at the radius below end A", 0, -12, false},
      {"near the middle only", 5, 103, true},
      {"middle of the first half", 0, 50, false},
      {"near end B", 0, 211, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t i = -1;
    EXPECT_EQ(store.NearestLine(c.x, c.y, i), c.found);
    if (c.found) {
      EXPECT_EQ(i, 0);
    }
  }
  // The store reads the cloud's current radius.
  radius = 13;
  int32_t i = -1;
  EXPECT_TRUE(store.NearestLine(12, 0, i));
}

TEST_F(LinePicks, OfEquallyNearLinesTheLowerNumberedIsToggled) {
  Line(500, 500, 600, 600);  // far away
  Line(10, 0, 10, 100);      // end A 5 to the right of the click
  Line(0, 0, 0, 100);        // end A 5 to the left
  Line(8, 4, 8, 300);        // end A exactly 5 away as well
  store.ToggleNearest(5, 0);
  EXPECT_EQ(Selected(), (std::vector<bool>{false, true, false, false}));
  // A nearer line wins over a lower number.
  store.ToggleNearest(4, 3);
  EXPECT_EQ(Selected(), (std::vector<bool>{false, true, false, true}));
}

TEST_F(LinePicks, HiddenLinesAreNeitherPickedNorSelectedInARectangle) {
  Line(0, 0, 10, 0);
  store.Lines[0].Visible = false;
  int32_t i = 0;
  EXPECT_FALSE(store.NearestLine(0, 0, i));
  store.ToggleNearest(0, 0);
  store.SelectInRect(100, -100, -100, 100, true, false);
  EXPECT_FALSE(store.Lines[0].Selected);
  // ... but the whole-store operations reach them.
  store.SelectAll();
  EXPECT_TRUE(store.Lines[0].Selected);
  store.InvertSelection();
  EXPECT_FALSE(store.Lines[0].Selected);
  store.Lines[0].Selected = true;
  store.SetColor(2, true);
  EXPECT_EQ(store.Lines[0].Color, (TVec3{0, 1, 0}));
  store.ClearSelection();
  EXPECT_FALSE(store.Lines[0].Selected);
  store.Lines[0].Selected = true;
  store.DeleteSelected();
  EXPECT_EQ(store.Count(), 0);
}

TEST_F(LinePicks, RectangleTakesLinesWithBothEndsInsideEdgesIncluded) {
  Line(10, 10, 20, 20);  // both ends inside
  Line(0, 0, 30, 30);    // both ends exactly on the corners
  Line(15, 15, 31, 15);  // one end outside
  Line(12, 12, 18, 18);  // both ends inside, middle moved out (as a file may hold)
  store.Lines[3].Middle = {500, -500, 0};
  store.SelectInRect(30, 0, 0, 30, true, false);
  EXPECT_EQ(Selected(), (std::vector<bool>{true, true, false, true}));
  store.SelectInRect(30, 0, 0, 30, false, false);
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false, false}));
  store.Lines[2].Selected = true;
  store.SelectInRect(20, 10, 10, 20, false, true);  // inverts the first and the last
  EXPECT_EQ(Selected(), (std::vector<bool>{true, false, true, true}));
}

TEST_F(LinePicks, UnprojectableEndsAreNeverPickedNorInsideAnyRectangle) {
  Line(0, 0, 10, 0);
  view = TViewRecord{};  // never drawn: every w is 0
  int32_t i = 0;
  EXPECT_FALSE(store.NearestLine(0, 0, i));
  store.SelectInRect(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, true, false);
  EXPECT_FALSE(store.Lines[0].Selected);
}

TEST_F(LinePicks, EmptyStoreFindsNothing) {
  int32_t i = 77;
  EXPECT_FALSE(store.NearestLine(0, 0, i));
  EXPECT_EQ(i, 77);
  store.ToggleNearest(0, 0);
  store.SelectInRect(10, 0, 0, 10, true, false);
  store.DeleteSelected();
  store.SetColor(1, true);
  EXPECT_EQ(store.Count(), 0);
}

// ---- whole-store operations

TEST_F(LinePicks, DeletingSelectedLinesKeepsTheOrderOfTheRest) {
  for (int k = 0; k < 4; ++k) Line(k, 0, k, 1);
  store.Lines[1].Selected = store.Lines[3].Selected = true;
  store.DeleteSelected();
  ASSERT_EQ(store.Count(), 2);
  EXPECT_EQ(store.Lines[0].InputA[0], 0);
  EXPECT_EQ(store.Lines[1].InputA[0], 2);
}

TEST_F(LinePicks, SetColorTakesTheLowEightBitsOfTheIndex) {
  Line(0, 0, 1, 1);
  Line(2, 2, 3, 3);
  store.Lines[1].Selected = true;
  struct Case {
    int32_t index;
    bool flag;
    TVec3 want0, want1;
  };
  const TVec3 white{1, 1, 1};
  const Case cases[] = {
      {1, true, white, {1, 0, 0}},
      {4, false, {0, 1, 1}, {1, 0, 0}},
      {256 + 3, true, {0, 1, 1}, {0, 0, 1}},
      {-1, false, white, {0, 0, 1}},
      {7, true, white, white},
  };
  for (const Case& c : cases) {
    store.SetColor(c.index, c.flag);
    EXPECT_EQ(store.Lines[0].Color, c.want0) << c.index;
    EXPECT_EQ(store.Lines[1].Color, c.want1) << c.index;
  }
}

// ---- line input by clicks

class LineInput : public ::testing::Test {
 protected:
  void SetUp() override {
    LineColorIndexHook = [this] { return colourIndex; };
  }
  void TearDown() override { LineColorIndexHook = nullptr; }

  std::vector<std::pair<TVec3, TVec3>> Ends() const {
    std::vector<std::pair<TVec3, TVec3>> e;
    for (const TLineRec& l : store.Lines) e.emplace_back(l.InputA, l.InputB);
    return e;
  }

  int32_t colourIndex = 0;
  TViewRecord view{};
  long double radius = 12;
  TOLines store{&view, &radius};
  const TVec3 P1{1, 0, 0}, P2{2, 0, 0}, P3{3, 0, 0}, P4{4, 0, 0};
};

TEST_F(LineInput, PolylineJoinsEveryClickSingleLinesTakeTwoEach) {
  for (const TVec3& p : {P1, P2, P3, P4}) store.AddPoint(p, true);
  EXPECT_EQ(Ends(), (std::vector<std::pair<TVec3, TVec3>>{{P1, P2}, {P2, P3}, {P3, P4}}));
  EXPECT_EQ(store.Buffer.State, TPLineBuff::FirstHeld);

  store.Clear();
  store.Buffer.Reset();
  for (const TVec3& p : {P1, P2, P3, P4}) store.AddPoint(p, false);
  EXPECT_EQ(Ends(), (std::vector<std::pair<TVec3, TVec3>>{{P1, P2}, {P3, P4}}));
  EXPECT_EQ(store.Buffer.State, TPLineBuff::Empty);
}

TEST_F(LineInput, ColourIsTheOneChosenWhenTheLineIsCompleted) {
  colourIndex = 1;
  store.AddPoint(P1, false);
  colourIndex = 3;
  store.AddPoint(P2, false);
  ASSERT_EQ(store.Count(), 1);
  EXPECT_EQ(store.Lines[0].Color, (TVec3{0, 0, 1}));
  colourIndex = -1;  // no chosen item
  store.AddPoint(P3, false);
  store.AddPoint(P4, false);
  EXPECT_EQ(store.Lines[1].Color, (TVec3{1, 1, 1}));
  // Without a colours window new lines are white.
  LineColorIndexHook = nullptr;
  store.AddPoint(P1, false);
  store.AddPoint(P2, false);
  EXPECT_EQ(store.Lines[2].Color, (TVec3{1, 1, 1}));
}

TEST_F(LineInput, TheSamePointTwiceMakesNoLineAndKeepsTheFirstHeld) {
  for (bool polyline : {false, true}) {
    SCOPED_TRACE(polyline ? "polyline" : "single line");
    store.Clear();
    store.Buffer.Reset();
    store.AddPoint(P1, polyline);
    store.AddPoint(P1, polyline);
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(store.Buffer.State, TPLineBuff::FirstHeld);
    store.AddPoint(P2, polyline);
    EXPECT_EQ(Ends(), (std::vector<std::pair<TVec3, TVec3>>{{P1, P2}}));
  }
}

TEST_F(LineInput, ResetDropsAHalfEnteredLine) {
  store.AddPoint(P1, false);
  store.Buffer.Reset();
  store.AddPoint(P2, false);
  store.AddPoint(P3, false);
  EXPECT_EQ(Ends(), (std::vector<std::pair<TVec3, TVec3>>{{P2, P3}}));
}

TEST(LineBuffer, StatesFollowTheTable) {
  TPLineBuff b;
  EXPECT_EQ(b.State, TPLineBuff::Empty);
  b.Add({1, 2, 3});
  EXPECT_EQ(b.State, TPLineBuff::FirstHeld);
  EXPECT_EQ(b.First, (TVec3{1, 2, 3}));
  b.Add({4, 5, 6});
  EXPECT_EQ(b.State, TPLineBuff::Complete);
  EXPECT_EQ(b.Second, (TVec3{4, 5, 6}));
  b.Add({7, 8, 9});  // a complete buffer starts afresh and drops the point
  EXPECT_EQ(b.State, TPLineBuff::Empty);
  EXPECT_EQ(b.First, (TVec3{1, 2, 3}));
}

// ---- with the cloud

TEST(LinesOfACloud, FollowTheCloudsPickRadiusAndSurviveClearingItsPoints) {
  TPHolder cloud("c");
  cloud.Lines->AddLine({0, 0, 0}, {1, 1, 1}, {1, 1, 1});
  cloud.Clear();
  EXPECT_EQ(cloud.Lines->Count(), 1);
  // The store projects through the cloud's own view record and radius.
  for (int k = 0; k < 16; k += 5) cloud.ViewRecord.ModelView[static_cast<std::size_t>(k)] = 1;
  for (int k = 0; k < 16; k += 5) cloud.ViewRecord.Projection[static_cast<std::size_t>(k)] = 1;
  cloud.ViewRecord.Viewport = {0, 0, 100, 100};  // display (0, 0) at (50, 50)
  int32_t i = 0;
  EXPECT_FALSE(cloud.Lines->NearestLine(50, 50 + 20, i));
  cloud.PickRadius = 21;
  EXPECT_TRUE(cloud.Lines->NearestLine(50, 50 + 20, i));
}

}  // namespace
