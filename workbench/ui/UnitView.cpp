#include "UnitView.h"

#include <QVBoxLayout>

#include "UiSupport.h"

TfView* fView = nullptr;

TfView::TfView(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fView", QString());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(NewLabel(this, "Label3"));  // target
  layout->addWidget(NewLabel(this, "Label4"));  // eye
  layout->addWidget(NewLabel(this, "Label1"));  // distance
  layout->addStretch();
  layout->addWidget(NewSpeedButton(this, "SpeedButton21"));  // initial view
  resize(113, 339);
}
