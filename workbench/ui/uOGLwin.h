// The view window: the active cloud in 3-D, drawn with OpenGL 1.1 and GLU,
// and every mouse, wheel and key rule that turns input on it into camera
// moves, picks and rectangle selections. Its repaint, FormPaint, is the
// repaint every command calls after it changed the active cloud.
#pragma once

#include <QOpenGLWidget>
#include <QRect>

#include <cstdint>

class TOGLwin : public QOpenGLWidget {
  Q_OBJECT
 public:
  explicit TOGLwin(QWidget* parent = nullptr);

  // Paints the window at once when it is visible.
  void FormPaint();

  struct TAnchor {
    int32_t X = 0;
    int32_t Y = 0;
  };

  // Colour of the selection rectangle, red in the low byte.
  uint32_t RectColor = 0x800080;
  // Last left press; last right press or right-drag step (pixels from the
  // top-left corner of the client area).
  TAnchor LeftAnchor;
  TAnchor RightAnchor;

  // Client height in device pixels: window y = ClientHeight() - mouse Y.
  int32_t ClientHeight() const;

 protected:
  void initializeGL() override;  // InitGL
  void resizeGL(int w, int h) override;
  void paintGL() override;  // DrawScene
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FormMouseDown(Qt::MouseButton button, int32_t x, int32_t y);
  void FormMouseMove(unsigned set, int32_t x, int32_t y);
  void FormMouseUp(Qt::MouseButton button, int32_t x, int32_t y);
  void FormMouseWheel(int delta, unsigned set);
  void FormKeyUp(int key);
  void Click(int32_t x, int32_t y);
  void RectangleSelection(int32_t x, int32_t y);
  void DrawRubberBand();
  // Mouse position in device pixels from the top-left corner.
  void DevicePos(const QPointF& pos, int32_t& x, int32_t& y) const;

  // The rubber band of a left drag, drawn over the frame by the next paint.
  bool bandVisible_ = false;
  QRect band_;  // left, top, right, bottom in mouse coordinates, inclusive
};

extern TOGLwin* OGLwin;
