// Counts and coordinate bounds of a cloud.
#include "PointHolder.h"

// Counts the visible and selected points and takes per-axis bounds of the Input coordinates over
// all points, hidden ones included. On an empty cloud, max and min keep whatever the caller
// passed.
void TPHolder::Statistics(int32_t& total, int32_t& visible, int32_t& selected, TVec3& max,
                          TVec3& min) const {
  total = PointCount();
  visible = 0;
  selected = 0;
  if (Points.empty()) return;
  TVec3 hi = Points[0].Input;
  TVec3 lo = Points[0].Input;
  for (const TPointRec& p : Points) {
    if (p.Visible) ++visible;
    if (p.Selected) ++selected;
    for (std::size_t k = 0; k < 3; ++k) {
      if (p.Input[k] > hi[k]) hi[k] = p.Input[k];
      if (p.Input[k] < lo[k]) lo[k] = p.Input[k];
    }
  }
  max = hi;
  min = lo;
}
