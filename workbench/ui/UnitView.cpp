/*
 * Builds the views tool window from three crosses of arrow buttons, for the target, the eye and
 * the distance, plus a button that restores the starting view. Each button's lambda calls one
 * camera method of the repository with a direction in steps and a flag for the large step. Step
 * then repaints the view window and runs the message loop. Cross lays each set on a 5 by 5 grid
 * around its caption.
 */
#include "UnitView.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "UiSupport.h"
#include "UnitRepository.h"
#include "uOGLwin.h"

TfView* fView = nullptr;

namespace {

// After every camera step: repaint the view window and let messages run.
void Step(const std::function<void()>& move) {
  // Runs move first, so the repaint shows the camera after the step.
  move();
  if (OGLwin != nullptr) OGLwin->FormPaint();
  PumpMessages();
}

// One arrow button: its object name, grid cell, arrow drawing and the camera call it runs.
struct TArrow {
  const char* name;
  int row, col;
  Qt::ArrowType arrow;
  std::function<void()> move;
};

// A cross of arrows around its label: outer arrows take the large step,
// inner ones (next to the label) the small step.
QWidget* Cross(QWidget* parent, const char* label, std::initializer_list<TArrow> arrows) {
  auto* box = new QWidget(parent);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  QLabel* caption = NewLabel(box, label);
  caption->setAlignment(Qt::AlignCenter);
  // The caption fills the middle row from column 1 to 3. Outer arrows sit in row or column 0 and
  // 4, inner ones in 1 and 3.
  grid->addWidget(caption, 2, 1, 1, 3);
  for (const TArrow& a : arrows) {
    QToolButton* b = NewSpeedButton(box, a.name);
    // A speed button shows text only, which hides the arrow: these show it.
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setArrowType(a.arrow);
    b->setFixedSize(20, 20);
    grid->addWidget(b, a.row, a.col, Qt::AlignCenter);
    // Copied out because the initializer list holding the arrows is gone once Cross returns; the
    // lambda keeps its own function.
    auto move = a.move;
    QObject::connect(b, &QToolButton::clicked, box, GuardedSlot([move] { Step(move); }));
  }
  return box;
}

}  // namespace

TfView::TfView(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fView", QString());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  // dx and dy in steps; the target swings, the eye orbits, the distance zooms.
  layout->addWidget(Cross(
      this, "Label3",
      {{"SpeedButton2", 0, 2, Qt::UpArrow, [] { repository->MoveTarget(0, -1, true); }},
       {"SpeedButton1", 1, 2, Qt::UpArrow, [] { repository->MoveTarget(0, -1, false); }},
       {"SpeedButton3", 3, 2, Qt::DownArrow, [] { repository->MoveTarget(0, 1, false); }},
       {"SpeedButton4", 4, 2, Qt::DownArrow, [] { repository->MoveTarget(0, 1, true); }},
       {"SpeedButton6", 2, 0, Qt::LeftArrow, [] { repository->MoveTarget(1, 0, true); }},
       {"SpeedButton5", 2, 1, Qt::LeftArrow, [] { repository->MoveTarget(1, 0, false); }},
       {"SpeedButton7", 2, 3, Qt::RightArrow, [] { repository->MoveTarget(-1, 0, false); }},
       {"SpeedButton8", 2, 4, Qt::RightArrow, [] { repository->MoveTarget(-1, 0, true); }}}));
  // Here up raises the eye with dy = +1, the opposite sign to the target cross, where up passes dy
  // = -1. Left passes dx = +1 in both crosses.
  layout->addWidget(Cross(
      this, "Label4",
      {{"SpeedButton10", 0, 2, Qt::UpArrow, [] { repository->MoveEye(0, 1, true); }},
       {"SpeedButton9", 1, 2, Qt::UpArrow, [] { repository->MoveEye(0, 1, false); }},
       {"SpeedButton11", 3, 2, Qt::DownArrow, [] { repository->MoveEye(0, -1, false); }},
       {"SpeedButton12", 4, 2, Qt::DownArrow, [] { repository->MoveEye(0, -1, true); }},
       {"SpeedButton14", 2, 0, Qt::LeftArrow, [] { repository->MoveEye(1, 0, true); }},
       {"SpeedButton13", 2, 1, Qt::LeftArrow, [] { repository->MoveEye(1, 0, false); }},
       {"SpeedButton15", 2, 3, Qt::RightArrow, [] { repository->MoveEye(-1, 0, false); }},
       {"SpeedButton16", 2, 4, Qt::RightArrow, [] { repository->MoveEye(-1, 0, true); }}}));
  // Distance has only up and down: up passes -1 and down +1, each with a small and a large step.
  layout->addWidget(Cross(
      this, "Label1",
      {{"SpeedButton18", 0, 2, Qt::UpArrow, [] { repository->Zoom(-1, true); }},
       {"SpeedButton17", 1, 2, Qt::UpArrow, [] { repository->Zoom(-1, false); }},
       {"SpeedButton19", 3, 2, Qt::DownArrow, [] { repository->Zoom(1, false); }},
       {"SpeedButton20", 4, 2, Qt::DownArrow, [] { repository->Zoom(1, true); }}}));
  layout->addStretch();
  QToolButton* initial = NewSpeedButton(this, "SpeedButton21");
  initial->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addWidget(initial);
  connect(initial, &QToolButton::clicked, this, GuardedSlot([] {
            Step([] {
              // Both calls run inside one Step, so the window repaints once, after ResetView.
              repository->FitView();
              repository->ResetView();
            });
          }));
  resize(113, 339);
}
