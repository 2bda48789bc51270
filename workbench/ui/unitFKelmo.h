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

class TfKelmo : public QWidget {
  Q_OBJECT
 public:
  explicit TfKelmo(QWidget* parent = nullptr);

  // The compute command.
  void SpeedButton6Click();
  // The chosen figure's item, -1 when none is chosen.
  int ItemIndex() const;

  // One picture of 200 x 120 pixels per figure, drawn by the program.
  static QPixmap FigurePicture(int figure);

  QListWidget* ListView1;
  QList<QPixmap> ImageList1;
  QLabel* LabeledEdit1Label;
  QLineEdit* LabeledEdit1;  // the fixed radius of "Sphere with Radius"
  QToolButton* SpeedButton6;
};

extern TfKelmo* fKelmo;
