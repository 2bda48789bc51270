// Loading the triangulation's points from a cloud given by the caller: a
// command that lets window messages run captures its cloud when it starts
// and must not follow the active one.
#include <cmath>

#include "PointHolder.h"
#include "unitDelaunay.h"

namespace {
bool IsFinite(const TVec3& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}
}  // namespace

bool TDelaunay::LoadSelected(const TPHolder& cloud) {
  int32_t last = 0;
  const int32_t selected = cloud.CountSelected(last);
  points.assign(static_cast<std::size_t>(selected) + 3, TVec3{});
  count = 0;
  const int32_t n = cloud.PointCount();
  if (n == 0) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (!cloud.IsSelected(i)) continue;
    const TVec3 p = cloud.GetInputCoords(i);
    // One such point would spoil the super triangle and with it every
    // insertion; the rest are triangulated without it.
    if (IsFinite(p))
      points[count++] = p;
    else
      ++wn;
  }
  return true;
}
