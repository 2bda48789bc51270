// The selection panel: whole-cloud selection buttons and the rectangle mode
// of the view window.
#pragma once

#include <QWidget>

class TRadioGroup;

class TfSelect : public QWidget {
  Q_OBJECT
 public:
  explicit TfSelect(QWidget* parent = nullptr);
  TRadioGroup* RadioGroup1;  // rectangle mode: new, add, delete, invert

  // The chosen rectangle mode (TSelectionMode order), -1 when none is chosen.
  int SelectionMode() const;
  void SetSelectionMode(int mode);
};

extern TfSelect* fSelect;
