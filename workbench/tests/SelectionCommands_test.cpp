// The rectangle modes and colour buttons as the view and colours windows
// use them: what they do to the active cloud in each work mode.
#include "SelectionCommands.h"

#include <gtest/gtest.h>

#include <vector>

#include "ModelTestSupport.h"
#include "UnitRepository.h"
#include "UnitWorkMode.h"

namespace {

TEST(RectFlagsOfMode, EachPanelItemHasItsFlags) {
  const struct {
    const char* what;
    int mode;
    TRectFlags flags;  // clear, select, value, invert
  } cases[] = {
      {"no item chosen", -1, {false, false, false, false}},
      {"new clears and selects", smNew, {true, true, true, false}},
      {"add selects", smAdd, {false, true, true, false}},
      {"delete unselects", smDelete, {false, true, false, false}},
      {"invert inverts", smInvert, {false, true, false, true}},
      {"an unknown item does nothing", 4, {false, false, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(RectFlagsOfMode(c.mode), c.flags) << c.what;
}

// Window coordinates equal display x and y.
TViewRecord FlatView() {
  // The value-initialised record starts all zero, so only the identity diagonals and the viewport
  // need setting. Display x 30 stays 30 through both identity matrices, and the viewport maps it
  // to -1 + (30 + 1) * 2 / 2 = 30 in the window.
  TViewRecord v{};
  v.Viewport = {-1, -1, 2, 2};
  for (int k = 0; k < 4; ++k) {
    // 5 * k for k = 0..3 gives indices 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix.
    v.ModelView[static_cast<std::size_t>(5 * k)] = 1;
    v.Projection[static_cast<std::size_t>(5 * k)] = 1;
  }
  return v;
}

// Point 0 inside the rectangle, 1 inside and selected, 2 outside and
// selected.
class SelectionCommand : public ::testing::Test {
 protected:
  // x 30 lies within the rectangle the tests pass to SelectRectangle and x 60 beyond it. The
  // points differ only in position and selection, so each result shows which flag acted on which
  // point.
  void SetUp() override {
    TPointRec inside = DisplayPoint(30, 30, 0);
    TPointRec chosen = inside;
    chosen.Selected = true;
    TPointRec outside = DisplayPoint(60, 30, 0);
    outside.Selected = true;
    FillCloud(*repo.ActiveSlot, {inside, chosen, outside});
    repo.ActiveSlot->ViewRecord = FlatView();
  }
  std::vector<bool> Selected() const {
    std::vector<bool> flags;
    for (const TPointRec& p : repo.ActiveSlot->Points) flags.push_back(p.Selected);
    return flags;
  }
  TRepository repo;
};

TEST_F(SelectionCommand, RectangleActsOnPointsOnlyInThePointMode) {
  const struct {
    const char* what;
    uint8_t workMode;
    int mode;
    std::vector<bool> want;
  } cases[] = {
      {"new", wmPoints, smNew, {true, true, false}},
      {"add", wmPoints, smAdd, {true, true, true}},
      {"delete", wmPoints, smDelete, {false, false, true}},
      {"invert", wmPoints, smInvert, {true, false, true}},
      {"no item chosen", wmPoints, -1, {false, true, true}},
      {"new in the single-point mode only clears", wmSinglePoint, smNew, {false, false, false}},
      {"add in the single-point mode", wmSinglePoint, smAdd, {false, true, true}},
      {"add in the line mode leaves the points", wmLines, smAdd, {false, true, true}},
  };
  for (const auto& c : cases) {
    // The points are refilled before each case, so every case starts from the same three points
    // and the same selection instead of the previous case's result.
    SetUp();
    // With smInvert, for example, the two points inside flip (false to true, true to false), and
    // point 2, outside, keeps true.
    SelectRectangle(repo, c.workMode, c.mode, 40, 10, 20, 50);
    EXPECT_EQ(Selected(), c.want) << c.what;
  }
}

TEST_F(SelectionCommand, ColourButtonColoursPointsOnlyInThePointMode) {
  // Index 1 is red and index 0 is white; every point starts white.
  TVec3 red{}, white{};
  ColorOfIndex(1, red);
  ColorOfIndex(0, white);
  ColorBySelection(repo, wmSinglePoint, true, 1);
  for (const TPointRec& p : repo.ActiveSlot->Points) EXPECT_EQ(p.Color, white);
  // With the flag false only the unselected point 0 takes the colour. With true the selected
  // points take it, which is why point 2 turns red in the next step.
  ColorBySelection(repo, wmPoints, false, 1);
  EXPECT_EQ(repo.ActiveSlot->Points[0].Color, red);
  EXPECT_EQ(repo.ActiveSlot->Points[1].Color, white);
  EXPECT_EQ(repo.ActiveSlot->Points[2].Color, white);
  ColorBySelection(repo, wmPoints, true, 1);
  EXPECT_EQ(repo.ActiveSlot->Points[2].Color, red);
}

}  // namespace
