// The protocol window: the whole text of the fitting program's report.
#pragma once

#include <QWidget>

#include <string>

class QPlainTextEdit;
class QToolBar;
class QToolButton;

class TfProtokol : public QWidget {
  Q_OBJECT
 public:
  explicit TfProtokol(QWidget* parent = nullptr);

  void ToolButton2Click();  // clears the report
  // Replaces the report by text (the fitting program's output file).
  void ShowText(const std::string& text);

  QToolBar* ToolBar1;
  QToolButton* ToolButton1;  // no action
  QToolButton* ToolButton2;
  QPlainTextEdit* Memo1;
};

extern TfProtokol* fProtokol;
