// The functions panel: information and measurements of the active cloud,
// answered in the message log.
#pragma once

#include <QWidget>

class TfFunctions : public QWidget {
  Q_OBJECT
 public:
  explicit TfFunctions(QWidget* parent = nullptr);
};

extern TfFunctions* fFunctions;
