// The repository panel: every cloud in a grid, and the commands across
// clouds. The point commands act on the active cloud whichever row is
// chosen; only Activate and Whole holder use the chosen row.
#pragma once

#include <QWidget>

class QEvent;
class QMenu;
class QToolButton;
class TStringGrid;

class TfRepository : public QWidget {
  Q_OBJECT
 public:
  explicit TfRepository(QWidget* parent = nullptr);

  // Writes the repository's list into StringGrid1. Every command that changes
  // clouds calls it; so does the view window after each mouse release.
  void FillGrid();

  // ---- commands (the buttons and menu items run these, guarded)
  void FormActivate();
  void SpeedButton6Click();  // Add
  void SpeedButton5Click();  // Activate the cloud of the chosen row
  void SelectedClick();      // move the selected points
  void invisibleClick();     // move the hidden points
  void MenuItem6Click();     // copy the selected points
  void MenuItem7Click();     // copy the hidden points
  void MenuItem1Click();     // delete the selected points
  void MenuItem2Click();     // delete the hidden points
  void allClick();           // delete every visible point
  void vetev1Click();        // delete the cloud of the chosen row

  TStringGrid* StringGrid1;
  QMenu* PopupMenu1;  // move
  QMenu* PopupMenu2;  // delete
  QMenu* PopupMenu3;  // save (no actions)
  QMenu* PopupMenu4;  // copy

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // The chosen row less the heading: the cloud it shows (-1 and below for
  // none).
  int ChosenCloud() const;
  // Repaint of the view window, grid and one pass of the message loop after
  // a change of the active cloud's points.
  void AfterPointCommand();
};

extern TfRepository* fRepository;
