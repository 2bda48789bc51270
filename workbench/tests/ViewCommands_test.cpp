// The view's clicks, picks and rectangles, the colour buttons and the work
// mode buttons: what they do to the active cloud in each work mode.
#include "ViewCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LangPack.h"
#include "LanguageGuard.h"
#include "ModelTestSupport.h"
#include "SSelect.h"
#include "UnitRepository.h"
#include "UnitWorkMode.h"

namespace {

// RectFlagsOfMode maps a selection panel item to four flags in the order clear, select, value,
// invert. Both -1 and 4, an item past the four, give all false.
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

// Point 0 inside the rectangle, 1 inside and selected, 2 outside and
// selected.
class ViewCommand : public ::testing::Test {
 protected:
  // FillCloud and FlatView let the cases reason in display coordinates: points at (30, 30) twice
  // and at (60, 30), with the second and third selected.
  void SetUp() override {
    TPointRec inside = DisplayPoint(30, 30, 0);
    TPointRec chosen = inside;
    chosen.Selected = true;
    TPointRec outside = DisplayPoint(60, 30, 0);
    outside.Selected = true;
    FillCloud(*repo.ActiveSlot, {inside, chosen, outside});
    repo.ActiveSlot->ViewRecord = FlatView();
  }
  // Reads the flags in point order, for comparison with a case's expected vector.
  std::vector<bool> Selected() const {
    std::vector<bool> flags;
    for (const TPointRec& p : repo.ActiveSlot->Points) flags.push_back(p.Selected);
    return flags;
  }
  TRepository repo;
};

TEST_F(ViewCommand, RectangleActsOnPointsOnlyInThePointMode) {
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
    // SetUp runs again for each case, so every case starts from the same three points and
    // selections. For example, invert flips the two inside points (false, true to true, false) and
    // leaves the outside one selected.
    SetUp();
    SelectRectangle(repo, c.workMode, c.mode, 40, 10, 20, 50);
    EXPECT_EQ(Selected(), c.want) << c.what;
  }
}

TEST_F(ViewCommand, ColourButtonColoursPointsOnlyInThePointMode) {
  TVec3 red{}, white{};
  ColorOfIndex(1, red);
  ColorOfIndex(0, white);
  // In the single-point mode the button changes nothing, so all points keep the white they started
  // with.
  ColorBySelection(repo, wmSinglePoint, true, 1);
  for (const TPointRec& p : repo.ActiveSlot->Points) EXPECT_EQ(p.Color, white);
  // The bool chooses which points are coloured: false recolours only point 0, the one unselected
  // point, and true then recolours the selected point 2.
  ColorBySelection(repo, wmPoints, false, 1);
  EXPECT_EQ(repo.ActiveSlot->Points[0].Color, red);
  EXPECT_EQ(repo.ActiveSlot->Points[1].Color, white);
  EXPECT_EQ(repo.ActiveSlot->Points[2].Color, white);
  ColorBySelection(repo, wmPoints, true, 1);
  EXPECT_EQ(repo.ActiveSlot->Points[2].Color, red);
}

// Point 0 at (10, 10), point 1 at (100, 100), nothing selected; (500, 500)
// is far from both.
class ViewClick : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two display points under a flat view; clicks at (500, 500) miss both.
    FillCloud(*repo.ActiveSlot, {DisplayPoint(10, 10, 0), DisplayPoint(100, 100, 0)});
    repo.ActiveSlot->ViewRecord = FlatView();
  }
  TRepository repo;
};

TEST_F(ViewClick, ClickActsByTheWorkMode) {
  const struct {
    const char* what;
    uint8_t workMode;
    int32_t x, y;
    TClickResult result;  // repaint, single points
    bool selected0;
    int32_t singles;
    int16_t buffer;
  } cases[] = {
      {"point mode toggles the nearest", wmPoints, 11, 9, {true, false}, true, 0,
       TPLineBuff::Empty},
      {"point mode beside every point", wmPoints, 500, 500, {true, false}, false, 0,
       TPLineBuff::Empty},
      {"single-point mode adds the nearest", wmSinglePoint, 10, 10, {true, true}, false, 1,
       TPLineBuff::Empty},
      {"single-point mode beside every point", wmSinglePoint, 500, 500, {false, false}, false, 0,
       TPLineBuff::Empty},
      {"line mode", wmLines, 500, 500, {true, false}, false, 0, TPLineBuff::Empty},
      {"two-click mode holds the first end", wmLineTwoClicks, 10, 10, {false, false}, false, 0,
       TPLineBuff::FirstHeld},
      {"polyline mode beside every point", wmPolyline, 500, 500, {false, false}, false, 0,
       TPLineBuff::Empty},
  };
  for (const auto& c : cases) {
    // Each case builds its own repository, so a click's effect on selection, single points or the
    // line buffer cannot carry into the next case.
    TRepository fresh;
    FillCloud(*fresh.ActiveSlot, {DisplayPoint(10, 10, 0), DisplayPoint(100, 100, 0)});
    fresh.ActiveSlot->ViewRecord = FlatView();
    // The pair is repaint and single-point change. A click on point 0 in the two-click mode asks
    // for no repaint, yet it moves the line buffer to FirstHeld.
    EXPECT_EQ(ClickInView(fresh, c.workMode, c.x, c.y), c.result) << c.what;
    EXPECT_EQ(fresh.ActiveSlot->Points[0].Selected, c.selected0) << c.what;
    EXPECT_EQ(fresh.ActiveSingles->Count(), c.singles) << c.what;
    EXPECT_EQ(fresh.ActiveSlot->Lines->Buffer.State, c.buffer) << c.what;
  }
}

TEST_F(ViewClick, MiddleButtonTargetsTheNearestPointAndSaysWhich) {
  const TLanguageGuard language;
  lpack = nullptr;  // the English texts; the guard puts the table back
  std::string message;
  // TargetInView picks the point nearest the click, sets the camera target to its coordinates and
  // writes a message. A miss returns false and keeps the earlier target.
  EXPECT_TRUE(TargetInView(repo, 99, 101, message));
  EXPECT_EQ(message, "Point 1 Selected as target.");
  EXPECT_EQ(repo.ActiveSlot->Camera.Target, (TVec3{100, 100, 0}));
  EXPECT_FALSE(TargetInView(repo, 500, 500, message));
  EXPECT_EQ(message, "Target point did not selected.");
  EXPECT_EQ(repo.ActiveSlot->Camera.Target, (TVec3{100, 100, 0}));
}

TEST_F(ViewClick, OnlyTheLineEntryModesStartAFreshLine) {
  for (uint8_t mode : {wmPoints, wmSinglePoint, wmLines, wmLineTwoClicks, wmPolyline}) {
    TWorkMode workMode;
    // Each mode is entered from a buffer already at FirstHeld. Only wmLineTwoClicks and wmPolyline
    // must reset it to Empty; the other modes must leave FirstHeld.
    repo.ActiveSlot->Lines->Buffer.State = TPLineBuff::FirstHeld;
    // EnterWorkMode must also store the mode in workMode.Mode.
    EnterWorkMode(workMode, repo, mode);
    EXPECT_EQ(workMode.Mode, mode);
    const bool fresh = mode == wmLineTwoClicks || mode == wmPolyline;
    const int16_t want = fresh ? TPLineBuff::Empty : TPLineBuff::FirstHeld;
    EXPECT_EQ(repo.ActiveSlot->Lines->Buffer.State, want) << int{mode};
  }
}

}  // namespace
