// Colouring of the points, their synthetic intensity, the statistics and
// point texts, and the measurements between two selected points.
#include <cmath>
#include <numbers>

#include "LangPack.h"
#include "LangTexts.h"
#include "NumText.h"
#include "Platform.h"
#include "PointHolder.h"

namespace {

// Digits kept by the fixed form: distances and coordinates, angles.
constexpr int LengthDigits = 10;
constexpr int AngleDigits = 8;

}  // namespace

// Only points whose Selected and Visible flags both equal the arguments are recoloured; every
// other point keeps its colour.
void TPHolder::SetColor(bool selected, bool visible, uint8_t index) {
  TVec3 colour;
  ColorOfIndex(index, colour);
  for (TPointRec& p : Points)
    if (p.Selected == selected && p.Visible == visible) p.Color = colour;
}

void TPHolder::ResetColors() {
  for (TPointRec& p : Points) SetVec(p.Color, 1, 1, 1);
}

void TPHolder::RandomColors() {
  for (TPointRec& p : Points) {
    // Three separate draws, in the order r, g, b.
    long double r = RandomUniform();
    long double g = RandomUniform();
    long double b = RandomUniform();
    // Passing the three calls straight to SetVec would leave their order unspecified in C++, so
    // each draw gets its own statement.
    SetVec(p.Color, r, g, b);
  }
}

// t runs from 0 at the minimum to 2 at minimum + range: red falls from 1 to 0 while green stays 1,
// then red rises as green falls. E.g. the middle intensity gives t = 1 and colour (0, 1, 0); the
// maximum gives (1, 0, 0).
void IntensityRampColor(TVec3& c, long double intensity, long double range, long double minimum) {
  const long double t = 2 * (intensity - minimum) / range;
  if (t <= 1) {
    SetVec(c, 1 - t, 1, 0);
  } else {
    const long double s = t - 1;
    SetVec(c, s, 1 - s, 0);
  }
}

void TPHolder::ColorByIntensity() {
  if (Points.empty()) return;
  long double lo = Points[0].Intensity;
  long double hi = lo;
  for (const TPointRec& p : Points) {
    if (p.Intensity < lo) lo = p.Intensity;
    if (p.Intensity > hi) hi = p.Intensity;
  }
  const long double range = hi - lo;
  // An intensity range that is zero (all values equal) or NaN leaves the colours unchanged, and it
  // also keeps the ramp from dividing by zero.
  if (!(range > 0)) return;
  for (TPointRec& p : Points) IntensityRampColor(p.Color, p.Intensity, range, lo);
}

// Green for the first point, red for the last; the only point of a one-point
// cloud counts as the first.
void TPHolder::ColorByIndex() {
  const std::size_t n = Points.size();
  if (n == 0) return;
  // A one-point cloud divides by 1, so its point gets t = 0. E.g. n = 5: point 2 gets t = 2/4 =
  // 0.5 and colour (0.5, 0.5, 0).
  const long double last = n > 1 ? static_cast<long double>(n - 1) : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const long double t = static_cast<long double>(i) / last;
    SetVec(Points[i].Color, t, 1 - t, 0);
  }
}

// Ten bands by point number (one band per point below ten points).
void TPHolder::IntensityFromIndex() {
  const std::size_t n = Points.size();
  // Integer division: n = 100 gives step 10 and values 0 to 9, while n = 25 gives step 2 and
  // values 0 to 12.
  const std::size_t step = n >= 10 ? n / 10 : 1;
  for (std::size_t i = 0; i < n; ++i) Points[i].Intensity = static_cast<double>(i / step);
}

void TPHolder::InfoLines(TMultitext& lines) const {
  int32_t total = 0, visible = 0, selected = 0;
  // Statistics leaves max and min unwritten on an empty cloud, so these zeros are what gets
  // printed then.
  TVec3 max{0, 0, 0}, min{0, 0, 0};
  Statistics(total, visible, selected, max, min);
  auto coords = [](const TVec3& v) {
    std::string s;
    for (long double c : v) s += " " + FormatFixed(c, LengthDigits);
    return s;
  };
  lines.clear();
  lines.push_back(LangText(TextCloudInfo));
  lines.push_back("PointHolder: " + Name);
  lines.push_back(LangText(TextActiveTotal) + " " + std::to_string(total));
  lines.push_back(LangText(TextVisibleTotal) + " " + std::to_string(visible));
  lines.push_back(LangText(TextSelectedTotal) + " " + std::to_string(selected));
  lines.push_back(LangText(TextMaxCoords) + coords(max));
  lines.push_back(LangText(TextMinCoords) + coords(min));
}

std::string TPHolder::SelectedCountText() const {
  int32_t last = 0;
  return LangText(TextSelectedPoints) + " = " + std::to_string(CountSelected(last));
}

void TPHolder::PointInfoLines(TMultitext& lines) const {
  int32_t last = 0;
  // An empty cloud counts as none selected without calling CountSelected; the last that
  // CountSelected fills is the point number shown when exactly one point is selected.
  const int32_t count = Points.empty() ? 0 : CountSelected(last);
  if (count == 1) {
    PointInfoOf(last, lines);
    return;
  }
  lines.assign(1, count == 0 ? LangText(TextNoneSelected) : LangText(TextMoreThanOne));
}

// i must index Points; the lines show the Input coordinates, not the Display ones used for
// drawing.
void TPHolder::PointInfoOf(int32_t i, TMultitext& lines) const {
  const TPointRec& p = Points[static_cast<std::size_t>(i)];
  lines.clear();
  lines.push_back(LangText(TextPointNo) + " " + std::to_string(i));
  lines.push_back("X = " + FormatGeneral(p.Input[0]));
  lines.push_back("Y = " + FormatGeneral(p.Input[1]));
  lines.push_back("Z = " + FormatGeneral(p.Input[2]));
  lines.push_back(LangText(TextIntensity) + " = " + FormatGeneral(p.Intensity));
}

// Needs exactly two selected points, found in index order so first < second; a third one ends the
// scan with false. E.g. 3 and 7 give 3, 7, while 3, 7 and 9 give false and leave first and second
// untouched.
bool TPHolder::FindTwoSelected(int32_t& first, int32_t& second) const {
  int32_t found = 0;
  int32_t idx[2] = {0, 0};
  const int32_t n = PointCount();
  for (int32_t i = 0; i < n; ++i) {
    if (!Points[static_cast<std::size_t>(i)].Selected) continue;
    if (found == 2) return false;
    idx[found++] = i;
  }
  if (found != 2) return false;
  first = idx[0];
  second = idx[1];
  return true;
}

// d is written only on success: kind 0 gives the 3D distance, 1 the XY distance and 2 the Z
// distance.
bool TPHolder::Distance(long double& d, int32_t kind) const {
  int32_t first = 0, second = 0;
  if (!FindTwoSelected(first, second)) return false;
  const TVec3& a = Points[static_cast<std::size_t>(first)].Input;
  const TVec3& b = Points[static_cast<std::size_t>(second)].Input;
  switch (kind) {
    case 0: d = Distance3D(a, b); return true;
    case 1: d = DistanceXY(a, b); return true;
    case 2: d = DistanceZ(a, b); return true;
    default: return false;
  }
}

std::string TPHolder::DistanceText(int32_t kind) const {
  long double d = 0;
  // A bad kind and a wrong selection give the same text. The label is TextDistanceKinds offset by
  // kind, so the three labels must be consecutive.
  if (kind < 0 || kind > 2 || !Distance(d, kind)) return LangText(TextWrongPointCount);
  return LangText(TextDistanceKinds + static_cast<std::size_t>(kind)) + " = " +
         FormatFixed(d, LengthDigits) + "m";
}

// The vector runs from the lower-numbered selected point to the other one,
// whatever order they were clicked in.
bool TPHolder::Angle(long double& a, int32_t kind) const {
  int32_t first = 0, second = 0;
  if (!FindTwoSelected(first, second)) return false;
  const TVec3& p = Points[static_cast<std::size_t>(first)].Input;
  const TVec3& q = Points[static_cast<std::size_t>(second)].Input;
  const long double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
  switch (kind) {
    // The helper's own result is passed on; the bearing uses only dx and dy.
    case 0: return ZenithAngle(a, dx, dy, dz);
    case 1: return Bearing(a, dx, dy);
    default: return false;
  }
}

std::string TPHolder::AngleText(int32_t kind) const {
  long double a = 0;
  if (kind < 0 || kind > 1 || !Angle(a, kind)) return LangText(TextWrongPointCount);
  // Radians to gon at 200 per π: a right angle of π/2 gives 100g, and a full turn gives 400g.
  const long double gon = a * 200 / std::numbers::pi_v<long double>;
  return LangText(TextAngleKinds + static_cast<std::size_t>(kind)) + " = " +
         FormatFixed(gon, AngleDigits) + "g";
}
