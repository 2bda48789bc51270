// The functions panel: information and measurements of the active cloud,
// answered in the message log. It computes nothing and keeps no state.
#pragma once

#include <QWidget>

class TfFunctions : public QWidget {
  Q_OBJECT
 public:
  explicit TfFunctions(QWidget* parent = nullptr);

  void SpeedButton21Click();  // the one selected point
  void SpeedButton3Click();   // statistics of the cloud
  void SpeedButton7Click();   // number of selected points
  void SpeedButton1Click();   // slope distance
  void SpeedButton2Click();   // horizontal distance
  void SpeedButton4Click();   // vertical distance
  void SpeedButton5Click();   // zenith angle
  void SpeedButton6Click();   // direction
};

extern TfFunctions* fFunctions;
