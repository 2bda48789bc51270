#include "SinglePts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "UiSupport.h"

TSinglePoints* SinglePoints = nullptr;

TSinglePoints::TSinglePoints(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "SinglePoints", QStringLiteral("SinglePoints"));
  auto* layout = new QVBoxLayout(this);
  StringGrid1 = new TStringGrid(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setColumnCount(4);
  StringGrid1->setRowCount(1);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  layout->addWidget(StringGrid1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(NewSpeedButton(this, "SpeedButton1"));  // clear all
  buttons->addWidget(NewSpeedButton(this, "SpeedButton2"));  // delete
  buttons->addWidget(NewSpeedButton(this, "SpeedButton3"));  // interchange
  auto* numbers = new QComboBox(this);
  numbers->setObjectName(QStringLiteral("ComboBox1"));
  numbers->hide();
  buttons->addWidget(numbers);
  QToolButton* ok = NewSpeedButton(this, "SpeedButton4", QStringLiteral("OK"));
  ok->hide();
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  resize(424, 210);
}
