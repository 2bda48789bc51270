// The fitting window: the user picks a figure and starts the fitting program.
#pragma once

#include <QWidget>

class TfKelmo : public QWidget {
  Q_OBJECT
 public:
  explicit TfKelmo(QWidget* parent = nullptr);
};

extern TfKelmo* fKelmo;
