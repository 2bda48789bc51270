#include "unitFunctions.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "UiSupport.h"

TfFunctions* fFunctions = nullptr;

TfFunctions::TfFunctions(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fFunctions", QString());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(NewSpeedButton(this, "SpeedButton21"));  // point info
  layout->addWidget(NewSpeedButton(this, "SpeedButton3"));   // cloud info
  layout->addWidget(NewSpeedButton(this, "SpeedButton7"));   // selected count
  QGroupBox* distance = NewGroupBox(this, "GroupBox1");
  auto* distanceLayout = new QVBoxLayout(distance);
  distanceLayout->addWidget(NewSpeedButton(distance, "SpeedButton1"));  // slope
  distanceLayout->addWidget(NewSpeedButton(distance, "SpeedButton2"));  // horizontal
  distanceLayout->addWidget(NewSpeedButton(distance, "SpeedButton4"));  // vertical
  layout->addWidget(distance);
  QGroupBox* angle = NewGroupBox(this, "GroupBox2");
  auto* angleLayout = new QVBoxLayout(angle);
  angleLayout->addWidget(NewSpeedButton(angle, "SpeedButton5"));  // zenith
  angleLayout->addWidget(NewSpeedButton(angle, "SpeedButton6"));  // direction
  layout->addWidget(angle);
  layout->addStretch();
  resize(96, 297);
}
