// The settings window: camera steps, point sizes, pick distance, rectangle
// colour and the look of the single points.
#pragma once

#include <QWidget>

class TfSettings : public QWidget {
  Q_OBJECT
 public:
  explicit TfSettings(QWidget* parent = nullptr);
};

extern TfSettings* fSettings;
