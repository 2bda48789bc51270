// Colouring, synthetic intensities, information texts and measurements.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "LangPack.h"
#include "LanguageGuard.h"
#include "LongDoubleNear.h"
#include "ModelTestSupport.h"
#include "NumText.h"
#include "Platform.h"
#include "PointHolder.h"

namespace {

constexpr long double pi = std::numbers::pi_v<long double>;

// Builds the point through InputPoint, then overwrites intensity and the two flags. With no extra
// arguments the point is unselected, visible and has intensity 0.
TPointRec Pt(long double x, long double y, long double z, bool selected = false,
             double intensity = 0, bool visible = true) {
  TPointRec p = InputPoint(x, y, z, 0.5L);
  p.Intensity = intensity;
  p.Selected = selected;
  p.Visible = visible;
  return p;
}

// The cloud's messages in the built-in English table.
struct Measure : ::testing::Test {
  // Members are built in declaration order, so pack already exists when the guard is given it. The
  // guard makes the built-in table and '.' the separator for each test; the cloud's name "scan 7"
  // reappears in the second info line.
  TLangPack pack;
  const TLanguageGuard language{pack, '.'};
  TPHolder cloud{"scan 7"};
};

// The text function is run twice: once with (0, 0, 0) ahead of (3, 4, 12) in the array, giving
// forward, and once with the order swapped, giving backward.
struct TextCase {
  const char* what;
  std::string (*text)(const TPHolder&);
  std::string forward, backward;
};

// (0, 0, 0) and (3, 4, 12) in both array orders; the angles from an
// independent evaluation: 200 acos(12/13) / pi = 25.1332...,
// 200 atan2(4, 3) / pi = 59.0334...
TEST_F(Measure, TextsForTwoPointsInBothOrders) {
  // The three distances are the same in either order. The angles shift by half a turn: 200 -
  // 25.1332 = 174.8668g and 59.0334 + 200 = 259.0334g.
  const TextCase cases[] = {
      {"slope", [](const TPHolder& c) { return c.DistanceText(0); }, "Slope distance = 13.0000m",
       "Slope distance = 13.0000m"},
      {"horizontal", [](const TPHolder& c) { return c.DistanceText(1); },
       "Horizontal distance = 5.0000m", "Horizontal distance = 5.0000m"},
      {"vertical", [](const TPHolder& c) { return c.DistanceText(2); },
       "Vertical distance = 12.0000m", "Vertical distance = 12.0000m"},
      {"zenith", [](const TPHolder& c) { return c.AngleText(0); }, "Zenith angle = 25.1332g",
       "Zenith angle = 174.8668g"},
      {"bearing", [](const TPHolder& c) { return c.AngleText(1); }, "Direction = 59.0334g",
       "Direction = 259.0334g"},
  };
  for (const TextCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    // The unselected (7, 7, 7) sits between the two selected points and plays no part. Only the
    // selected pair is measured.
    cloud.Points = {Pt(0, 0, 0, true), Pt(7, 7, 7), Pt(3, 4, 12, true)};
    EXPECT_EQ(tc.text(cloud), tc.forward);
    cloud.Points = {Pt(3, 4, 12, true), Pt(0, 0, 0, true)};
    EXPECT_EQ(tc.text(cloud), tc.backward);
  }
}

// Angle returns radians and Distance metres; the g in the texts comes from the text methods. 9 +
// 16 + 144 = 169, so the slope distance is exactly 13.
TEST_F(Measure, AngleValuesMatchTheClosedForms) {
  cloud.Points = {Pt(0, 0, 0, true), Pt(3, 4, 12, true)};
  long double a = 0;
  ASSERT_TRUE(cloud.Angle(a, 0));
  EXPECT_NEAR_L(a, std::acos(12.0L / 13), 1e-18L);
  ASSERT_TRUE(cloud.Angle(a, 1));
  EXPECT_NEAR_L(a, std::atan2(4.0L, 3.0L), 1e-18L);
  long double d = 0;
  ASSERT_TRUE(cloud.Distance(d, 0));
  EXPECT_EQ(d, 13);
}

TEST_F(Measure, WrongNumberOfSelectedPoints) {
  for (int selected : {0, 1, 3}) {
    SCOPED_TRACE(selected);
    // The flag tests make the loop value 3 select all four points, since indices 1 and 3 need
    // selected >= 2 and index 2 needs selected >= 3. The counts tried are therefore 0, 1 and 4,
    // and each of them fails every measurement.
    cloud.Points = {Pt(0, 0, 0, selected >= 1), Pt(1, 2, 3, selected >= 2),
                    Pt(4, 5, 6, selected >= 3), Pt(7, 8, 9, selected >= 2)};
    for (int kind = 0; kind < 3; ++kind)
      EXPECT_EQ(cloud.DistanceText(kind), "Wrong number of points.");
    for (int kind = 0; kind < 2; ++kind)
      EXPECT_EQ(cloud.AngleText(kind), "Wrong number of points.");
    int32_t first = -1, second = -1;
    EXPECT_FALSE(cloud.FindTwoSelected(first, second));
  }
}

// Both points lie on the same vertical, so the horizontal part is zero. The zenith from the higher
// point straight down is half a turn, 200g. The direction has no horizontal component, so it comes
// back as the wrong-number message.
TEST_F(Measure, PointsOnOneVertical) {
  cloud.Points = {Pt(2, 3, 10, true), Pt(2, 3, 4, true)};
  EXPECT_EQ(cloud.DistanceText(0), "Slope distance = 6.0000m");
  EXPECT_EQ(cloud.DistanceText(1), "Horizontal distance = 0.0000m");
  EXPECT_EQ(cloud.DistanceText(2), "Vertical distance = 6.0000m");
  EXPECT_EQ(cloud.AngleText(0), "Zenith angle = 200.0000g");
  EXPECT_EQ(cloud.AngleText(1), "Wrong number of points.");
  // With two identical points the zenith angle has no direction either and gives the same message.
  cloud.Points[1] = Pt(2, 3, 10, true);
  EXPECT_EQ(cloud.AngleText(0), "Wrong number of points.");
}

TEST_F(Measure, TextsFollowTheDecimalSeparator) {
  // This guard sits inside the fixture's '.' guard and changes only the separator for this test.
  const TLanguageGuard comma(',');
  cloud.Points = {Pt(0, 0, 0, true), Pt(3, 4, 12, true)};
  EXPECT_EQ(cloud.DistanceText(0), "Slope distance = 13,0000m");
}

// Every word comes from the language table at the moment the text is made,
// so a switched table shows at once.
TEST_F(Measure, TextsTakeTheirWordsFromTheLanguageTable) {
  // Entries 44 to 60 are replaced by their own numbers in angle brackets, so each expectation
  // shows which table entry a text uses.
  for (std::size_t n = 44; n <= 60; ++n) pack.lang[n] = "<" + std::to_string(n) + ">";
  cloud.Points = {Pt(0, 0, 0, true), Pt(3, 4, 12, true)};
  EXPECT_EQ(cloud.SelectedCountText(), "<44> = 2");
  EXPECT_EQ(cloud.AngleText(0).substr(0, 7), "<45> = ");
  EXPECT_EQ(cloud.AngleText(1).substr(0, 7), "<46> = ");
  EXPECT_EQ(cloud.DistanceText(0), "<48> = 13.0000m");
  EXPECT_EQ(cloud.DistanceText(1), "<49> = 5.0000m");
  EXPECT_EQ(cloud.DistanceText(2), "<50> = 12.0000m");
  TMultitext lines;
  cloud.PointInfoLines(lines);
  EXPECT_EQ(lines, TMultitext{"<51>"});
  cloud.InfoLines(lines);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "<55>");
  EXPECT_EQ(lines[2], "<56> 2");
  EXPECT_EQ(lines[3], "<57> 2");
  EXPECT_EQ(lines[4], "<58> 2");
  EXPECT_EQ(lines[5].substr(0, 5), "<59> ");
  EXPECT_EQ(lines[6].substr(0, 5), "<60> ");
  // With one point left selected, the point info shows index 0 in its first line and intensity 0
  // in its fifth. A distance then gives the wrong-number entry 47 alone, with no "=".
  cloud.Points[1].Selected = false;
  cloud.PointInfoLines(lines);
  EXPECT_EQ(lines[0], "<53> 0");
  EXPECT_EQ(lines[4], "<54> = 0");
  EXPECT_EQ(cloud.DistanceText(0), "<47>");
  cloud.Points[0].Selected = false;
  cloud.PointInfoLines(lines);
  EXPECT_EQ(lines, TMultitext{"<52>"});
}

TEST_F(Measure, InfoLines) {
  cloud.Points = {Pt(1.5L, -2, 3, true), Pt(-4, 5.25L, 0, false, 0, false), Pt(2, 0, -6)};
  TMultitext lines;
  cloud.InfoLines(lines);
  // The counts and bounds take in every point, the hidden one included. Here the hidden point
  // supplies the largest y, 5.25, and the smallest x, -4, and coordinates print with four
  // decimals.
  EXPECT_EQ(lines, (TMultitext{"Informations about pointcloud", "PointHolder: scan 7",
                               "Active points total  : 3", "Visible point total  : 2",
                               "Selected point total : 1",
                               "Maximal coordinates  : 2.0000 5.2500 3.0000",
                               "Minimal coordinates  : -4.0000 -2.0000 -6.0000"}));
  cloud.Points.clear();
  // For an empty cloud both bound lines print zeros, even though Statistics leaves its bounds
  // untouched then.
  cloud.InfoLines(lines);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2], "Active points total  : 0");
  EXPECT_EQ(lines[5], "Maximal coordinates  : 0.0000 0.0000 0.0000");
  EXPECT_EQ(lines[6], "Minimal coordinates  : 0.0000 0.0000 0.0000");
}

TEST_F(Measure, PointInfo) {
  TMultitext lines;
  cloud.PointInfoLines(lines);
  EXPECT_EQ(lines, TMultitext{"No points selected ..."});

  std::vector<TPointRec> points(9, Pt(0, 0, 0));
  // Index 7 of nine points is reported as "Point No. 7", so the numbering starts at 0. The values
  // print in a short form (12.5, -1E-5, 1E16), not with the four fixed decimals of the measurement
  // texts.
  points[7] = Pt(12.5L, -0.00001L, 1e16L, true, 42.25);
  cloud.Points = points;
  cloud.PointInfoLines(lines);
  EXPECT_EQ(lines, (TMultitext{"Point No. 7", "X = 12.5", "Y = -1E-5", "Z = 1E16",
                               "Intensity = 42.25"}));
  cloud.Points[7].Selected = false;
  cloud.PointInfoLines(lines);
  EXPECT_EQ(lines, TMultitext{"No points selected ..."});
  cloud.Points[2].Selected = true;
  cloud.Points[3].Selected = true;
  cloud.PointInfoLines(lines);
  EXPECT_EQ(lines, TMultitext{"Selected more than one point..."});
  EXPECT_EQ(cloud.SelectedCountText(), "Selected points = 2");
}

// The expectations fit a call that recolours only the points whose selected and visible flags
// equal the first and second arguments, with the colour chosen by the index. Point 1 turns white
// only on the (false, true) call, and hidden point 2 is unchanged by (true, false) but turns
// yellow on (false, false).
TEST_F(Measure, SetColorTakesTheIndexAndBothFlags) {
  cloud.Points = {Pt(0, 0, 0, true), Pt(0, 0, 0), Pt(0, 0, 0, false, 0, false)};
  cloud.SetColor(true, true, 4);
  EXPECT_EQ(cloud.Points[0].Color, (TVec3{0, 1, 1}));
  EXPECT_EQ(cloud.Points[1].Color, (TVec3{0.5L, 0.5L, 0.5L}));
  cloud.SetColor(false, true, 255);
  EXPECT_EQ(cloud.Points[1].Color, (TVec3{1, 1, 1}));
  cloud.SetColor(true, false, 1);  // hidden points are never selected
  EXPECT_EQ(cloud.Points[2].Color, (TVec3{0.5L, 0.5L, 0.5L}));
  cloud.SetColor(false, false, 6);
  EXPECT_EQ(cloud.Points[2].Color, (TVec3{1, 1, 0}));
}

TEST_F(Measure, IntensityRamp) {
  struct {
    long double intensity;
    TVec3 want;
  } cases[] = {{0, {1, 1, 0}}, {2.5L, {0.5L, 1, 0}}, {5, {0, 1, 0}}, {7.5L, {0.5L, 0.5L, 0}},
               {10, {1, 0, 0}}};
  for (const auto& tc : cases) {
    TVec3 c;
    IntensityRampColor(c, tc.intensity, 10, 0);
    EXPECT_EQ(c, tc.want) << tc.intensity;
  }
  // ColorByIntensity takes its minimum and maximum over all points, the hidden one included. The
  // intensities 10, 0 and 5 therefore span 0 to 10, and the hidden point with 0 becomes yellow.
  cloud.Points = {Pt(0, 0, 0, false, 10), Pt(0, 0, 0, false, 0, false), Pt(0, 0, 0, false, 5)};
  cloud.ColorByIntensity();
  EXPECT_EQ(cloud.Points[0].Color, (TVec3{1, 0, 0}));
  EXPECT_EQ(cloud.Points[1].Color, (TVec3{1, 1, 0}));  // hidden points count too
  EXPECT_EQ(cloud.Points[2].Color, (TVec3{0, 1, 0}));
}

TEST_F(Measure, EqualIntensitiesKeepTheColours) {
  // When every intensity is the same there is no range to spread over, and the points keep the
  // grey they had.
  cloud.Points = {Pt(0, 0, 0, false, 3), Pt(1, 1, 1, false, 3)};
  cloud.ColorByIntensity();
  EXPECT_EQ(cloud.Points[0].Color, (TVec3{0.5L, 0.5L, 0.5L}));
  EXPECT_EQ(cloud.Points[1].Color, (TVec3{0.5L, 0.5L, 0.5L}));
}

TEST_F(Measure, ColorByIndexRunsFromGreenToRed) {
  // Each point's place in the ramp is its index over n - 1, so index 2 of 5 sits at 0.5 and gives
  // (0.5, 0.5, 0).
  cloud.Points = std::vector<TPointRec>(5, Pt(0, 0, 0));
  cloud.ColorByIndex();
  EXPECT_EQ(cloud.Points[0].Color, (TVec3{0, 1, 0}));
  EXPECT_EQ(cloud.Points[2].Color, (TVec3{0.5L, 0.5L, 0}));
  EXPECT_EQ(cloud.Points[4].Color, (TVec3{1, 0, 0}));
  // A single point takes the green end, so n - 1 = 0 does not stop the call.
  cloud.Points = {Pt(0, 0, 0)};
  cloud.ColorByIndex();
  EXPECT_EQ(cloud.Points[0].Color, (TVec3{0, 1, 0}));
}

TEST_F(Measure, IntensityFromIndexMakesTenBands) {
  struct {
    std::size_t n;
    std::vector<double> want;  // every point's intensity, or the last one's
  } cases[] = {{3, {0, 1, 2}}, {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {25, {12}}};
  for (const auto& tc : cases) {
    cloud.Points = std::vector<TPointRec>(tc.n, Pt(0, 0, 0));
    cloud.IntensityFromIndex();
    if (tc.want.size() == tc.n) {
      for (std::size_t i = 0; i < tc.n; ++i) EXPECT_EQ(cloud.Points[i].Intensity, tc.want[i]);
    } else {
      EXPECT_EQ(cloud.Points.back().Intensity, tc.want.back());
      EXPECT_EQ(cloud.Points[3].Intensity, 1);
    }
  }
}

TEST_F(Measure, ResetAndRandomColours) {
  cloud.Points = std::vector<TPointRec>(50, Pt(0, 0, 0));
  // Seeding the same start value before RandomColors and again before the check replays one
  // sequence. RandomColors must therefore draw three values per point, in point order and then
  // component order.
  RandomSeed(RandomStartSeed);
  cloud.RandomColors();
  RandomSeed(RandomStartSeed);
  for (const TPointRec& p : cloud.Points)
    for (long double c : p.Color) {
      EXPECT_EQ(c, static_cast<long double>(RandomUniform()));
      EXPECT_GE(c, 0);
      EXPECT_LT(c, 1);
    }
  // ResetColors sets every point to white, whatever colour it had before.
  cloud.ResetColors();
  for (const TPointRec& p : cloud.Points) EXPECT_EQ(p.Color, (TVec3{1, 1, 1}));
}

}  // namespace
