#include "UnitSettings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "UiSupport.h"

TfSettings* fSettings = nullptr;

namespace {

// A framed group of labelled rows.
QGroupBox* Group(QWidget* parent, const char* name, std::initializer_list<const char*> labels) {
  QGroupBox* g = NewGroupBox(parent, name);
  auto* layout = new QVBoxLayout(g);
  for (const char* label : labels) layout->addWidget(NewLabel(g, label));
  return g;
}

}  // namespace

TfSettings::TfSettings(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fSettings", QString());
  auto* layout = new QGridLayout(this);
  layout->addWidget(Group(this, "GroupBox1", {"Label3", "Label2"}), 0, 0);  // angle steps
  layout->addWidget(Group(this, "GroupBox2", {"Label4", "Label1"}), 0, 1);  // distance steps
  layout->addWidget(Group(this, "GroupBox3", {"Label8", "Label7"}), 1, 0);  // point sizes
  layout->addWidget(Group(this, "GroupBox4", {"Label6", "Label5"}), 1, 1);  // selection
  layout->addWidget(Group(this, "GroupBox5", {"Label10", "Label9", "Label11"}), 2, 0, 1, 2);
  layout->addWidget(NewBitBtn(this, "BitBtn1"), 3, 0, 1, 2);  // apply
  resize(377, 353);
}
