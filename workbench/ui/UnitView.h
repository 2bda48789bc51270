// The views panel: arrow buttons that move the camera of the active cloud.
#pragma once

#include <QWidget>

class TfView : public QWidget {
  Q_OBJECT
 public:
  explicit TfView(QWidget* parent = nullptr);
};

extern TfView* fView;
