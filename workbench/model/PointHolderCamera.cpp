// The home view computed from the points, without any OpenGL call.
#include <cmath>

#include "PointHolder.h"

namespace {
// Eye distance when every point lies at the target: the eye must never sit on
// the target, or no camera move could ever leave it.
constexpr long double MinHomeEyeDistance = 1.0L;
}  // namespace

void TPHolder::Centroid() {
  long double sx = 0, sy = 0, sz = 0;
  for (const TPointRec& p : Points) {
    sx += p.Display[0];
    sy += p.Display[1];
    sz += p.Display[2];
  }
  if (!Points.empty()) {
    const long double n = static_cast<long double>(Points.size());
    sx /= n;
    sy /= n;
    sz /= n;
  }
  SetVec(HomeCamera.Target, sx, sy, sz);
}

// The camera stands level with the target at twice the cloud's radius, on the
// side facing the coordinate origin, and looks horizontally at the target.
void TPHolder::HomeEye() {
  if (Points.empty()) {
    SetVec(HomeCamera.Eye, 100, 100, 100);
    return;
  }
  const TVec3& t = HomeCamera.Target;
  long double h = std::sqrt(t[0] * t[0] + t[1] * t[1]);
  TVec3 u;
  if (h > 0) {
    SetVec(u, -t[0] / h, -t[1] / h, 0);
  } else {
    // Target on the z axis: no side faces the origin; look along the
    // direction of a new cloud's view instead.
    SetVec(u, std::sqrt(0.5L), std::sqrt(0.5L), 0);
  }
  // The largest distance from the target; the square root once, at the end.
  long double largest = 0;
  for (const TPointRec& p : Points) {
    const long double dx = p.Display[0] - t[0];
    const long double dy = p.Display[1] - t[1];
    const long double dz = p.Display[2] - t[2];
    const long double d2 = dx * dx + dy * dy + dz * dz;
    if (d2 > largest) largest = d2;
  }
  const long double radius = std::sqrt(largest);
  long double distance = radius > 0 ? 2 * radius : MinHomeEyeDistance;
  SetVec(HomeCamera.Eye, t[0] + distance * u[0], t[1] + distance * u[1], t[2] + distance * u[2]);
}

void TPHolder::FitView() {
  Centroid();
  HomeEye();
  SetVec(HomeCamera.Up, 0, 0, 1);
  CopyCameraRec(HomeCamera, Camera);
}
