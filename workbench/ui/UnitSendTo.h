// The move/copy dialog: the user picks the cloud that receives the points.
#pragma once

#include <QDialog>

class TfSendTo : public QDialog {
  Q_OBJECT
 public:
  explicit TfSendTo(QWidget* parent = nullptr);
};

extern TfSendTo* fSendTo;
