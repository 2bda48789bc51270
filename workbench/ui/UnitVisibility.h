// The visibility panel: hide selected or unselected points, show them again.
#pragma once

#include <QWidget>

class TfVisibility : public QWidget {
  Q_OBJECT
 public:
  explicit TfVisibility(QWidget* parent = nullptr);
};

extern TfVisibility* fVisibility;
