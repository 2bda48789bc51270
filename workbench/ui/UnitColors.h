// The colours window: colour buttons, colour ramps, the random colours, and
// the current colour that new lines and triangulation edges take.
#pragma once

#include <QWidget>

class QComboBox;

class TfColors : public QWidget {
  Q_OBJECT
 public:
  explicit TfColors(QWidget* parent = nullptr);
  QComboBox* ComboBoxEx1;  // the current colour; item i is colour index i
};

extern TfColors* fColors;
