// The settings window: camera steps, point sizes, pick distance, rectangle
// colour and the look of the single points. Its choices reach the active
// cloud, the view window and the active cloud's single points only when
// "Use" is pressed, or at creation when a settings file exists; seven lists
// and the rectangle colour last from run to run in the settings file.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

#include "SettingsFile.h"
#include "Typesy.h"

class QComboBox;
class QPushButton;

class TfSettings : public QWidget {
  Q_OBJECT
 public:
  // Builds the lists with their defaults, then LoadSettings.
  explicit TfSettings(QWidget* parent = nullptr);
  // SaveSettings, every time.
  ~TfSettings() override;

  QComboBox* ComboBox1;  // big angle step (rad)
  QComboBox* ComboBox2;  // small angle step (rad)
  QComboBox* ComboBox3;  // big distance step (m)
  QComboBox* ComboBox4;  // small distance step (m)
  QComboBox* ComboBox5;  // pick distance (pixels)
  QComboBox* ComboBox6;  // size of ordinary points (pixels)
  QComboBox* ComboBox7;  // size of selected points (pixels)
  QComboBox* ComboBox8;  // half-size of a single point's cross (pixels)
  QComboBox* ComboBox9;  // font size of a single point's number
  QComboBox* ColorBox1;  // colour of the selection rectangle
  QComboBox* ColorBox2;  // colour of the single points
  QPushButton* BitBtn1;  // "Use"

  // The settings file: the executable's path with ".ini".
  static std::string FileName();

  // Reads the settings file when it holds good settings, then applies them;
  // a missing or bad file leaves the lists as they are and applies nothing.
  void LoadSettings();
  // Writes the current choices, applied or not. A failure changes nothing
  // else: the end of the run goes on.
  void SaveSettings();
  // Applies the current choices (the "Use" button).
  void BitBtn1Click();

  // What the lists choose now.
  TViewSettings ViewSettings() const;
  TSavedSettings Saved() const;
  // Colour value (red in the low byte) of a colour list's chosen item.
  static uint32_t ColorOf(const QComboBox* box);

 private:
  QComboBox* List(int n) const;  // ComboBox1 .. ComboBox9 by n = 0 .. 8
  void SetSaved(const TSavedSettings& s);
};

extern TfSettings* fSettings;
