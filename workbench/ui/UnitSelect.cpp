/*
 * Builds a narrow tool window with three full-width buttons and a radio group below them. The
 * buttons clear, select or invert the repository's selection, then repaint the view window and run
 * one pass of the message loop. The radio group only holds the rectangle mode, which is read and
 * set through SelectionMode and SetSelectionMode.
 */
#include "UnitSelect.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "UiSupport.h"
#include "UnitRepository.h"
#include "uOGLwin.h"

TfSelect* fSelect = nullptr;

namespace {

// Repaints only when the view window exists; the message pass runs either way.
void AfterCommand() {
  if (OGLwin != nullptr) OGLwin->FormPaint();
  PumpMessages();
}

}  // namespace

// Returns the radio group's index unchanged, so -1 means no choice; SetSelectionMode passes its
// value straight back.
int TfSelect::SelectionMode() const { return RadioGroup1->ItemIndex(); }

void TfSelect::SetSelectionMode(int mode) { RadioGroup1->SetItemIndex(mode); }

TfSelect::TfSelect(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fSelect", QString());
  auto* layout = new QVBoxLayout(this);
  QToolButton* clear = NewSpeedButton(this, "SpeedButton1");
  QToolButton* all = NewSpeedButton(this, "SpeedButton2");
  QToolButton* invert = NewSpeedButton(this, "SpeedButton3");
  for (QToolButton* b : {clear, all, invert}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(b);
  }
  // Points and lines alike.
  connect(clear, &QToolButton::clicked, this, GuardedSlot([] {
            repository->ClearSelection();
            AfterCommand();
          }));
  connect(all, &QToolButton::clicked, this, GuardedSlot([] {
            repository->SelectAll();
            AfterCommand();
          }));
  connect(invert, &QToolButton::clicked, this, GuardedSlot([] {
            repository->InvertSelection();
            AfterCommand();
          }));
  RadioGroup1 = new TRadioGroup(this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  layout->addWidget(RadioGroup1);
  layout->addStretch();
  resize(96, sizeHint().height());
}
