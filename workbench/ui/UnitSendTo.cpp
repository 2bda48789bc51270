#include "UnitSendTo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "UiSupport.h"

TfSendTo* fSendTo = nullptr;

TfSendTo::TfSendTo(QWidget* parent) : QDialog(parent) {
  MakeToolWindow(this, "fSendTo", QStringLiteral("Přesunout/kopírovat"));
  setModal(true);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(NewLabel(this, "Label1", QStringLiteral("Přesunout/kopírovat do: ")));
  auto* clouds = new QComboBox(this);
  clouds->setObjectName(QStringLiteral("ComboBox1"));
  clouds->setEditable(false);
  layout->addWidget(clouds, 1);
  layout->addWidget(NewBitBtn(this, "BitBtn1", QStringLiteral("Provést")));
  resize(497, 41);
}
