/*
 * Builds the settings tool window from nine number lists and two colour lists, set out in framed
 * groups. BitBtn1Click turns the chosen items into view settings for the repository, the rectangle
 * colour of the view window and the look of the active cloud's single points, then repaints. The
 * settings file holds list positions, not numbers. LoadSettings sets them at construction and
 * applies them, and the destructor writes them back.
 */
#include "UnitSettings.h"

#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QPixmap>
#include <QPushButton>
#include <QtDebug>

#include <exception>
#include <stdexcept>

#include "UiSupport.h"
#include "SSelect.h"
#include "UnitRepository.h"
#include "uOGLwin.h"

TfSettings* fSettings = nullptr;

namespace {

QComboBox* NewList(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(false);  // a choice, never free typing
  return box;
}

// Items and starting position come from the shared table, so its Default must be a valid item
// index.
QComboBox* NumberList(QWidget* parent, const char* name, const TSettingsList& list) {
  QComboBox* box = NewList(parent, name);
  for (const std::string& item : list.Items) box->addItem(FromText(item));
  box->setCurrentIndex(list.Default);
  return box;
}

// Any item whose value equals the last standard colour's gets a transparent swatch. Every other
// value splits into red from the low byte, green from the next and blue from the third: 0x00FF00
// gives pure green.
QComboBox* ColorList(QWidget* parent, const char* name, int32_t chosen) {
  QComboBox* box = NewList(parent, name);
  for (const TStandardColor& c : StandardColors) {
    QPixmap swatch(12, 12);
    if (c.Value == StandardColors[StandardColorCount - 1].Value) {
      swatch.fill(Qt::transparent);
    } else {
      swatch.fill(QColor(static_cast<int>(c.Value & 0xFF), static_cast<int>((c.Value >> 8) & 0xFF),
                         static_cast<int>((c.Value >> 16) & 0xFF)));
    }
    box->addItem(QIcon(swatch), QString::fromLatin1(c.Name));
  }
  box->setCurrentIndex(chosen);
  return box;
}

// A framed group of rows, each a caption and its control.
QGroupBox* Group(QWidget* parent, const char* name,
                 std::initializer_list<std::pair<const char*, QWidget*>> rows) {
  QGroupBox* g = NewGroupBox(parent, name);
  auto* layout = new QGridLayout(g);
  int row = 0;
  for (const auto& [label, control] : rows) {
    layout->addWidget(NewLabel(g, label), row, 0);
    // Moves the control into the group, since it was made with the window as parent. Each pair
    // takes one grid row, caption in column 0 and control in column 1.
    control->setParent(g);
    layout->addWidget(control, row, 1);
    ++row;
  }
  return g;
}

// The number an item of a list stands for; the lists hold nothing else.
long double ItemNumber(const QComboBox* box) {
  // Parses the shown text with ReadCommaNumber. Text that is no number throws runtime_error naming
  // the list, which ends the calling command.
  long double value = 0;
  if (!ReadCommaNumber(ToText(box->currentText()), value))
    throw std::runtime_error("No number chosen in " + box->objectName().toStdString());
  return value;
}

// Truncates toward zero, so an item of 12.7 gives 12; the cross size and font size are read this
// way.
uint8_t SmallNumber(const QComboBox* box) { return static_cast<uint8_t>(ItemNumber(box)); }

}  // namespace

TfSettings::TfSettings(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fSettings", QString());
  ComboBox1 = NumberList(this, "ComboBox1", SettingsLists[0]);
  ComboBox2 = NumberList(this, "ComboBox2", SettingsLists[1]);
  ComboBox3 = NumberList(this, "ComboBox3", SettingsLists[2]);
  ComboBox4 = NumberList(this, "ComboBox4", SettingsLists[3]);
  ComboBox5 = NumberList(this, "ComboBox5", SettingsLists[4]);
  ComboBox6 = NumberList(this, "ComboBox6", SettingsLists[5]);
  ComboBox7 = NumberList(this, "ComboBox7", SettingsLists[6]);
  ComboBox8 = NumberList(this, "ComboBox8", SettingsLists[7]);
  ComboBox9 = NumberList(this, "ComboBox9", SettingsLists[8]);
  // The rectangle starts blue and the single points red.
  ColorBox1 = ColorList(this, "ColorBox1", ColorBlueIndex);
  ColorBox2 = ColorList(this, "ColorBox2", ColorRedIndex);

  auto* layout = new QGridLayout(this);
  layout->addWidget(Group(this, "GroupBox1", {{"Label3", ComboBox1}, {"Label2", ComboBox2}}), 0, 0);
  layout->addWidget(Group(this, "GroupBox2", {{"Label4", ComboBox3}, {"Label1", ComboBox4}}), 0, 1);
  layout->addWidget(Group(this, "GroupBox3", {{"Label8", ComboBox6}, {"Label7", ComboBox7}}), 1, 0);
  layout->addWidget(Group(this, "GroupBox4", {{"Label6", ColorBox1}, {"Label5", ComboBox5}}), 1, 1);
  layout->addWidget(
      Group(this, "GroupBox5", {{"Label10", ColorBox2}, {"Label9", ComboBox8}, {"Label11", ComboBox9}}),
      2, 0, 1, 2);
  BitBtn1 = NewBitBtn(this, "BitBtn1");
  layout->addWidget(BitBtn1, 3, 0, 1, 2);
  connect(BitBtn1, &QPushButton::clicked, this, GuardedSlot([this] { BitBtn1Click(); }));
  resize(377, 353);

  // Runs last, because SetSaved and BitBtn1Click use every list built above.
  LoadSettings();
}

TfSettings::~TfSettings() { SaveSettings(); }

std::string TfSettings::FileName() {
  // Base name of the running executable, with a fixed fallback when Qt gives none; the file is
  // looked for in the executable's folder.
  QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  if (exe.isEmpty()) exe = QStringLiteral("orvana");
  return SettingsFileName(ExeFolder() + ToFileName(exe));
}

// n must be 0 to 8: the array follows the list numbering, so n = 4 gives ComboBox5.
QComboBox* TfSettings::List(int n) const {
  QComboBox* const lists[SettingsListCount] = {ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5,
                                               ComboBox6, ComboBox7, ComboBox8, ComboBox9};
  return lists[n];
}

uint32_t TfSettings::ColorOf(const QComboBox* box) {
  // An out-of-range index, such as -1 for no choice, falls back to the last standard colour.
  const int i = box->currentIndex();
  return StandardColors[static_cast<std::size_t>(i >= 0 && i < StandardColorCount ? i
                                                                                   : StandardColorCount - 1)]
      .Value;
}

// A list that shows no number makes ItemNumber throw and no settings are returned. Point sizes are
// narrowed to double; the rest stay long double.
TViewSettings TfSettings::ViewSettings() const {
  TViewSettings s;
  s.AngleStep = ItemNumber(ComboBox1);
  s.SmallAngleStep = ItemNumber(ComboBox2);
  s.DistStep = ItemNumber(ComboBox3);
  s.SmallDistStep = ItemNumber(ComboBox4);
  s.PointSize = static_cast<double>(ItemNumber(ComboBox6));
  s.SelPointSize = static_cast<double>(ItemNumber(ComboBox7));
  s.PickRadius = ItemNumber(ComboBox5);
  return s;
}

TSavedSettings TfSettings::Saved() const {
  TSavedSettings s;
  // Only the first ItemCount lists are saved, as positions, plus the rectangle colour; ColorBox2
  // is not saved.
  for (int i = 0; i < TSavedSettings::ItemCount; ++i)
    s.Items[static_cast<std::size_t>(i)] = List(i)->currentIndex();
  s.RectColor = ColorBox1->currentIndex();
  return s;
}

void TfSettings::SetSaved(const TSavedSettings& s) {
  for (int i = 0; i < TSavedSettings::ItemCount; ++i)
    List(i)->setCurrentIndex(s.Items[static_cast<std::size_t>(i)]);
  ColorBox1->setCurrentIndex(s.RectColor);
}

void TfSettings::LoadSettings() {
  TSavedSettings s;
  // When the file fails to load, the defaults stay and nothing is applied.
  if (!LoadSettingsFile(FileName(), s)) return;
  SetSaved(s);
  BitBtn1Click();
}

void TfSettings::SaveSettings() {
  // Write errors are logged as warnings and go no further; this runs from the destructor.
  try {
    SaveSettingsFile(FileName(), Saved());
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
}

void TfSettings::BitBtn1Click() {
  // Needs repository and OGLwin to exist, also for the call made from the constructor when a
  // settings file loads.
  repository->ApplySettings(ViewSettings());
  OGLwin->RectColor = ColorOf(ColorBox1);
  // Single points are styled only when the active cloud has them.
  if (TSingleSelect* singles = repository->ActiveSingles) {
    singles->SetColor(ColorOf(ColorBox2));
    singles->SetFontSize(SmallNumber(ComboBox9));
    singles->SetCrossSize(SmallNumber(ComboBox8));
  }
  OGLwin->FormPaint();
  PumpMessages();
}
