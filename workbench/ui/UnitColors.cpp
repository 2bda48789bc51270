/*
 * Builds the colours tool window: a group of two buttons that colour selected or unselected items,
 * a group of two ramp buttons, a random-colours toggle, and a combo of seven colour swatches whose
 * current item gives the colour index for the first group. Every command ends in AfterCommand,
 * which repaints the view window when it exists and then lets pending messages run. An event
 * filter on the first group turns a left click on its frame into intensity bands by index followed
 * by the intensity ramp. Each showing of the window makes the first swatch current again.
 */
#include "UnitColors.h"

#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "OrvanaM.h"
#include "Typesy.h"
#include "UiSupport.h"
#include "UnitRepository.h"
#include "UnitWorkMode.h"
#include "ViewCommands.h"
#include "uOGLwin.h"

TfColors* fColors = nullptr;

namespace {

void AfterCommand() {
  // OGLwin may still be null while windows are being created, so the repaint is skipped then;
  // messages are pumped either way.
  if (OGLwin != nullptr) OGLwin->FormPaint();
  PumpMessages();
}

QToolButton* Button(QWidget* box, const char* name) {
  QToolButton* b = NewSpeedButton(box, name);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  box->layout()->addWidget(b);
  return b;
}

}  // namespace

TfColors::TfColors(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fColors", QString());
  auto* layout = new QVBoxLayout(this);
  GroupBox1 = NewGroupBox(this, "GroupBox1");
  new QVBoxLayout(GroupBox1);
  QToolButton* selected = Button(GroupBox1, "SpeedButton1");
  QToolButton* unselected = Button(GroupBox1, "SpeedButton2");
  layout->addWidget(GroupBox1);
  // The filter sees only the group box's own events; clicks on its child buttons go to the
  // buttons, so just clicks on the frame reach eventFilter.
  GroupBox1->installEventFilter(this);
  QGroupBox* generate = NewGroupBox(this, "GroupBox2");
  new QVBoxLayout(generate);
  QToolButton* number = Button(generate, "SpeedButton3");
  QToolButton* intensity = Button(generate, "SpeedButton4");
  layout->addWidget(generate);
  QToolButton* circus = NewSpeedButton(this, "SpeedButton21");
  circus->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addWidget(circus);

  ComboBoxEx1 = new QComboBox(this);
  ComboBoxEx1->setObjectName(QStringLiteral("ComboBoxEx1"));
  ComboBoxEx1->setEditable(false);
  ComboBoxEx1->setMaxVisibleItems(7);
  // Seven items with no text; item i is filled with ColorOfIndex(i), so the combo's current index
  // is the colour index that ColorIndex hands on.
  for (uint8_t i = 0; i < 7; ++i) {
    TVec3 c{};
    ColorOfIndex(i, c);
    QPixmap swatch(12, 12);
    // fromRgbF reads each component in the range 0 to 1.
    swatch.fill(QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                 static_cast<float>(c[2])));
    ComboBoxEx1->addItem(QIcon(swatch), QString());
  }
  layout->addWidget(ComboBoxEx1);
  layout->addStretch();

  // Each handler runs through GuardedSlot, so an exception from the repository ends in a message
  // box instead of crossing Qt's event loop.
  connect(selected, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton1Click(); }));
  connect(unselected, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton2Click(); }));
  connect(number, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton3Click(); }));
  connect(intensity, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton4Click(); }));
  connect(circus, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton21Click(); }));
  resize(96, sizeHint().height());
}

// With no current item currentIndex is -1, and -1 & 0xFF gives 255; item 3 gives 3.
uint8_t TfColors::ColorIndex() const {
  // Only the low 8 bits of the item index count.
  return static_cast<uint8_t>(ComboBoxEx1->currentIndex() & 0xFF);
}

void TfColors::SetColorIndex(int i) { ComboBoxEx1->setCurrentIndex(i); }

void TfColors::SpeedButton1Click() {
  ColorBySelection(*repository, workmode->Mode, true, ColorIndex());
  AfterCommand();
}

void TfColors::SpeedButton2Click() {
  ColorBySelection(*repository, workmode->Mode, false, ColorIndex());
  AfterCommand();
}

void TfColors::SpeedButton3Click() {
  repository->ColorByIndex();
  AfterCommand();
}

void TfColors::SpeedButton4Click() {
  repository->ColorByIntensity();
  AfterCommand();
}

void TfColors::GroupBox1Click() {
  repository->IntensityFromIndex();
  repository->ColorByIntensity();
  AfterCommand();
}

void TfColors::SpeedButton21Click() {
  // The running flag lives in the main window; turning it off restores the colours and repaints at
  // once.
  if (Orvana_main->RandomColorsRunning()) {
    Orvana_main->SetRandomColorsRunning(false);
    repository->ResetColors();
    AfterCommand();
  } else {
    // The first tick repaints, 50 ms from now.
    Orvana_main->SetRandomColorsRunning(true);
  }
}

void TfColors::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs on every showing, including a hidden tool window shown again.
  ComboBoxEx1->setCurrentIndex(0);
}

// A click on the frame of the group: its buttons take their own clicks.
bool TfColors::eventFilter(QObject* watched, QEvent* event) {
  if (watched == GroupBox1 && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Only the left button released inside the group's rectangle counts; the command is guarded
    // because the filter runs inside Qt's event dispatch.
    if (mouse->button() == Qt::LeftButton && GroupBox1->rect().contains(mouse->position().toPoint()))
      Guarded([this] { GroupBox1Click(); });
  }
  // The event is passed on, so the group box keeps its usual handling.
  return QWidget::eventFilter(watched, event);
}
