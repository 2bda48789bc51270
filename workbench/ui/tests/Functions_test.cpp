/*
 * Tests the Functions window: its button captions, the five two-point measurements, and the point,
 * cloud and selection reports it writes into the message log. Each test loads a text cloud through
 * the repository and marks points selected in its point array. It then clicks buttons by object
 * name and reads the log rows back, newest row first, along with the main window's status line.
 * Texts the program takes from the language table are compared through LangText numbers rather
 * than literal English.
 */
#include <QToolButton>

#include <string>
#include <vector>

#include "LangPack.h"
#include "OrvanaGuiFixture.h"
#include "UnitRepository.h"
#include "msg.h"
#include "unitFunctions.h"

namespace {

class Functions : public OrvanaGui {
 protected:
  // Loads the points (one "x y z" line each) into the active cloud and
  // selects those whose numbers are given.
  void Load(const std::string& points, std::vector<int> selected) {
    // Load stops the test if the file is not loaded, so callers that expect a failed load must
    // call LoadTxt themselves.
    ASSERT_TRUE(repository->LoadTxt(WriteFile("points.txt", points)));
    // Selection is set straight on the array, not by clicks, so the order given here has no effect
    // on which point counts as first.
    for (int i : selected) repository->ActiveSlot->Points[static_cast<std::size_t>(i)].Selected = true;
  }
  static void Press(const char* name) {
    auto* b = fFunctions->findChild<QToolButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
  }
  static std::string Text(int n) { return LangText(static_cast<std::size_t>(n)); }
  // Row 0 is the newest message, so the rows come back in the reverse order of the presses that
  // wrote them.
  static std::vector<std::string> Log(int rows) {
    std::vector<std::string> r;
    for (int i = 0; i < rows; ++i) r.push_back(msglog->Cell(i));
    return r;
  }
};

// These are the Slope, Horizontal, Vertical, Zenith and Direction buttons, in that press order;
// the log therefore lists their results from Direction down to Slope.
const char* const MeasureButtons[] = {"SpeedButton1", "SpeedButton2", "SpeedButton4",
                                      "SpeedButton5", "SpeedButton6"};

TEST_F(Functions, CaptionsFromTheLanguageTable) {
  EXPECT_EQ(fFunctions->windowTitle(), QStringLiteral("Functions"));
  const std::pair<const char*, const char*> captions[] = {
      {"SpeedButton21", "Point info"}, {"SpeedButton3", "PointCloud info"},
      {"SpeedButton7", "Selected p."}, {"SpeedButton1", "Slope"},
      {"SpeedButton2", "Horizontal"},  {"SpeedButton4", "Vertical"},
      {"SpeedButton5", "Zenith"},      {"SpeedButton6", "Direction"}};
  for (const auto& [name, caption] : captions)
    EXPECT_EQ(fFunctions->findChild<QToolButton*>(QString::fromLatin1(name))->text().toStdString(),
              caption);
}

TEST_F(Functions, TwoSelectedPointsAreMeasuredInArrayOrder) {
  // Point 2 is selected before point 0 would be in a click order; the array
  // order still makes point 0 the first.
  Load("0 0 0\r\n9 9 9\r\n3 4 12\r\n", {2, 0});
  for (const char* b : MeasureButtons) Press(b);
  // Point 0 (0,0,0) to point 2 (3,4,12): dx 3, dy 4 gives horizontal 5, dz 12 gives vertical 12,
  // and slope sqrt(25+144) is 13. Direction is the angle whose tangent is 4/3, in gons of 400 per
  // circle. Zenith is the angle whose tangent is 5/12. Values use a decimal comma.
  EXPECT_EQ(Log(5), (std::vector<std::string>{"Direction = 59,0334g", "Zenith angle = 25,1332g",
                                              "Vertical distance = 12,0000m",
                                              "Horizontal distance = 5,0000m",
                                              "Slope distance = 13,0000m"}));
  EXPECT_EQ(Orvana_main->StatusText(), QStringLiteral("Direction = 59,0334g"));
  // Nothing else changes: the selection stays, the messages window stays hidden.
  EXPECT_TRUE(repository->ActiveSlot->Points[0].Selected);
  EXPECT_FALSE(repository->ActiveSlot->Points[1].Selected);
  EXPECT_TRUE(repository->ActiveSlot->Points[2].Selected);
  EXPECT_FALSE(fMsg->isVisible());
}

TEST_F(Functions, MeasurementsNeedExactlyTwoPoints) {
  const struct {
    const char* points;
    std::vector<int> selected;
  } cases[] = {
      {"", {}},                                        // empty cloud
      {"1 2 3\r\n4 5 6\r\n", {}},                      // none selected
      {"1 2 3\r\n4 5 6\r\n", {1}},                     // one
      {"1 2 3\r\n4 5 6\r\n7 8 9\r\n", {0, 1, 2}},      // three
  };
  for (const auto& c : cases) {
    // The empty cloud goes through LoadTxt directly, because Load would stop the test when the
    // empty file is not loaded.
    if (*c.points != '\0') {
      Load(c.points, c.selected);
    } else {
      repository->LoadTxt(WriteFile("empty.txt", ""));
    }
    for (const char* b : MeasureButtons) {
      // A marker row goes in before each press, so row 0 can only equal text 47 if that press
      // wrote it itself.
      msglog->Add("-");
      Press(b);
      EXPECT_EQ(msglog->Cell(0), Text(47)) << b << " with " << c.selected.size() << " selected";
    }
  }
}

TEST_F(Functions, SameHorizontalPlaceHasNoDirection) {
  Load("1 2 3\r\n1 2 7\r\n", {0, 1});
  for (const char* b : MeasureButtons) Press(b);
  // With horizontal distance 0 there is no direction, and the Direction press logs text 47 instead
  // of a value; the other four results still appear.
  EXPECT_EQ(Log(5), (std::vector<std::string>{Text(47), "Zenith angle = 0,0000g",
                                              "Vertical distance = 4,0000m",
                                              "Horizontal distance = 0,0000m",
                                              "Slope distance = 4,0000m"}));
}

TEST_F(Functions, PointInfoBlocks) {
  // Empty cloud: a one-line block.
  Press("SpeedButton21");
  // Even with no points, the block has a heading row and the closing ";" row.
  EXPECT_EQ(Log(2), (std::vector<std::string>{"--- " + Text(52) + " ---", ";"}));
  EXPECT_EQ(Orvana_main->StatusText().toStdString(), Text(40));

  Load("1 2 3\r\n4.5 5 6\r\n7 8 9\r\n", {});
  Press("SpeedButton21");
  // A cloud with nothing selected gets the same heading as the empty cloud.
  EXPECT_EQ(msglog->Cell(0), "--- " + Text(52) + " ---");
  repository->ActiveSlot->Points[1].Selected = true;
  Press("SpeedButton21");
  // The heading names the point's array index (1); the coordinates keep only the digits they need
  // (4,5 and not 4,5000).
  EXPECT_EQ(Log(6), (std::vector<std::string>{"--- " + Text(53) + " 1 ---", "X = 4,5", "Y = 5", "Z = 6",
                                              Text(54) + " = 0", ";"}));
  repository->ActiveSlot->Points[2].Selected = true;
  Press("SpeedButton21");
  // With two points selected, a different heading is written and no per-point block follows.
  EXPECT_EQ(msglog->Cell(0), "--- " + Text(51) + " ---");
  EXPECT_FALSE(fMsg->isVisible());
}

TEST_F(Functions, CloudInfoBlock) {
  Load("1 2 3\r\n-4 5 6\r\n", {1});
  Press("SpeedButton3");
  const std::vector<std::string> log = Log(8);
  EXPECT_EQ(log[0], "--- " + Text(55) + " ---");
  EXPECT_EQ(log[1], "PointHolder: " + repository->CloudName(0));  // named after its file
  EXPECT_EQ(log[2], Text(56) + " 2");
  EXPECT_EQ(log[4], Text(58) + " 1");
  // Across (1,2,3) and (-4,5,6), the largest value on each axis is 1, 5, 6 and the smallest is -4,
  // 2, 3; row 3 is not checked.
  EXPECT_EQ(log[5], Text(59) + " 1,0000 5,0000 6,0000");
  EXPECT_EQ(log[6], Text(60) + " -4,0000 2,0000 3,0000");
  EXPECT_EQ(log[7], ";");
  EXPECT_EQ(Orvana_main->StatusText().toStdString(), Text(40));
}

TEST_F(Functions, SelectedCountNewestOnTop) {
  Load("1 2 3\r\n4 5 6\r\n", {0});
  Press("SpeedButton7");
  repository->ActiveSlot->Points[1].Selected = true;
  Press("SpeedButton7");
  // The later count (2) sits above the earlier one (1), and the status line shows only the latest.
  EXPECT_EQ(Log(2), (std::vector<std::string>{Text(44) + " = 2", Text(44) + " = 1"}));
  EXPECT_EQ(Orvana_main->StatusText().toStdString(), Text(44) + " = 2");
}

}  // namespace
