// The single-points window: the active cloud's single points in a grid, with
// buttons to delete all of them, delete one, or exchange two (which
// renumbers them). Also the two bridges between the model's list and the
// windows: the grid fill and the drawing of crosses over the view.
#pragma once

#include <QWidget>

#include <cstdint>

class QComboBox;
class QToolButton;
class TSingleSelect;
class TStringGrid;

class TSinglePoints : public QWidget {
  Q_OBJECT
 public:
  explicit TSinglePoints(QWidget* parent = nullptr);

  TStringGrid* StringGrid1;
  QToolButton* SpeedButton1;  // clear all
  QToolButton* SpeedButton2;  // delete the chosen row's point
  QToolButton* SpeedButton3;  // interchange: asks for the other number
  QComboBox* ComboBox1;       // that other number
  QToolButton* SpeedButton4;  // OK of the interchange

  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();

  // Top row of the grid's selection.
  int SelectedRow() const;

  // Fills the grid from the active cloud's list, which it then shows.
  void ShowActive();
  // Whether the grid shows the active cloud's list.
  bool ShowsActive() const;
  // Refills the grid when another list became active since it was filled;
  // every change of the active cloud passes here.
  void FollowActive();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  uint64_t shownSerial_ = 0;  // the list the grid was filled from; 0 for none
};

extern TSinglePoints* SinglePoints;

// Shows a list in a grid, as the list's grid text lays it out.
void FillGrid(const TSingleSelect& list, TStringGrid* grid);
// Draws the list's crosses and numbers on a widget that is painting now
// (the view window, at the end of its paint).
void DrawSinglePoints(QWidget* form, const TSingleSelect& list);
