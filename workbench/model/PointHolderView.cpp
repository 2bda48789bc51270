// The current view's moves and the drawing of a cloud into the current
// OpenGL context.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "PointHolder.h"

namespace {

constexpr long double Pi = std::numbers::pi_v<long double>;
constexpr long double OneDegree = Pi / 180;

// Vertex and colour arrays of one point batch. They live as long as the
// program and only grow, so a repaint allocates nothing once the largest
// cloud has been drawn.
struct PointBatch {
  std::vector<GLfloat> xyz;
  std::vector<GLfloat> rgb;
  GLsizei count = 0;

  void Reserve(std::size_t n) {
    if (xyz.size() < 3 * n) {
      xyz.resize(3 * n);
      rgb.resize(3 * n);
    }
    count = 0;
  }
  void Add(const TPointRec& p) {
    std::size_t k = 3 * static_cast<std::size_t>(count++);
    // Straight from the 80-bit values to 32-bit floats, as glVertex3f and
    // glColor3f would receive them.
    for (std::size_t c = 0; c < 3; ++c) {
      xyz[k + c] = static_cast<GLfloat>(p.Display[c]);
      rgb[k + c] = static_cast<GLfloat>(p.Color[c]);
    }
  }
  void Draw(double size) const {
    glPointSize(static_cast<GLfloat>(size));
    if (count == 0) return;
    glVertexPointer(3, GL_FLOAT, 0, xyz.data());
    glColorPointer(3, GL_FLOAT, 0, rgb.data());
    glDrawArrays(GL_POINTS, 0, count);
  }
};

PointBatch& UnselectedBatch() {
  static PointBatch batch;
  return batch;
}

PointBatch& SelectedBatch() {
  static PointBatch batch;
  return batch;
}

}  // namespace

void TPHolder::ApplySettings(const TViewSettings& settings) {
  AngleStep = settings.AngleStep;
  SmallAngleStep = settings.SmallAngleStep;
  DistStep = settings.DistStep;
  SmallDistStep = settings.SmallDistStep;
  PointSize = settings.PointSize;
  SelPointSize = settings.SelPointSize;
  PickRadius = settings.PickRadius;
}

void TPHolder::ResetView() {
  CopyCameraRec(HomeCamera, Camera);
  SetView();
}

void TPHolder::SetView() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(static_cast<GLdouble>(Camera.Eye[0]), static_cast<GLdouble>(Camera.Eye[1]),
            static_cast<GLdouble>(Camera.Eye[2]), static_cast<GLdouble>(Camera.Target[0]),
            static_cast<GLdouble>(Camera.Target[1]), static_cast<GLdouble>(Camera.Target[2]),
            static_cast<GLdouble>(Camera.Up[0]), static_cast<GLdouble>(Camera.Up[1]),
            static_cast<GLdouble>(Camera.Up[2]));
  glFlush();
}

// The eye moves along the line of sight by n distance steps, away from the
// target for positive n. A step that would put the eye on the target or
// through it is refused: from the target there is no line of sight left, and
// passing through it would turn the view round unasked.
bool TPHolder::Zoom(int32_t n, bool large) {
  const long double s = static_cast<long double>(n) * (large ? DistStep : SmallDistStep);
  const long double d = Distance3D(Camera.Eye, Camera.Target);
  if (d == 0) return false;
  const long double nd = d + s;
  if (!(nd > 0)) return false;
  for (std::size_t k = 0; k < 3; ++k)
    Camera.Eye[k] = Camera.Target[k] + (Camera.Eye[k] - Camera.Target[k]) * nd / d;
  return true;
}

void TPHolder::MoveEye(int32_t dx, int32_t dy, bool large) {
  const long double step = large ? AngleStep : SmallAngleStep;
  OrbitPoint(Camera.Target, Camera.Eye, -static_cast<long double>(dx) * step,
             -static_cast<long double>(dy) * step);
}

void TPHolder::MoveTarget(int32_t dx, int32_t dy, bool large) {
  const long double step = large ? AngleStep : SmallAngleStep;
  OrbitPoint(Camera.Eye, Camera.Target, static_cast<long double>(dx) * step,
             static_cast<long double>(dy) * step);
}

// The passes of the drawing in this order: unselected points small, selected
// points larger on top, the lines, the red target. With no depth test the
// order alone decides what covers what. The point passes go as vertex arrays;
// they draw the same points in the same order, sizes and colours as one
// glBegin/glEnd batch per pass would.
void TPHolder::Draw() {
  if (!Points.empty()) {
    PointBatch& plain = UnselectedBatch();
    PointBatch& chosen = SelectedBatch();
    plain.Reserve(Points.size());
    chosen.Reserve(Points.size());
    for (const TPointRec& p : Points) {
      if (!p.Visible) continue;
      (p.Selected ? chosen : plain).Add(p);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    plain.Draw(PointSize);
    chosen.Draw(SelPointSize);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  // Lines belong to the cloud even when it has no points left.
  Lines->Draw();
  if (!Points.empty()) DrawTarget();
  glGetDoublev(GL_MODELVIEW_MATRIX, ViewRecord.ModelView.data());
  glGetDoublev(GL_PROJECTION_MATRIX, ViewRecord.Projection.data());
  glGetIntegerv(GL_VIEWPORT, ViewRecord.Viewport.data());
}

void TPHolder::DrawTarget() {
  glPointSize(4);
  glColor3f(1, 0, 0);
  glBegin(GL_POINTS);
  glVertex3f(static_cast<GLfloat>(Camera.Target[0]), static_cast<GLfloat>(Camera.Target[1]),
             static_cast<GLfloat>(Camera.Target[2]));
  glEnd();
}

// Turns p about c: azimuth and zenith angle of p seen from c change by the
// given steps while the distance stays. The zenith angle is kept from 1 to
// 179 degrees: on the vertical through c the azimuth is undefined, and a
// point that landed there could never be turned again.
bool OrbitPoint(const TVec3& centre, TVec3& p, long double dAzimuth, long double dZenith) {
  const TVec3 v{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
  long double az = 0;
  if (!Bearing(az, v[0], v[1])) return false;
  const long double r = Distance3D(centre, p);
  long double zen = std::acos(v[2] / r);
  az += dAzimuth;
  if (az >= 2 * Pi) az -= 2 * Pi;
  if (az < 0) az += 2 * Pi;
  zen += dZenith;
  if (zen < OneDegree) zen = OneDegree;
  if (zen >= Pi) zen = Pi - OneDegree;
  p[0] = centre[0] + r * std::sin(zen) * std::cos(az);
  p[1] = centre[1] + r * std::sin(zen) * std::sin(az);
  p[2] = centre[2] + r * std::cos(zen);
  return true;
}
