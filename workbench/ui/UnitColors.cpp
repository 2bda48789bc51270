#include "UnitColors.h"

#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QPixmap>
#include <QVBoxLayout>

#include "Typesy.h"
#include "UiSupport.h"

TfColors* fColors = nullptr;

TfColors::TfColors(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fColors", QString());
  auto* layout = new QVBoxLayout(this);
  QGroupBox* change = NewGroupBox(this, "GroupBox1");
  auto* changeLayout = new QVBoxLayout(change);
  changeLayout->addWidget(NewSpeedButton(change, "SpeedButton1"));  // selected
  changeLayout->addWidget(NewSpeedButton(change, "SpeedButton2"));  // not selected
  layout->addWidget(change);
  QGroupBox* generate = NewGroupBox(this, "GroupBox2");
  auto* generateLayout = new QVBoxLayout(generate);
  generateLayout->addWidget(NewSpeedButton(generate, "SpeedButton3"));  // number
  generateLayout->addWidget(NewSpeedButton(generate, "SpeedButton4"));  // intensity
  layout->addWidget(generate);
  layout->addWidget(NewSpeedButton(this, "SpeedButton21"));  // random colours

  ComboBoxEx1 = new QComboBox(this);
  ComboBoxEx1->setObjectName(QStringLiteral("ComboBoxEx1"));
  ComboBoxEx1->setEditable(false);
  ComboBoxEx1->setMaxVisibleItems(7);
  for (uint8_t i = 0; i < 7; ++i) {
    TVec3 c{};
    ColorOfIndex(i, c);
    QPixmap swatch(12, 12);
    swatch.fill(QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                 static_cast<float>(c[2])));
    ComboBoxEx1->addItem(QIcon(swatch), QString());
  }
  layout->addWidget(ComboBoxEx1);
  layout->addStretch();
  resize(96, sizeHint().height());
}
