// The move/copy dialog: the user picks the cloud that receives the selected
// or the hidden points of the active cloud. The close box cancels.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class TRepository;

class TfSendTo : public QDialog {
  Q_OBJECT
 public:
  explicit TfSendTo(QWidget* parent = nullptr);

  // Lists every cloud, keeps the arguments and runs the dialog modally.
  // copy: copy the points to the chosen cloud; del: then delete them from
  // the active cloud; selected: the selected points, else the hidden ones.
  void ShowFor(TRepository* repo, bool copy, bool del, bool selected);
  // Carries out what ShowFor was asked for, to the chosen cloud.
  void Transfer();
  void BitBtn1Click();

  QComboBox* ComboBox1;
  QPushButton* BitBtn1;

  // The arguments of the last opening.
  TRepository* Repository = nullptr;  // not owned
  bool CopyFlag = false;
  bool DeleteFlag = false;
  bool SelectedFlag = false;
};

extern TfSendTo* fSendTo;
