// The scanner dialog: parameters of the scanner, the scanning and the
// surface, the surface kind and the Scan button.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "UiSupport.h"

class QComboBox;
class QGroupBox;
class QPushButton;

// A key/value list: row 0 holds the column titles, every further row a key
// the user cannot edit and a value the user types.
class TValueListEditor : public TStringGrid {
  Q_OBJECT
 public:
  TValueListEditor(QWidget* parent, const char* name);

  void SetTitles(const QString& key, const QString& value);
  // Leaves the title row alone.
  void ClearRows();
  void InsertRow(const QString& key, const QString& value);
  int RowCount() const { return rowCount(); }  // the title row included
  QString Keys(int row) const { return Cell(0, row); }
  QString Values(int row) const { return Cell(1, row); }
  void SetValue(int row, const QString& text);
  // The values of rows 1 onward, as the model's 8-bit texts.
  std::vector<std::string> ValueTexts() const;
};

class TfOmbrik : public QWidget {
  Q_OBJECT
 public:
  explicit TfOmbrik(QWidget* parent = nullptr);

  void FormCreate();        // titles and default rows of the three lists
  void ComboBox1Change();   // the user picked a kind: rebuilds PlochaV
  void BitBtn1Click();      // Scan

  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QGroupBox* GroupBox3;
  TValueListEditor* SkenerV;     // scanner
  TValueListEditor* SkenovaniV;  // scanning
  TValueListEditor* PlochaV;     // surface, rows of the chosen kind
  QComboBox* ComboBox1;  // the surface kind, 0 plane .. 5 elliptic cone
  QPushButton* BitBtn1;

 private:
  void FillSurface(int kind);
};

extern TfOmbrik* fOmbrik;
