#include "UnitOmbrik.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "LangPack.h"
#include "UiSupport.h"

TfOmbrik* fOmbrik = nullptr;

namespace {
constexpr int SurfaceTexts = 133;  // "Plane" .. "Eliptic Cone"
constexpr int SurfaceKinds = 6;
constexpr int SphereKind = 1;
}  // namespace

TfOmbrik::TfOmbrik(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fOmbrik", QString());
  auto* layout = new QGridLayout(this);
  layout->addWidget(NewGroupBox(this, "GroupBox1"), 0, 0);  // scanner
  layout->addWidget(NewGroupBox(this, "GroupBox2"), 0, 1, 2, 1);  // scanning
  layout->addWidget(NewGroupBox(this, "GroupBox3"), 0, 2, 2, 1);  // surface
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(false);
  for (int i = 0; i < SurfaceKinds; ++i)
    ComboBox1->addItem(FromText(lpack != nullptr ? lpack->Text(SurfaceTexts + i)
                                                 : TLangPack::DefaultText(SurfaceTexts + i)));
  ComboBox1->setCurrentIndex(SphereKind);
  auto* bottom = new QVBoxLayout;
  bottom->addWidget(ComboBox1);
  bottom->addWidget(NewBitBtn(this, "BitBtn1"));  // scan
  layout->addLayout(bottom, 1, 0);
  resize(585, 241);
}
