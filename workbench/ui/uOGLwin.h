// The view window: the active cloud in 3-D. Its repaint, FormPaint, is the
// repaint every command calls after it changed the active cloud.
#pragma once

#include <QWidget>

class TOGLwin : public QWidget {
  Q_OBJECT
 public:
  explicit TOGLwin(QWidget* parent = nullptr);
  // Paints the window at once when it is visible.
  void FormPaint();
};

extern TOGLwin* OGLwin;
