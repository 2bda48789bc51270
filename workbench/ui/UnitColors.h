// The colours window: colour buttons, colour ramps, the random colours, and
// the current colour that new lines and triangulation edges take.
#pragma once

#include <QWidget>

#include <cstdint>

class QComboBox;
class QGroupBox;

class TfColors : public QWidget {
  Q_OBJECT
 public:
  explicit TfColors(QWidget* parent = nullptr);
  QComboBox* ComboBoxEx1;  // the current colour; item i is colour index i
  QGroupBox* GroupBox1;    // a click on its frame: ten intensity bands by number

  // The colour index of the current item; no chosen item (-1) gives 255,
  // which is white.
  uint8_t ColorIndex() const;
  // Makes item i the current colour (as a pick in the list does).
  void SetColorIndex(int i);

  void SpeedButton1Click();   // colour the selected items
  void SpeedButton2Click();   // colour the unselected items
  void SpeedButton3Click();   // ramp by point number
  void SpeedButton4Click();   // ramp by intensity
  void GroupBox1Click();      // intensity bands by number, then the ramp
  void SpeedButton21Click();  // random colours on or off

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow: back to white
  bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TfColors* fColors;
