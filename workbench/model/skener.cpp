#include "skener.h"

#include <cmath>
#include <limits>

#include "plochy.h"

const char* const ScanGridTooLarge = "The scanning grid is too large.";

namespace {

struct TAxis {
  double start;  // gon, carried below the stop
  double stop;
  double step;  // gon, its size
  int32_t count;
};

TAxis MakeAxis(const TAngleRange& r) {
  if (!std::isfinite(r.start) || !std::isfinite(r.stop) || !std::isfinite(r.step))
    throw EScanGrid("The scanning angles must be finite numbers.");
  TAxis a{r.start, r.stop, std::fabs(r.step), 0};
  if (a.start > a.stop) {
    // Whole turns; a far start jumps most of the way at once, and a start so
    // large that taking 400 gon off leaves it unchanged cannot be brought into
    // range at all.
    const double turns = std::ceil((a.start - a.stop) / 400);
    if (turns > 1e6) a.start -= 400 * (turns - 1);
    while (a.start > a.stop) {
      const double next = a.start - 400;
      if (next == a.start) throw EScanGrid(ScanGridTooLarge);
      a.start = next;
    }
  }
  if (a.step != 0) {
    const double n = std::nearbyint((a.stop - a.start) / a.step);  // half to even
    if (!(n < std::numeric_limits<int32_t>::max()))
      throw EScanGrid(ScanGridTooLarge);
    a.count = static_cast<int32_t>(n);
  }
  return a;
}

TXYZ ScannerRay(double z, double hz) {
  const double sz = std::sin(z);
  return {sz * std::cos(hz), sz * std::sin(hz), std::cos(z)};
}

}  // namespace

TSkener::TSkener(double range_) : range(range_) {}

void TSkener::SetScan(const TXYZ& position, const TAngleRange& hz, const TAngleRange& zenith,
                      double range_, double maxH_) {
  const TAxis h = MakeAxis(hz);
  const TAxis z = MakeAxis(zenith);
  // The store holds one slot per direction and counts them in 32 bits.
  const int64_t directions = (int64_t{z.count} + 1) * (int64_t{h.count} + 1);
  if (directions > std::numeric_limits<int32_t>::max())
    throw EScanGrid(ScanGridTooLarge);

  frames.position = position;
  range = range_;
  maxH = maxH_;
  zenithStart = z.start * GonToRad;
  zenithStop = z.stop * GonToRad;
  zenithStep = z.step * GonToRad;
  hzStart = h.start * GonToRad;
  hzStop = h.stop * GonToRad;
  hzStep = h.step * GonToRad;
  zenithIndex = 0;
  hzIndex = 0;
  zenithCount = z.count;
  hzCount = h.count;
}

void TSkener::SetAccuracy(double hzPointing, double zenithPointing, double hzMeasuring,
                          double zenithMeasuring, double distance) {
  hzPointingSigma = hzPointing * GonToRad;
  zenithPointingSigma = zenithPointing * GonToRad;
  hzMeasuringSigma = hzMeasuring * GonToRad;
  zenithMeasuringSigma = zenithMeasuring * GonToRad;
  distanceSigma = distance;
}

void TSkener::SetAngles(double alfa, double beta, double gama) { frames.SetAngles(alfa, beta, gama); }

int64_t TSkener::DirectionCount() const {
  return (int64_t{zenithCount} + 1) * (int64_t{hzCount} + 1);
}

void TSkener::Prepare() {
  frames.ComputeLocalPosition();
  frames.SetAim();
}

void TSkener::NextGridStep(bool& more, TScanAngles& angles) {
  more = true;
  angles.z = zenithIndex * zenithStep + zenithStart;
  angles.hz = hzIndex * hzStep + hzStart;
  if (++zenithIndex > zenithCount) {
    zenithIndex = 0;
    if (++hzIndex > hzCount) {
      hzIndex = 0;
      more = false;
    }
  }
}

void TSkener::NextDirection(bool& more, TScanAngles& angles) {
  NextGridStep(more, angles);
  angles.hz += noise.Next() * hzPointingSigma;
  angles.z += noise.Next() * zenithPointingSigma;
  currentHz = angles.hz;
  currentZenith = angles.z;
}

TXYZ TSkener::RayDirection(double z, double hz) const {
  return frames.ToSurface(frames.ByAim(ScannerRay(z, hz)));
}

TXYZ TSkener::RayOrigin() const { return frames.localPosition; }

TMeasuredPoint TSkener::Measure(const TRayHit& hit) {
  TMeasuredPoint m;
  // Written so that a distance that is not a number is beyond the range too.
  if (!hit.hit || !(hit.t <= range)) return m;
  const double z = currentZenith + noise.Next() * zenithMeasuringSigma;
  const double hz = currentHz + noise.Next() * hzMeasuringSigma;
  const double d = hit.t + noise.Next() * distanceSigma;
  const TXYZ w = frames.ByAim(ScannerRay(z, hz));
  const TXYZ& p = frames.position;
  m.point = {p.x + d * w.x, p.y + d * w.y, p.z + d * w.z};
  m.valid = std::isfinite(m.point.x) && std::isfinite(m.point.y) && std::isfinite(m.point.z);
  return m;
}

template <class Surface>
std::unique_ptr<pstore> TSkener::Scan(const Surface& surface) {
  // SetScan keeps the product within 32 bits.
  auto store = std::make_unique<pstore>((zenithCount + 1) * (hzCount + 1));
  bool more = true;
  TScanAngles angles;
  do {
    NextDirection(more, angles);
    TRayHit hit = surface.Intersect(RayDirection(angles.z, angles.hz));
    if (hit.hit) {
      // Only the nearest intersection is looked at: one outside the height
      // band ends the ray. Written so that a height that is not a number is
      // outside too.
      if (!(std::fabs(hit.height) <= maxH)) hit.hit = false;
      const TMeasuredPoint m = Measure(hit);
      if (m.valid) store->Add({m.point.x, m.point.y, m.point.z});
    }
  } while (more);
  store->Trim();
  return store;
}

std::unique_ptr<pstore> TSkener::ScanPlane(double A, double B, double C, double D) {
  return Scan(plochy::plane(RayOrigin(), A, B, C, D));
}

std::unique_ptr<pstore> TSkener::ScanSphere(double r) { return Scan(plochy::sphere(RayOrigin(), r)); }

std::unique_ptr<pstore> TSkener::ScanCylinder(double r) {
  return Scan(plochy::cylinder(RayOrigin(), r));
}

std::unique_ptr<pstore> TSkener::ScanEllipticCylinder(double a, double b) {
  return Scan(plochy::e_cylinder(RayOrigin(), a, b));
}

std::unique_ptr<pstore> TSkener::ScanCone(double k) { return Scan(plochy::cone(RayOrigin(), k)); }

std::unique_ptr<pstore> TSkener::ScanEllipticCone(double a, double b) {
  return Scan(plochy::e_cone(RayOrigin(), a, b));
}
