// Shared types of the workbench: vectors, the point record, camera and view
// records, the point array and its carrier object, and the colour index.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

static_assert(std::numeric_limits<long double>::digits == 64,
              "the workbench needs the 80-bit x87 extended type as long double");

// A point (x, y, z) or a colour (r, g, b from 0 to 1), addressed 0, 1, 2.
using TVec3 = std::array<long double, 3>;

// Every coordinate is a finite 64-bit real, as the fitting program reads its
// job: a coordinate that is finite here but beyond the largest double (1e4000
// in a text file) is infinite there.
inline bool IsFittablePoint(const TVec3& p) {
  constexpr long double largest = std::numeric_limits<double>::max();
  return std::fabs(p[0]) <= largest && std::fabs(p[1]) <= largest && std::fabs(p[2]) <= largest;
}

// A window position in pixels, origin at the lower left of the viewport.
struct TWinPos {
  long double x = 0;
  long double y = 0;
};

// One point. Display holds (x, -y, z) of Input: the view mirrors the y axis.
// A value-initialised record is the all-zero one: hidden, unselected, black,
// at the origin.
struct TPointRec {
  TVec3 Display{};
  TVec3 Input{};
  double Intensity = 0;
  bool Selected = false;
  bool Visible = false;
  TVec3 Color{};
  TWinPos Win{};
};

using TPoints = std::vector<TPointRec>;
using APoints = std::vector<TVec3>;

// Carries copies of points from one cloud to another (TPHolder::ExtractSelected,
// ExtractHidden, AppendPoints).
class TPointsClass {
 public:
  TPoints Points;
};

// Target (looked at and turned about), eye and up, in display coordinates.
struct TCameraRec {
  TVec3 Target{};
  TVec3 Eye{};
  TVec3 Up{};
};

// What the last drawing of a cloud used; all zero until the first drawing.
// The line store and the single points hold its address and project with it.
struct TViewRecord {
  std::array<int32_t, 4> Viewport{};   // x, y, width, height
  std::array<double, 16> ModelView{};  // column by column, as OpenGL returns it
  std::array<double, 16> Projection{};
};

// The camera steps, point sizes and pick radius the settings window hands to
// the active cloud.
struct TViewSettings {
  long double AngleStep = 0.025L;       // radians per step unit
  long double SmallAngleStep = 0.005L;  // radians per step unit
  long double DistStep = 10.0L;         // metres per step unit
  long double SmallDistStep = 1.0L;     // metres per step unit
  double PointSize = 1.0;               // pixels
  double SelPointSize = 3.0;            // pixels
  long double PickRadius = 12.0L;       // pixels
};

// Lines of text, the first one the title of a block (the message log's type).
using TMultitext = std::vector<std::string>;

// Colour index: 0 white, 1 red, 2 green, 3 blue, 4 cyan, 5 magenta,
// 6 yellow; any other index is white.
void MakeColorTriple(uint8_t r, uint8_t g, uint8_t b, TVec3& colour);
void ColorOfIndex(uint8_t index, TVec3& colour);

// The window system's colour value for "no colour" (its low bytes would read
// as white): what is to be drawn in it is not drawn at all.
constexpr uint32_t ColorNone = 0x1FFFFFFFu;
