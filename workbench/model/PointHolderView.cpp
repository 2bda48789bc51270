// The current view's moves and the drawing of a cloud into the current
// OpenGL context.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "PointHolder.h"

namespace {

constexpr long double Pi = std::numbers::pi_v<long double>;
constexpr long double OneDegree = Pi / 180;

// Vertex and colour arrays of both point passes in one buffer: the
// unselected points fill it from the front, the selected ones from the back
// (and are turned round afterwards, so both passes keep the array order).
// The buffer lives as long as the program and only grows, so a repaint
// allocates nothing once the largest cloud has been drawn.
struct PointArrays {
  struct Triple {
    GLfloat v[3];
  };
  static_assert(sizeof(Triple) == 3 * sizeof(GLfloat), "arrays are handed over tightly packed");
  std::vector<Triple> xyz;
  std::vector<Triple> rgb;
  std::size_t plain = 0;   // [0, plain): unselected
  std::size_t chosen = 0;  // [chosen, size): selected

  void Fill(const TPoints& points) {
    const std::size_t n = points.size();
    if (xyz.size() < n) {
      xyz.resize(n);
      rgb.resize(n);
    }
    plain = 0;
    chosen = n;
    for (const TPointRec& p : points) {
      if (!p.Visible) continue;
      const std::size_t k = p.Selected ? --chosen : plain++;
      // Straight from the 80-bit values to 32-bit floats, as glVertex3f and
      // glColor3f would receive them.
      for (std::size_t c = 0; c < 3; ++c) {
        xyz[k].v[c] = static_cast<GLfloat>(p.Display[c]);
        rgb[k].v[c] = static_cast<GLfloat>(p.Color[c]);
      }
    }
    std::reverse(xyz.begin() + static_cast<std::ptrdiff_t>(chosen),
                 xyz.begin() + static_cast<std::ptrdiff_t>(n));
    std::reverse(rgb.begin() + static_cast<std::ptrdiff_t>(chosen),
                 rgb.begin() + static_cast<std::ptrdiff_t>(n));
  }

  void Draw(std::size_t first, std::size_t count, double size) const {
    glPointSize(static_cast<GLfloat>(size));
    if (count == 0) return;
    glVertexPointer(3, GL_FLOAT, 0, xyz[first].v);
    glColorPointer(3, GL_FLOAT, 0, rgb[first].v);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
  }
};

PointArrays& Arrays() {
  static PointArrays arrays;
  return arrays;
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

void TPHolder::SetView() const {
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
    PointArrays& arrays = Arrays();
    arrays.Fill(Points);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    arrays.Draw(0, arrays.plain, PointSize);
    arrays.Draw(arrays.chosen, Points.size() - arrays.chosen, SelPointSize);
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

void TPHolder::DrawTarget() const {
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
