// The home view computed from the points, without any OpenGL call.
#include <cmath>

#include "PointHolder.h"

namespace {
// Eye distance when every point lies at the target: the eye must never sit on
// the target, or no camera move could ever leave it.
constexpr long double MinHomeEyeDistance = 1.0L;
}  // namespace

void TPHolder::Centroid() {
  TVec3 sum{0, 0, 0};
  for (const TPointRec& p : Points)
    for (std::size_t k = 0; k < 3; ++k) sum[k] += p.Display[k];
  if (!Points.empty())
    for (std::size_t k = 0; k < 3; ++k) sum[k] /= static_cast<long double>(Points.size());
  HomeCamera.Target = sum;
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
  long double radius = 0;
  for (const TPointRec& p : Points) {
    long double d = Distance3D(p.Display, t);
    if (d > radius) radius = d;
  }
  long double distance = radius > 0 ? 2 * radius : MinHomeEyeDistance;
  SetVec(HomeCamera.Eye, t[0] + distance * u[0], t[1] + distance * u[1], t[2] + distance * u[2]);
}

void TPHolder::FitView() {
  Centroid();
  HomeEye();
  SetVec(HomeCamera.Up, 0, 0, 1);
  CopyCameraRec(HomeCamera, Camera);
}
