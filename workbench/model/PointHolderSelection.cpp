// Selection, visibility, projection of points to window positions and
// picking of the point under the mouse.
#include <cmath>
#include <limits>

#include "PointHolder.h"

namespace {

// Window position given to a point whose projection is undefined (behind the
// eye, on the eye's plane, or before the first drawing when the view record
// is all zero). It lies outside every rectangle of int32 bounds and beyond
// every pick radius, so what is not drawn can never be picked.
constexpr long double UnprojectedWin = -1.0e30L;

// The projection as GLU's gluProject computes it, in double: the model-view
// product first, then the projection. Only the window x and y are needed by
// the pickers; w is handed back to decide whether the position exists.
struct Projector {
  const double* m;  // model-view, column by column
  const double* p;  // projection, column by column
  double vx, vy, vw, vh;

  explicit Projector(const TViewRecord& view)
      : m(view.ModelView.data()),
        p(view.Projection.data()),
        vx(view.Viewport[0]),
        vy(view.Viewport[1]),
        vw(view.Viewport[2]),
        vh(view.Viewport[3]) {}

  // Eye coordinates of display coordinates (model-view product).
  void Eye(const TVec3& point, double e[4]) const {
    const double ox = static_cast<double>(point[0]);
    const double oy = static_cast<double>(point[1]);
    const double oz = static_cast<double>(point[2]);
    for (int r = 0; r < 4; ++r) e[r] = m[r] * ox + m[4 + r] * oy + m[8 + r] * oz + m[12 + r];
  }

  // Clip coordinate of row r (projection product).
  double Clip(const double e[4], int r) const {
    return p[r] * e[0] + p[4 + r] * e[1] + p[8 + r] * e[2] + p[12 + r] * e[3];
  }

  // Window x and y only, which is all the pickers need. False when w <= 0
  // (or not a number); x and y are then not written.
  bool ProjectXY(const TVec3& point, double& x, double& y) const {
    double e[4];
    Eye(point, e);
    const double w = Clip(e, 3);
    if (!(w > 0)) return false;
    x = vx + vw * (Clip(e, 0) / w + 1) / 2;
    y = vy + vh * (Clip(e, 1) / w + 1) / 2;
    return true;
  }

  bool Project(const TVec3& point, double& x, double& y, double& z) const {
    double e[4];
    Eye(point, e);
    const double w = Clip(e, 3);
    if (!(w > 0)) return false;
    x = vx + vw * (Clip(e, 0) / w + 1) / 2;
    y = vy + vh * (Clip(e, 1) / w + 1) / 2;
    z = (Clip(e, 2) / w + 1) / 2;
    return true;
  }

  // Window position of one point as the pickers store it, also handed back
  // in double for the tests that follow.
  void WinOf(TPointRec& rec, double& x, double& y) const {
    if (!rec.Visible) {
      x = y = -1;
    } else if (!ProjectXY(rec.Display, x, y)) {
      // The sentinel only has to lie far outside; its double is as good.
      x = y = static_cast<double>(UnprojectedWin);
    }
    rec.Win.x = x;
    rec.Win.y = y;
  }
};

// The pickers are bound by memory: a record spans three cache lines, all of
// which a pass reads or writes. Asking for them a few records ahead lets the
// arithmetic overlap the loads.
constexpr std::size_t PrefetchAhead = 8;

inline void Prefetch(const TPointRec& rec) {
  const char* base = reinterpret_cast<const char*>(&rec);
  for (std::size_t off = 0; off < sizeof(TPointRec); off += 64) __builtin_prefetch(base + off, 1);
}

}  // namespace

void TPHolder::SetSelected(int32_t i, bool value) {
  Points[static_cast<std::size_t>(i)].Selected = value;
}

void TPHolder::ToggleNearest(int32_t x, int32_t y) {
  int32_t i = 0;
  if (NearestPoint(x, y, i)) {
    TPointRec& p = Points[static_cast<std::size_t>(i)];
    p.Selected = !p.Selected;
  }
}

bool TPHolder::InRect(int32_t i, int32_t top, int32_t left, int32_t bottom, int32_t right) const {
  const TWinPos& w = Points[static_cast<std::size_t>(i)].Win;
  return left <= w.x && w.x <= right && bottom <= w.y && w.y <= top;
}

// Projection and test share one pass over the array: every point's window
// position is written as the full projection would, and the visible points
// inside the rectangle change at once.
void TPHolder::SelectInRect(int32_t top, int32_t left, int32_t bottom, int32_t right, bool value,
                            bool invert) {
  if (Points.empty()) return;
  const TViewRecord view = ViewRecord;
  const Projector proj(view);
  // Window positions are doubles and the bounds whole numbers, so the test
  // in double is exact.
  const double l = left, r = right, b = bottom, t = top;
  const std::size_t n = Points.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (k + PrefetchAhead < n) Prefetch(Points[k + PrefetchAhead]);
    TPointRec& p = Points[k];
    double x, y;
    proj.WinOf(p, x, y);
    if (!p.Visible) continue;
    if (l <= x && x <= r && b <= y && y <= t) p.Selected = invert ? !p.Selected : value;
  }
}

void TPHolder::SelectAll() {
  for (TPointRec& p : Points)
    if (p.Visible) p.Selected = true;
  Lines->SelectAll();
}

void TPHolder::InvertSelection() {
  for (TPointRec& p : Points)
    if (p.Visible) p.Selected = !p.Selected;
  Lines->InvertSelection();
}

void TPHolder::ClearSelection() {
  for (TPointRec& p : Points) p.Selected = false;
  Lines->ClearSelection();
}

void TPHolder::Hide(uint8_t which) {
  const bool selected = which == 0;
  for (TPointRec& p : Points)
    if (p.Visible && p.Selected == selected) {
      p.Visible = false;
      p.Selected = false;
    }
}

void TPHolder::ShowAll() {
  for (TPointRec& p : Points) p.Visible = true;
}

bool TPHolder::ProjectPoint(const TViewRecord& view, const TVec3& p, long double& winX,
                            long double& winY, long double& winZ) {
  double x, y, z;
  if (!Projector(view).Project(p, x, y, z)) {
    winX = winY = winZ = UnprojectedWin;
    return false;
  }
  winX = x;
  winY = y;
  winZ = z;
  return true;
}

void TPHolder::ProjectAll() {
  if (Points.empty()) return;
  // A copy: the record must not change under the pass.
  const TViewRecord view = ViewRecord;
  const Projector proj(view);
  const std::size_t n = Points.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (k + PrefetchAhead < n) Prefetch(Points[k + PrefetchAhead]);
    double x, y;
    proj.WinOf(Points[k], x, y);
  }
}

bool TPHolder::NearestPoint(int32_t x, int32_t y, int32_t& i) {
  if (Points.empty()) return false;
  const TViewRecord view = ViewRecord;
  const Projector proj(view);
  const TWinPos at{static_cast<long double>(x), static_cast<long double>(y)};
  i = 0;
  long double best = PickRadius;
  // Points farther than this along either axis cannot come within best; the
  // pixel of slack keeps the rough test in double on the safe side.
  double reach = static_cast<double>(best) + 1;
  bool found = false;
  const std::size_t n = Points.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (k + PrefetchAhead < n) Prefetch(Points[k + PrefetchAhead]);
    TPointRec& p = Points[k];
    double wx, wy;
    proj.WinOf(p, wx, wy);
    if (!p.Visible) continue;
    if (!(std::fabs(wx - x) <= reach && std::fabs(wy - y) <= reach)) continue;
    // Strictly closer: a point exactly at the radius, or tied with an
    // earlier one, loses.
    long double d = WindowDistance(p.Win, at);
    if (d < best) {
      i = static_cast<int32_t>(k);
      best = d;
      reach = static_cast<double>(best) + 1;
      found = true;
    }
  }
  return found;
}

bool TPHolder::TargetNearest(int32_t x, int32_t y, int32_t& i) {
  bool found = NearestPoint(x, y, i);
  if (found) SetTargetToPoint(i);
  return found;
}

void TPHolder::SetTargetToPoint(int32_t i) {
  CopyVec3(Points[static_cast<std::size_t>(i)].Display, Camera.Target);
}
