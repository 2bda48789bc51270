/*
 * Builds a tool window with two framed groups. One holds buttons that hide the selected or the
 * unselected points of the repository; the other holds a button that shows all hidden points
 * again. Each button repaints the view window and runs one pass of the message loop after its
 * command.
 */
#include "UnitVisibility.h"

#include <QGroupBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "UiSupport.h"
#include "UnitRepository.h"
#include "uOGLwin.h"

TfVisibility* fVisibility = nullptr;

namespace {

void AfterCommand() {
  if (OGLwin != nullptr) OGLwin->FormPaint();
  PumpMessages();
}

// Adds the button to the group's own layout, so each group needs its layout before its first
// button.
QToolButton* Button(QGroupBox* box, const char* name) {
  QToolButton* b = NewSpeedButton(box, name);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  box->layout()->addWidget(b);
  return b;
}

}  // namespace

TfVisibility::TfVisibility(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fVisibility", QString());
  auto* layout = new QVBoxLayout(this);
  QGroupBox* hide = NewGroupBox(this, "GroupBox1");
  // The layout belongs to the group; Button reaches it through layout().
  new QVBoxLayout(hide);
  QToolButton* hideSelected = Button(hide, "SpeedButton1");
  QToolButton* hideUnselected = Button(hide, "SpeedButton2");
  layout->addWidget(hide);
  QGroupBox* show = NewGroupBox(this, "GroupBox2");
  new QVBoxLayout(show);
  QToolButton* showHidden = Button(show, "SpeedButton3");
  layout->addWidget(show);
  layout->addStretch();
  // Hiding also unselects what it hides.
  connect(hideSelected, &QToolButton::clicked, this, GuardedSlot([] {
            repository->Hide(0);
            AfterCommand();
          }));
  connect(hideUnselected, &QToolButton::clicked, this, GuardedSlot([] {
            repository->Hide(1);
            AfterCommand();
          }));
  connect(showHidden, &QToolButton::clicked, this, GuardedSlot([] {
            repository->ShowAll();
            AfterCommand();
          }));
  resize(96, sizeHint().height());
}
