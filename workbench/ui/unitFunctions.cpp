/*
 * A column of buttons, each of which logs one piece of repository information to the message log.
 * Point and cloud information go in as multi-line blocks. The selected count, three distance kinds
 * and two angle kinds go in as single messages. Every handler is wrapped by GuardedSlot.
 */
#include "unitFunctions.h"

#include <QGroupBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>

#include "Typesy.h"
#include "UiSupport.h"
#include "UnitRepository.h"
#include "msg.h"

TfFunctions* fFunctions = nullptr;

namespace {

// Measurement kinds of the repository's distance and angle texts.
constexpr int32_t KindSlope = 0;
constexpr int32_t KindHorizontal = 1;
constexpr int32_t KindVertical = 2;
constexpr int32_t KindZenith = 0;
constexpr int32_t KindDirection = 1;

QToolButton* Button(QWidget* parent, QLayout* layout, const char* name) {
  QToolButton* b = NewSpeedButton(parent, name);
  // Expanding width makes every button fill the column.
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addWidget(b);
  return b;
}

// One message, so the status line shows it too, shortened when long.
void LogDistance(int32_t kind) {
  std::string text;
  repository->DistanceText(kind, text);
  msglog->Add(text);
}

void LogAngle(int32_t kind) {
  std::string text;
  repository->AngleText(kind, text);
  msglog->Add(text);
}

}  // namespace

TfFunctions::TfFunctions(QWidget* parent) : QWidget(parent) {
  // Empty window title.
  MakeToolWindow(this, "fFunctions", QString());
  auto* layout = new QVBoxLayout(this);
  QToolButton* pointInfo = Button(this, layout, "SpeedButton21");
  QToolButton* cloudInfo = Button(this, layout, "SpeedButton3");
  QToolButton* selected = Button(this, layout, "SpeedButton7");
  QGroupBox* distance = NewGroupBox(this, "GroupBox1");
  auto* distanceLayout = new QVBoxLayout(distance);
  QToolButton* slope = Button(distance, distanceLayout, "SpeedButton1");
  QToolButton* horizontal = Button(distance, distanceLayout, "SpeedButton2");
  QToolButton* vertical = Button(distance, distanceLayout, "SpeedButton4");
  layout->addWidget(distance);
  QGroupBox* angle = NewGroupBox(this, "GroupBox2");
  auto* angleLayout = new QVBoxLayout(angle);
  QToolButton* zenith = Button(angle, angleLayout, "SpeedButton5");
  QToolButton* direction = Button(angle, angleLayout, "SpeedButton6");
  layout->addWidget(angle);
  layout->addStretch();

  connect(pointInfo, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton21Click(); }));
  connect(cloudInfo, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton3Click(); }));
  connect(selected, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton7Click(); }));
  connect(slope, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton1Click(); }));
  connect(horizontal, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton2Click(); }));
  connect(vertical, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton4Click(); }));
  connect(zenith, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton5Click(); }));
  connect(direction, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton6Click(); }));
  resize(96, 297);
}

// Multi-line results go through AddBlock: framed in the Messages window, with the status line
// pointing there.
void TfFunctions::SpeedButton21Click() {
  TMultitext lines;
  repository->PointInfoLines(lines);
  msglog->AddBlock(lines);
}

void TfFunctions::SpeedButton3Click() {
  TMultitext lines;
  repository->InfoLines(lines);
  msglog->AddBlock(lines);
}

void TfFunctions::SpeedButton7Click() {
  std::string text;
  repository->SelectedCountText(text);
  msglog->Add(text);
}

void TfFunctions::SpeedButton1Click() { LogDistance(KindSlope); }
void TfFunctions::SpeedButton2Click() { LogDistance(KindHorizontal); }
void TfFunctions::SpeedButton4Click() { LogDistance(KindVertical); }
void TfFunctions::SpeedButton5Click() { LogAngle(KindZenith); }
void TfFunctions::SpeedButton6Click() { LogAngle(KindDirection); }
