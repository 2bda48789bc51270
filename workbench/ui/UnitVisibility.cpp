#include "UnitVisibility.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "UiSupport.h"

TfVisibility* fVisibility = nullptr;

TfVisibility::TfVisibility(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fVisibility", QString());
  auto* layout = new QVBoxLayout(this);
  QGroupBox* hide = NewGroupBox(this, "GroupBox1");
  auto* hideLayout = new QVBoxLayout(hide);
  hideLayout->addWidget(NewSpeedButton(hide, "SpeedButton1"));  // selected
  hideLayout->addWidget(NewSpeedButton(hide, "SpeedButton2"));  // not selected
  layout->addWidget(hide);
  QGroupBox* show = NewGroupBox(this, "GroupBox2");
  auto* showLayout = new QVBoxLayout(show);
  showLayout->addWidget(NewSpeedButton(show, "SpeedButton3"));  // hidden
  layout->addWidget(show);
  layout->addStretch();
  resize(96, sizeHint().height());
}
