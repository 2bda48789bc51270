#include "uOGLwin.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>
// After Qt's OpenGL headers, which bring their own gl.h.
#include <GL/glu.h>

#include <cmath>
#include <string>

#include "SinglePts.h"
#include "Typesy.h"
#include "UiSupport.h"
#include "UnitRepGrid.h"
#include "UnitRepository.h"
#include "UnitSelect.h"
#include "UnitWorkMode.h"
#include "ViewCommands.h"
#include "msg.h"

TOGLwin* OGLwin = nullptr;

namespace {

// The modifier set of a mouse event: the keys Shift, Ctrl and Alt and the
// mouse buttons held. The rules below compare whole sets.
enum : unsigned {
  ssShift = 1,
  ssCtrl = 2,
  ssAlt = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
};

unsigned ShiftState(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons) {
  unsigned set = 0;
  if (keys & Qt::ShiftModifier) set |= ssShift;
  if (keys & Qt::ControlModifier) set |= ssCtrl;
  if (keys & Qt::AltModifier) set |= ssAlt;
  if (buttons & Qt::LeftButton) set |= ssLeft;
  if (buttons & Qt::RightButton) set |= ssRight;
  if (buttons & Qt::MiddleButton) set |= ssMiddle;
  return set;
}

void Log(const std::string& text) {
  if (msglog != nullptr) msglog->Add(text);
}

}  // namespace

TOGLwin::TOGLwin(QWidget* parent) : QOpenGLWidget(parent) {
  setObjectName(QStringLiteral("OGLwin"));
  setWindowTitle(QStringLiteral("OGLwin"));
  setCursor(Qt::CrossCursor);
  setFocusPolicy(Qt::StrongFocus);
  resize(800, 600);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  RectColor = 0x800080;
}

void TOGLwin::FormPaint() {
  // Every command that changes the active cloud repaints the view: the
  // single-points grid follows it here.
  if (SinglePoints != nullptr) SinglePoints->FollowActive();
  RepaintNow(this);
}

int32_t TOGLwin::ClientHeight() const {
  return static_cast<int32_t>(std::lround(height() * devicePixelRatioF()));
}

void TOGLwin::DevicePos(const QPointF& pos, int32_t& x, int32_t& y) const {
  const qreal dpr = devicePixelRatioF();
  x = static_cast<int32_t>(std::floor(pos.x() * dpr));
  y = static_cast<int32_t>(std::floor(pos.y() * dpr));
}

// Point smoothing only. The depth test stays off and the clear colour black:
// the drawing order alone decides what covers what.
void TOGLwin::initializeGL() {
  glEnable(GL_POINT_SMOOTH);
  glHint(GL_POINT_SMOOTH_HINT, GL_DONT_CARE);
}

void TOGLwin::resizeGL(int w, int h) {
  const qreal dpr = devicePixelRatioF();
  const GLint width = static_cast<GLint>(std::lround(w * dpr));
  const GLint height = static_cast<GLint>(std::lround(h * dpr));
  const double aspect = static_cast<double>(width) / height;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Near 0 clips nothing in depth: every point in front of the eye is drawn,
  // also beyond the far distance.
  gluPerspective(45.0, aspect, 0.0, 100.0);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Guarded([] { repository->SetView(); });
  glFlush();
  // Qt paints the resized window itself once this returns.
  Invalidate(this);
}

void TOGLwin::paintGL() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Guarded([] {
    repository->SetView();
    repository->Draw();
  });
  glFlush();
  // "No colour" draws no outline; the rectangle still selects.
  if (bandVisible_ && RectColor != ColorNone) DrawRubberBand();
  // The single points go over the finished frame, in 2-D window graphics.
  Guarded([this] {
    if (repository->ActiveSingles != nullptr) DrawSinglePoints(this, *repository->ActiveSingles);
  });
}

// One-pixel outline through the pixels of the dragged corners, over the
// frame, in window coordinates; the matrices of the scene are kept.
void TOGLwin::DrawRubberBand() {
  const qreal dpr = devicePixelRatioF();
  const double w = static_cast<double>(std::lround(width() * dpr));  // whole pixels
  const double h = ClientHeight();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glLineWidth(1);
  glColor3ub(static_cast<GLubyte>(RectColor & 0xFF), static_cast<GLubyte>((RectColor >> 8) & 0xFF),
             static_cast<GLubyte>((RectColor >> 16) & 0xFF));
  const double l = band_.left() + 0.5, r = band_.right() + 0.5;
  const double t = h - band_.top() - 0.5, b = h - band_.bottom() - 0.5;
  glBegin(GL_LINE_LOOP);
  glVertex2d(l, t);
  glVertex2d(r, t);
  glVertex2d(r, b);
  glVertex2d(l, b);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void TOGLwin::mousePressEvent(QMouseEvent* event) {
  int32_t x, y;
  DevicePos(event->position(), x, y);
  const Qt::MouseButton button = event->button();
  Guarded([&] { FormMouseDown(button, x, y); });
}

void TOGLwin::mouseMoveEvent(QMouseEvent* event) {
  int32_t x, y;
  DevicePos(event->position(), x, y);
  const unsigned set = ShiftState(event->modifiers(), event->buttons());
  Guarded([&] { FormMouseMove(set, x, y); });
}

void TOGLwin::mouseReleaseEvent(QMouseEvent* event) {
  int32_t x, y;
  DevicePos(event->position(), x, y);
  const Qt::MouseButton button = event->button();
  Guarded([&] { FormMouseUp(button, x, y); });
}

void TOGLwin::wheelEvent(QWheelEvent* event) {
  // Qt turns the vertical wheel into a horizontal one while Alt is held.
  const QPoint a = event->angleDelta();
  const int delta = a.y() != 0 ? a.y() : a.x();
  const unsigned set = ShiftState(event->modifiers(), event->buttons());
  Guarded([&] { FormMouseWheel(delta, set); });
}

void TOGLwin::keyReleaseEvent(QKeyEvent* event) {
  // A held key repeats its release; the key went up only once.
  if (event->isAutoRepeat()) return;
  const int key = event->key();
  Guarded([&] { FormKeyUp(key); });
}

void TOGLwin::changeEvent(QEvent* event) {
  QOpenGLWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) Guarded([this] { FormPaint(); });
}

void TOGLwin::FormMouseDown(Qt::MouseButton button, int32_t x, int32_t y) {
  switch (button) {
    case Qt::LeftButton:
      LeftAnchor = {x, y};
      break;
    case Qt::RightButton:
      RightAnchor = {x, y};
      break;
    case Qt::MiddleButton: {
      std::string message;
      if (TargetInView(*repository, x, ClientHeight() - y, message)) Invalidate(this);
      Log(message);
      break;
    }
    default:
      break;
  }
}

void TOGLwin::FormMouseMove(unsigned set, int32_t x, int32_t y) {
  if (set & ssRight) {
    const int32_t dx = x - RightAnchor.X;
    const int32_t dy = y - RightAnchor.Y;
    if (set == ssRight)
      repository->MoveEye(dx, dy, true);
    else if (set == (ssRight | ssShift))
      repository->MoveEye(dx, dy, false);
    else if (set == (ssRight | ssCtrl))
      repository->MoveTarget(dx, dy, true);
    else if (set == (ssRight | ssCtrl | ssShift))
      repository->MoveTarget(dx, dy, false);
    RightAnchor = {x, y};
    Invalidate(this);
  }
  if (set == ssLeft) {
    // The next paint draws the scene and over it this rectangle, which so
    // replaces the previous one.
    band_.setCoords(std::min(LeftAnchor.X, x), std::min(LeftAnchor.Y, y),
                    std::max(LeftAnchor.X, x), std::max(LeftAnchor.Y, y));
    bandVisible_ = true;
    Invalidate(this);
    PumpMessages();
  }
}

void TOGLwin::FormMouseUp(Qt::MouseButton button, int32_t x, int32_t y) {
  if (button == Qt::LeftButton) {
    bandVisible_ = false;
    if (x == LeftAnchor.X && y == LeftAnchor.Y) {
      Click(x, ClientHeight() - y);
      FormPaint();
      PumpMessages();
    } else {
      RectangleSelection(x, y);
    }
  }
  // Every release, of any button, so the panel's counts follow every pick.
  if (fRepository != nullptr) fRepository->FillGrid();
}

void TOGLwin::Click(int32_t x, int32_t y) {
  const TClickResult result = ClickInView(*repository, workmode->Mode, x, y);
  if (result.SinglePoints && SinglePoints != nullptr) SinglePoints->ShowActive();
  if (result.Repaint) Invalidate(this);
}

void TOGLwin::RectangleSelection(int32_t x, int32_t y) {
  const int32_t h = ClientHeight();
  const int32_t left = std::min(x, LeftAnchor.X), right = std::max(x, LeftAnchor.X);
  const int32_t top = h - std::min(y, LeftAnchor.Y), bottom = h - std::max(y, LeftAnchor.Y);
  SelectRectangle(*repository, workmode->Mode, fSelect->SelectionMode(), top, left, bottom, right);
  Invalidate(this);
}

void TOGLwin::FormMouseWheel(int delta, unsigned set) {
  repository->Zoom(delta > 0 ? -1 : 1, set != ssShift);
  Invalidate(this);
}

void TOGLwin::FormKeyUp(int key) {
  switch (key) {
    case Qt::Key_N: fSelect->SetSelectionMode(smNew); break;
    case Qt::Key_P: fSelect->SetSelectionMode(smAdd); break;
    case Qt::Key_O: fSelect->SetSelectionMode(smDelete); break;
    case Qt::Key_I: fSelect->SetSelectionMode(smInvert); break;
    case Qt::Key_S: {
      std::string text;
      repository->SelectedCountText(text);
      Log(text);
      break;
    }
    case Qt::Key_Escape: repository->ClearSelection(); break;
    default: break;
  }
  FormPaint();
  PumpMessages();
}
