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

  // False when w <= 0 (or not a number); x, y, z are then not written.
  bool Project(const TVec3& point, double& x, double& y, double& z) const {
    const double ox = static_cast<double>(point[0]);
    const double oy = static_cast<double>(point[1]);
    const double oz = static_cast<double>(point[2]);
    double e[4];
    for (int r = 0; r < 4; ++r) e[r] = m[r] * ox + m[4 + r] * oy + m[8 + r] * oz + m[12 + r];
    double c[4];
    for (int r = 0; r < 4; ++r)
      c[r] = p[r] * e[0] + p[4 + r] * e[1] + p[8 + r] * e[2] + p[12 + r] * e[3];
    if (!(c[3] > 0)) return false;
    x = vx + vw * (c[0] / c[3] + 1) / 2;
    y = vy + vh * (c[1] / c[3] + 1) / 2;
    z = (c[2] / c[3] + 1) / 2;
    return true;
  }

  // Window position of one point as the pickers store it.
  void WinOf(const TPointRec& rec, TWinPos& win) const {
    if (!rec.Visible) {
      win.x = -1;
      win.y = -1;
      return;
    }
    double x, y, z;
    if (Project(rec.Display, x, y, z)) {
      win.x = x;
      win.y = y;
    } else {
      win.x = UnprojectedWin;
      win.y = UnprojectedWin;
    }
  }
};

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
  const long double l = left, r = right, b = bottom, t = top;
  for (TPointRec& p : Points) {
    proj.WinOf(p, p.Win);
    if (!p.Visible) continue;
    if (l <= p.Win.x && p.Win.x <= r && b <= p.Win.y && p.Win.y <= t)
      p.Selected = invert ? !p.Selected : value;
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
  for (TPointRec& p : Points) proj.WinOf(p, p.Win);
}

bool TPHolder::NearestPoint(int32_t x, int32_t y, int32_t& i) {
  if (Points.empty()) return false;
  const TViewRecord view = ViewRecord;
  const Projector proj(view);
  const TWinPos at{static_cast<long double>(x), static_cast<long double>(y)};
  i = 0;
  long double best = PickRadius;
  bool found = false;
  const std::size_t n = Points.size();
  for (std::size_t k = 0; k < n; ++k) {
    TPointRec& p = Points[k];
    proj.WinOf(p, p.Win);
    if (!p.Visible) continue;
    // Strictly closer: a point exactly at the radius, or tied with an
    // earlier one, loses.
    long double d = WindowDistance(p.Win, at);
    if (d < best) {
      i = static_cast<int32_t>(k);
      best = d;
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
