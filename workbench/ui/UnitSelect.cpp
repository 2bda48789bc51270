#include "UnitSelect.h"

#include <QVBoxLayout>

#include "UiSupport.h"

TfSelect* fSelect = nullptr;

TfSelect::TfSelect(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fSelect", QString());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(NewSpeedButton(this, "SpeedButton1"));  // clear all
  layout->addWidget(NewSpeedButton(this, "SpeedButton2"));  // select all
  layout->addWidget(NewSpeedButton(this, "SpeedButton3"));  // invert all
  RadioGroup1 = new TRadioGroup(this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  layout->addWidget(RadioGroup1);
  layout->addStretch();
  resize(96, sizeHint().height());
}
