// Life cycle, access and editing of a cloud's point array, and the vector
// routines of the point model.
#include "PointHolder.h"

#include <cmath>
#include <numbers>

#include "pointstore.h"

// The home camera looks from (1, 1, 0) at the origin with z up, and the current camera starts as a
// copy of it.
TPHolder::TPHolder(const std::string& name) {
  SetVec(HomeCamera.Target, 0, 0, 0);
  SetVec(HomeCamera.Eye, 1, 1, 0);
  SetVec(HomeCamera.Up, 0, 0, 1);
  Camera = HomeCamera;
  Name = name;
}

void TPHolder::Clear() {
  TPoints().swap(Points);  // give the memory back, clouds can be large
  std::vector<TPadBytes>().swap(PadBytes);
  // With FillCount at zero and no slots left, AddPoint stores nothing until SetPointCount makes
  // room again.
  FillCount = 0;
}

void TPHolder::SetPointCount(int32_t n) {
  // A negative or zero count leaves an empty array.
  std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  Points.resize(size);
  // PadBytes is either empty or as long as Points. Growing it only when it already holds entries
  // keeps that rule, and the added entries are zero.
  if (!PadBytes.empty()) PadBytes.resize(size);
}

int32_t TPHolder::PointCount() const { return static_cast<int32_t>(Points.size()); }

bool TPHolder::HasPoints() const { return !Points.empty(); }

std::string TPHolder::GetName() const { return Name; }

void TPHolder::SetName(const std::string& name) { Name = name; }

void TPHolder::AddPoint(const TPointRec& rec) {
  // Records go into the slots reserved by SetPointCount, in order. Once they are full, further
  // records are dropped silently: after SetPointCount(2), a third AddPoint changes nothing.
  if (FillCount < PointCount()) {
    CopyPointRec(rec, Points[static_cast<std::size_t>(FillCount)]);
    ++FillCount;
  }
}

// i must lie in [0, PointCount()); these accessors do no bounds check.
TPointRec TPHolder::GetPointRec(int32_t i) const { return Points[static_cast<std::size_t>(i)]; }

TVec3 TPHolder::GetInputCoords(int32_t i) const { return Points[static_cast<std::size_t>(i)].Input; }

TVec3 TPHolder::GetDisplayCoords(int32_t i) const {
  return Points[static_cast<std::size_t>(i)].Display;
}

bool TPHolder::IsSelected(int32_t i) const { return Points[static_cast<std::size_t>(i)].Selected; }

int32_t TPHolder::CountSelected(int32_t& last) const {
  int32_t count = 0;
  // last ends as the highest matching index: with points 2 and 5 selected, the count is 2 and last
  // is 5.
  for (std::size_t i = 0; i < Points.size(); ++i)
    if (Points[i].Selected) {
      ++count;
      last = static_cast<int32_t>(i);
    }
  return count;
}

int32_t TPHolder::CountHidden(int32_t& last) const {
  int32_t count = 0;
  for (std::size_t i = 0; i < Points.size(); ++i)
    if (!Points[i].Visible) {
      ++count;
      last = static_cast<int32_t>(i);
    }
  return count;
}

namespace {

// Compacts the points (and their pad bytes) in one pass, dropping those that
// match; the others keep their order.
template <class Pred>
void DeleteWhere(TPoints& points, std::vector<TPHolder::TPadBytes>& pads, Pred drop) {
  // Pad entries follow their points only while the two arrays have the same length.
  const bool withPads = pads.size() == points.size();
  std::size_t k = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // k counts the points dropped so far, and each kept point moves down by k. Dropping 1 and 3 of
    // five points moves 2 to 1 and 4 to 2, leaving three.
    if (drop(points[i])) {
      ++k;
    } else if (k > 0) {
      points[i - k] = points[i];
      if (withPads) pads[i - k] = pads[i];
    }
  }
  points.resize(points.size() - k);
  if (withPads) pads.resize(points.size());
}

template <class Pred>
std::unique_ptr<TPointsClass> ExtractWhere(const TPoints& points, Pred take) {
  // Counting first lets the result be sized exactly once before the copy.
  std::size_t count = 0;
  for (const TPointRec& p : points)
    if (take(p)) ++count;
  auto result = std::make_unique<TPointsClass>();
  result->Points.resize(count);
  std::size_t j = 0;
  for (const TPointRec& p : points)
    if (take(p)) CopyPointRec(p, result->Points[j++]);
  return result;
}

}  // namespace

void TPHolder::DeleteSelected() {
  DeleteWhere(Points, PadBytes, [](const TPointRec& p) { return p.Selected; });
}

void TPHolder::DeleteHidden() {
  DeleteWhere(Points, PadBytes, [](const TPointRec& p) { return !p.Visible; });
}

std::unique_ptr<TPointsClass> TPHolder::ExtractSelected() const {
  return ExtractWhere(Points, [](const TPointRec& p) { return p.Selected; });
}

std::unique_ptr<TPointsClass> TPHolder::ExtractHidden() const {
  return ExtractWhere(Points, [](const TPointRec& p) { return !p.Visible; });
}

void TPHolder::AppendPoints(const TPointsClass& src) {
  const std::size_t n = Points.size();
  const std::size_t m = src.Points.size();
  if (m > 0) {
    // SetPointCount also grows PadBytes when it holds entries, so the appended points get zero
    // pads.
    SetPointCount(static_cast<int32_t>(n + m));
    for (std::size_t j = 0; j < m; ++j) CopyPointRec(src.Points[j], Points[n + j]);
  }
  // The view is refitted even when src added nothing.
  FitView();
  ResetView();
}

void TPHolder::AppendScan(const pstore& store) {
  const std::size_t n = Points.size();
  const int32_t m = store.Count();
  // An empty store leaves both the points and the view untouched.
  if (m <= 0) return;
  SetPointCount(static_cast<int32_t>(n + static_cast<std::size_t>(m)));
  for (int32_t i = 0; i < m; ++i) {
    const TScanPoint& s = store.points[static_cast<std::size_t>(i)];
    TPointRec& p = Points[n + static_cast<std::size_t>(i)];
    SetVec(p.Input, s.X, s.Y, s.Z);
    // Display mirrors y as (x, -y, z), while Input keeps the scan's values.
    SetVec(p.Display, s.X, -static_cast<long double>(s.Y), s.Z);
    p.Intensity = 0;
    p.Visible = true;
    p.Selected = false;
    SetVec(p.Color, 1, 1, 1);
    p.Win = TWinPos{0, 0};
  }
}

// ---- vector and record routines

void SetVec(TVec3& v, long double x, long double y, long double z) { v = {x, y, z}; }

void CopyVec3(const TVec3& src, TVec3& dst) { dst = src; }

void CopyPointRec(const TPointRec& src, TPointRec& dst) { dst = src; }

void CopyCameraRec(const TCameraRec& src, TCameraRec& dst) { dst = src; }

long double PartialDistance(const TVec3& a, const TVec3& b, int first, int last) {
  long double sum = 0;
  // The range is inclusive. For DistanceXY of (0,0,5) and (3,4,9), only x and y count, giving
  // sqrt(9+16) = 5.
  for (int k = first; k <= last; ++k) {
    long double d = a[static_cast<std::size_t>(k)] - b[static_cast<std::size_t>(k)];
    sum += d * d;
  }
  return std::sqrt(sum);
}

long double Distance3D(const TVec3& a, const TVec3& b) { return PartialDistance(a, b, 0, 2); }

long double DistanceXY(const TVec3& a, const TVec3& b) { return PartialDistance(a, b, 0, 1); }

long double DistanceZ(const TVec3& a, const TVec3& b) { return PartialDistance(a, b, 2, 2); }

long double WindowDistance(const TWinPos& a, const TWinPos& b) {
  long double dx = a.x - b.x;
  long double dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

bool Bearing(long double& angle, long double dx, long double dy) {
  constexpr long double pi = std::numbers::pi_v<long double>;
  if (dx == 0 && dy == 0) {
    angle = 0;
    return false;
  }
  // With dx zero, the angle is set directly: pi/2 for positive dy, 3 pi/2 for negative.
  if (dx == 0) {
    angle = dy > 0 ? pi / 2 : 3 * pi / 2;
  } else {
    angle = std::atan2(dy, dx);
    // atan2 gives (-pi, pi], so adding 2 pi maps the result into [0, 2 pi). For dx = 1 and dy =
    // -1, -pi/4 becomes 7 pi/4.
    if (angle < 0) angle += 2 * pi;
  }
  return true;
}

bool ZenithAngle(long double& angle, long double dx, long double dy, long double dz) {
  long double r = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The negated test also rejects a NaN length, not only zero.
  if (!(r > 0)) return false;
  // dz/r is the cosine from +z: (0,0,2) gives 0, and (1,0,0) gives pi/2.
  angle = std::acos(dz / r);
  return true;
}
