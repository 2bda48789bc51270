// The fitting window: the user picks a figure and starts the fitting program
// on the selected points of the active cloud; its report goes to the
// protocol window.
#pragma once

#include <QList>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;
class TEscapeKey;

class TfKelmo : public QWidget {
  Q_OBJECT
 public:
  explicit TfKelmo(QWidget* parent = nullptr);

  // The compute command. The windows keep answering while the fit waits for
  // another one in the program's folder and while the fitting program runs;
  // a second press meanwhile starts nothing.
  void SpeedButton6Click();
  // Stops the fit in progress, if any (the cancel button, Esc). quietly: the
  // program is ending, and the protocol window stays as it is.
  void CancelFit(bool quietly = false);
  // The chosen figure's item, -1 when none is chosen.
  int ItemIndex() const;

  // One picture of 200 x 120 pixels per figure, drawn by the program.
  static QPixmap FigurePicture(int figure);

  QListWidget* ListView1;
  QList<QPixmap> ImageList1;
  QLabel* LabeledEdit1Label;
  QLineEdit* LabeledEdit1;  // the fixed radius of "Sphere with Radius"
  QToolButton* SpeedButton6;
  QToolButton* CancelButton;  // enabled while a fit is in progress
  TEscapeKey* EscapeKey;      // Esc stops a fit in progress

 private:
  class FitInProgress;
  bool fitting_ = false;
  bool cancelled_ = false;
  bool quiet_ = false;
};

extern TfKelmo* fKelmo;
