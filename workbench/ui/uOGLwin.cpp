#include "uOGLwin.h"

#include <QGuiApplication>
#include <QScreen>

#include "UiSupport.h"

TOGLwin* OGLwin = nullptr;

TOGLwin::TOGLwin(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("OGLwin"));
  setWindowTitle(QStringLiteral("OGLwin"));
  setCursor(Qt::CrossCursor);
  resize(800, 600);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TOGLwin::FormPaint() { RepaintNow(this); }
