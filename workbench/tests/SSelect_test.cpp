// The single-point list: editing and renumbering, the grid text, and the
// crosses and numbers as drawing calls on a recording canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NumText.h"
#include "PointHolder.h"
#include "SSelect.h"
#include "UnitRepositoryGrid.h"

namespace {

std::vector<long double> Xs(const TSingleSelect& list) {
  std::vector<long double> x;
  for (const TVec3& p : list.Points()) x.push_back(p[0]);
  return x;
}

TEST(SingleList, StartsEmptyWithTheDefaultLook) {
  TSingleSelect list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.CrossSize(), 2);
  EXPECT_EQ(list.Color(), 255u);
  EXPECT_EQ(list.FontSize(), 10);
}

TEST(SingleList, DeleteAndExchangeRenumberAndRefuseBadPositions) {
  TSingleSelect list;
  for (int k = 0; k < 3; ++k) list.Add({static_cast<long double>(k), 0, 0});
  struct Case {
    const char* what;
    bool exchange;
    int32_t i, j;
    bool result;
    std::vector<long double> after;
  };
  const Case cases[] = {
      {"exchange 0 and 2", true, 0, 2, true, {2, 1, 0}},
      {"exchange with itself", true, 1, 1, true, {2, 1, 0}},
      {"exchange past the end", true, 0, 3, false, {2, 1, 0}},
      {"exchange before the start", true, -1, 0, false, {2, 1, 0}},
      {"delete past the end", false, 3, 0, false, {2, 1, 0}},
      {"delete before the start", false, -1, 0, false, {2, 1, 0}},
      {"delete point 0", false, 0, 0, true, {1, 0}},
      {"delete the last", false, 1, 0, true, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.exchange ? list.Exchange(c.i, c.j) : list.Delete(c.i), c.result);
    EXPECT_EQ(Xs(list), c.after);
  }
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.Delete(0));
  EXPECT_FALSE(list.Exchange(0, 0));
}

// ---- grid

TEST(SingleGrid, EmptyListShowsOnlyTheHeadingsWithoutFixedRow) {
  TSingleSelect list;
  TGridText grid;
  list.FillGrid(grid);
  EXPECT_EQ(grid.ColCount, 4);
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.FixedRows, 0);
  EXPECT_EQ(grid.FixedCols, 0);
  EXPECT_EQ(grid.Cells[0], (std::vector<std::string>{"\xE8.b.", "X/m", "Y/m", "Z/m"}));
}

TEST(SingleGrid, RowsNumberThePointsAndShowFourDecimals) {
  TSingleSelect list;
  // A point picked from input (1, 2, 3) is stored as displayed: y mirrored.
  list.Add({1, -2, 3});
  list.Add({1234567.123456L, 0.00005L, -0.00004L});
  list.Add({-0.5L, 99999.99999L, 12.3456789L});
  TGridText grid;
  list.FillGrid(grid);
  ASSERT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.FixedRows, 1);
  EXPECT_EQ(grid.FixedCols, 1);
  EXPECT_EQ(grid.ColWidths, (std::vector<int32_t>{100, 100, 100, 100}));
  EXPECT_EQ(grid.DefaultRowHeight, 16);
  EXPECT_EQ(grid.Cells[0][0], "\xE8.b.");
  EXPECT_EQ(grid.Cells[1], (std::vector<std::string>{"0", "1,0000", "-2,0000", "3,0000"}));
  // Ten significant digits: the fourth decimal of a seven-digit value is 0.
  EXPECT_EQ(grid.Cells[2][1], "1234567,1230");
  EXPECT_EQ(grid.Cells[2][0], "1");
  EXPECT_EQ(grid.Cells[3], (std::vector<std::string>{"2", "-0,5000", "100000,0000", "12,3457"}));
  {
    DotSeparatorScope dot;  // the separator of the moment
    list.FillGrid(grid);
    EXPECT_EQ(grid.Cells[1][1], "1.0000");
  }
}

// ---- drawing

// Records every call as text.
class RecordingCanvas : public TCanvas2D {
 public:
  explicit RecordingCanvas(int32_t height) : height_(height) {}
  int32_t ClientHeight() const override { return height_; }
  void SetFontColor(uint32_t c) override { calls.push_back("font colour " + std::to_string(c)); }
  void SetPenColor(uint32_t c) override { calls.push_back("pen colour " + std::to_string(c)); }
  void SetBrushColor(uint32_t c) override { calls.push_back("brush " + std::to_string(c)); }
  void SetFontSize(int32_t s) override { calls.push_back("font size " + std::to_string(s)); }
  void MoveTo(int32_t x, int32_t y) override { calls.push_back(At("move", x, y)); }
  void LineTo(int32_t x, int32_t y) override { calls.push_back(At("line", x, y)); }
  void TextOut(int32_t x, int32_t y, const std::string& t) override {
    calls.push_back(At("text", x, y) + " " + t);
  }
  std::vector<std::string> calls;

 private:
  static std::string At(const char* what, int32_t x, int32_t y) {
    return std::string(what) + " " + std::to_string(x) + "," + std::to_string(y);
  }
  int32_t height_;
};

// Window position = display (x, y) + (0, 0): identity matrices with a
// viewport of -1..1 scaled so that one unit is one pixel (see below).
TViewRecord PixelView() {
  TViewRecord v{};
  for (int k = 0; k < 16; k += 5) v.ModelView[static_cast<std::size_t>(k)] = 1;
  for (int k = 0; k < 15; k += 5) v.Projection[static_cast<std::size_t>(k)] = 1.0 / 1024;
  v.Projection[15] = 1;
  v.Viewport = {-1024, -1024, 2048, 2048};
  return v;
}

TEST(SingleDraw, CrossesAndNumbersAtTheRoundedCanvasPositions) {
  TViewRecord view = PixelView();
  TSingleSelect list(&view);
  list.SetColor(0x00FF00);
  list.SetFontSize(12);
  list.Add({10, 20, 0});      // canvas (10, 100 - 20)
  list.Add({2.5L, 3.5L, 0});  // ties go to the even neighbour: (2, 100 - 4)
  RecordingCanvas canvas(100);
  list.Draw(canvas);
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{
                              "font colour 65280", "pen colour 65280", "brush 0", "font size 12",
                              // point 0: vertical, horizontal, number
                              "move 10,78", "line 10,83", "move 8,80", "line 13,80",
                              "text 12,81 0",
                              // point 1
                              "move 2,94", "line 2,99", "move 0,96", "line 5,96", "text 4,97 1"}));
}

TEST(SingleDraw, CrossSizeZeroIsOnePixelAndTheNumber) {
  TViewRecord view = PixelView();
  TSingleSelect list(&view);
  list.SetCrossSize(0);
  list.Add({5, 5, 0});
  RecordingCanvas canvas(50);
  list.Draw(canvas);
  const std::vector<std::string> tail(canvas.calls.end() - 5, canvas.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"move 5,45", "line 5,46", "move 5,45", "line 6,45",
                                            "text 7,46 0"}));
}

TEST(SingleDraw, PointsBehindTheCameraAreDrawnButNotOnesInTheEyePlane) {
  // Perspective: w is -z in the eye frame, so z > 0 lies behind the eye and
  // z = 0 has no window position at all.
  TViewRecord view = PixelView();
  view.Projection[15] = 0;
  view.Projection[11] = -1;
  TSingleSelect list(&view);
  list.Add({1, 1, 0});  // in the eye plane: left out
  list.Add({1, 1, 1});  // behind the eye: drawn wherever it projects
  RecordingCanvas canvas(100);
  list.Draw(canvas);
  ASSERT_EQ(canvas.calls.size(), 4u + 5u);
  EXPECT_EQ(canvas.calls.back().substr(canvas.calls.back().size() - 2), " 1");
}

TEST(SingleDraw, EmptyListOrNoViewDrawsNothing) {
  TViewRecord view = PixelView();
  TSingleSelect empty(&view);
  RecordingCanvas canvas(100);
  empty.Draw(canvas);
  TSingleSelect unbound;
  unbound.Add({1, 1, 1});
  unbound.Draw(canvas);
  EXPECT_TRUE(canvas.calls.empty());
  // With a view given, the same list draws.
  unbound.DrawWithView(canvas, view);
  EXPECT_FALSE(canvas.calls.empty());
}

TEST(SingleDraw, NeverDrawnCloudDrawsNothing) {
  TPHolder cloud("c");  // view record all zero
  cloud.Singles->Add({1, 2, 3});
  RecordingCanvas canvas(100);
  cloud.Singles->Draw(canvas);
  EXPECT_EQ(canvas.calls.size(), 4u);  // the look is set, nothing is drawn
}

}  // namespace
