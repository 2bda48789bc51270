// The scanner dialog: parameters of the scanner, the scanning and the
// surface, the surface kind and the Scan button.
#pragma once

#include <QWidget>

class QComboBox;

class TfOmbrik : public QWidget {
  Q_OBJECT
 public:
  explicit TfOmbrik(QWidget* parent = nullptr);
  QComboBox* ComboBox1;  // the surface kind, 0 plane .. 5 elliptic cone
};

extern TfOmbrik* fOmbrik;
