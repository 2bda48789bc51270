// The protocol window: the whole text of the fitting program's report.
#pragma once

#include <QWidget>

class QPlainTextEdit;

class TfProtokol : public QWidget {
  Q_OBJECT
 public:
  explicit TfProtokol(QWidget* parent = nullptr);
  QPlainTextEdit* Memo1;
};

extern TfProtokol* fProtokol;
