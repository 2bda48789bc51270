/*
 * A modal dialog that lists every cloud of a repository by index and name, then moves or copies
 * the active cloud's selected or hidden points to the one picked. ShowFor stores the repository
 * and the three flags, fills the list and blocks in exec. The button runs Transfer with those
 * stored values, then closes the dialog as accepted. Transfer always repaints the view window and
 * refills the repository grid, whether or not any points went.
 */
#include "UnitSendTo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "UiSupport.h"
#include "UnitRepGrid.h"
#include "UnitRepository.h"
#include "uOGLwin.h"

TfSendTo* fSendTo = nullptr;

TfSendTo::TfSendTo(QWidget* parent) : QDialog(parent) {
  MakeToolWindow(this, "fSendTo", QStringLiteral("Přesunout/kopírovat"));
  setModal(true);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(NewLabel(this, "Label1", QStringLiteral("Přesunout/kopírovat do: ")));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(false);  // a list of the clouds, no free text
  layout->addWidget(ComboBox1, 1);
  BitBtn1 = NewBitBtn(this, "BitBtn1", QStringLiteral("Provést"));
  BitBtn1->setAutoDefault(false);
  layout->addWidget(BitBtn1);
  connect(BitBtn1, &QPushButton::clicked, this, GuardedSlot([this] { BitBtn1Click(); }));
  resize(497, 41);
}

void TfSendTo::ShowFor(TRepository* repo, bool copy, bool del, bool selected) {
  hide();  // shown modally only from the hidden state
  ComboBox1->clear();
  for (int32_t i = 0; repo != nullptr && i < repo->Count(); ++i)
    ComboBox1->addItem(FromText(std::to_string(i) + ": " + repo->CloudName(i)));
  Repository = repo;
  CopyFlag = copy;
  DeleteFlag = del;
  SelectedFlag = selected;
  ComboBox1->setCurrentIndex(0);
  exec();
}

void TfSendTo::Transfer() {
  const int k = ComboBox1->currentIndex();
  TRepository* repo = Repository;
  // The picked index must be a valid cloud other than the active one; otherwise no points move.
  if (repo != nullptr && repo->IsValidIndex(k) && k != repo->ActiveIndex()) {
    // A move deletes only what reached the target: points are never lost.
    bool copied = false;
    if (CopyFlag) copied = SelectedFlag ? repo->CopySelectedTo(k) : repo->CopyHiddenTo(k);
    if (DeleteFlag && (copied || !CopyFlag)) {
      if (SelectedFlag)
        repo->DeleteSelected();
      else
        repo->DeleteHidden();
    }
  }
  if (OGLwin != nullptr) OGLwin->FormPaint();
  if (fRepository != nullptr) fRepository->FillGrid();
  PumpMessages();
}

void TfSendTo::BitBtn1Click() {
  Transfer();
  done(QDialog::Accepted);
}
