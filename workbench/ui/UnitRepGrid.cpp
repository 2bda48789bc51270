/*
 * Builds the repository tool window: a grid with one row per cloud under one heading row, and a
 * strip of seven flat buttons, four of which pop up menus. Buttons and menu items reach the member
 * commands through GuardedSlot. Each command calls into the global repository and then refreshes
 * the grid with FillGrid. Where points or the active cloud change, it also repaints the view
 * window and runs a pass of the message loop. Grid rows map to clouds through ChosenCloud, and the
 * grid is filled again each time the window becomes active.
 */
#include "UnitRepGrid.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>

#include "SinglePts.h"
#include "UiSupport.h"
#include "UnitRepository.h"
#include "UnitRepositoryGrid.h"
#include "UnitSendTo.h"
#include "uOGLwin.h"

// Null here; TfSendTo::Transfer checks it before refilling the grid, and FillGrid is its only use
// there.
TfRepository* fRepository = nullptr;

namespace {

// The actions get only an object name and empty text, so OnItem can find them by that name; the
// menu is a child of parent.
QMenu* Popup(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QString::fromLatin1(name));
  for (const char* item : items) menu->addAction(QString())->setObjectName(QString::fromLatin1(item));
  return menu;
}

// Connects the action with that object name to the command, wrapped by GuardedSlot. A name that
// matches no action is passed over without notice, which leaves the item dead.
template <class F>
void OnItem(QMenu* menu, const char* item, F command) {
  if (auto* a = menu->findChild<QAction*>(QString::fromLatin1(item)))
    QObject::connect(a, &QAction::triggered, menu, GuardedSlot(command));
}

// Repaints only when the view window exists, so commands run before it is made do not fail here.
void RepaintView() {
  if (OGLwin != nullptr) OGLwin->FormPaint();
}

}  // namespace

TfRepository::TfRepository(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fRepository", QStringLiteral("Repository"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  StringGrid1 = new TStringGrid(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(StringGrid1, 1);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setFixedHeight(39);
  auto* buttons = new QHBoxLayout(panel);
  buttons->setContentsMargins(4, 2, 4, 2);
  QToolButton* b[7];
  // b[i] follows this order: b[0] Add, b[1] move menu, b[2] delete menu, b[3] copy menu, b[5] save
  // menu, b[6] Activate. The pairs and connections below depend on these indices.
  const char* names[] = {"SpeedButton6", "SpeedButton1", "SpeedButton2", "SpeedButton7",
                         "SpeedButton3", "SpeedButton4", "SpeedButton5"};
  for (int i = 0; i < 7; ++i) {
    b[i] = NewSpeedButton(panel, names[i]);
    b[i]->setAutoRaise(true);  // flat
    buttons->addWidget(b[i]);
  }
  buttons->addStretch(1);
  layout->addWidget(panel);

  PopupMenu1 = Popup(this, "PopupMenu1", {"Selected", "invisible"});
  PopupMenu2 = Popup(this, "PopupMenu2", {"MenuItem1", "MenuItem2", "all", "vetev1"});
  PopupMenu3 = Popup(this, "PopupMenu3", {"MenuItem3", "MenuItem4", "MenuItem5"});
  PopupMenu4 = Popup(this, "PopupMenu4", {"MenuItem6", "MenuItem7"});

  // A menu opens with its top-left corner on its button's.
  const struct {
    QToolButton* button;
    QMenu* menu;
  } menus[] = {{b[1], PopupMenu1}, {b[2], PopupMenu2}, {b[3], PopupMenu4}, {b[5], PopupMenu3}};
  for (const auto& m : menus) {
    QToolButton* button = m.button;
    QMenu* menu = m.menu;
    connect(button, &QToolButton::clicked, this,
            GuardedSlot([button, menu] { menu->popup(button->mapToGlobal(QPoint(0, 0))); }));
  }
  connect(b[0], &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton6Click(); }));
  connect(b[6], &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton5Click(); }));
  // Rename (b[4]) and the save menu's items have no action.

  OnItem(PopupMenu1, "Selected", [this] { SelectedClick(); });
  OnItem(PopupMenu1, "invisible", [this] { invisibleClick(); });
  OnItem(PopupMenu2, "MenuItem1", [this] { MenuItem1Click(); });
  OnItem(PopupMenu2, "MenuItem2", [this] { MenuItem2Click(); });
  OnItem(PopupMenu2, "all", [this] { allClick(); });
  OnItem(PopupMenu2, "vetev1", [this] { vetev1Click(); });
  OnItem(PopupMenu4, "MenuItem6", [this] { MenuItem6Click(); });
  OnItem(PopupMenu4, "MenuItem7", [this] { MenuItem7Click(); });

  // FormCreate: the grid's shape with its heading, then the list.
  StringGrid1->setColumnCount(5);
  // This shape (5 columns, heading plus one empty row) is what stays when repository is still
  // null, since FillGrid then returns at once.
  StringGrid1->setRowCount(2);
  StringGrid1->SetFixedRows(1);
  FillGrid();
  resize(625, 145);
}

void TfRepository::FillGrid() {
  // With no repository, the grid keeps whatever it shows.
  if (repository == nullptr) return;
  TGridText text;
  // The repository writes a text table. Its shape, row height, widths and cells then go into the
  // grid in that order.
  repository->FillGrid(text);
  // Rows already there keep their items, so the chosen row stays chosen.
  StringGrid1->setColumnCount(text.ColCount);
  StringGrid1->setRowCount(text.RowCount());
  StringGrid1->verticalHeader()->setDefaultSectionSize(text.DefaultRowHeight);
  // Widths go only to columns that have one: with 5 columns and 3 widths, columns 3 and 4 keep
  // their current width.
  for (int c = 0; c < text.ColCount && c < static_cast<int>(text.ColWidths.size()); ++c)
    StringGrid1->setColumnWidth(c, text.ColWidths[static_cast<std::size_t>(c)]);
  StringGrid1->SetFixedRows(text.FixedRows);
  for (int r = 0; r < text.RowCount(); ++r)
    for (int c = 0; c < text.ColCount; ++c) StringGrid1->SetCell(c, r, FromText(text.Cell(c, r)));
  // The heading names no cloud: it cannot be chosen.
  for (int r = 0; r < text.FixedRows && r < StringGrid1->rowCount(); ++r)
    for (int c = 0; c < StringGrid1->columnCount(); ++c)
      if (QTableWidgetItem* cell = StringGrid1->item(r, c)) cell->setFlags(Qt::ItemIsEnabled);
  // Every change of the cloud list ends here; the active cloud may be another.
  if (SinglePoints != nullptr) SinglePoints->FollowActive();
}

// Row 0 is the heading, so row 3 gives cloud 2, row 0 gives -1, and no current row (-1) gives -2.
int TfRepository::ChosenCloud() const {
  const int row = StringGrid1->currentRow();
  return row < 0 ? -1 : row - 1;
}

void TfRepository::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Refills only when the window gains activation, not when it loses it, so coming back from
  // another window shows the clouds as they are now.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    Guarded([this] { FormActivate(); });
}

void TfRepository::FormActivate() { FillGrid(); }

void TfRepository::SpeedButton6Click() {
  repository->AddCloud();
  FillGrid();
}

void TfRepository::SpeedButton5Click() {
  // The value is -1 or -2 when the heading or no row is current. After the change, the view is
  // repainted, then the grid, then one pass of the message loop.
  repository->SetActive(ChosenCloud());
  RepaintView();
  FillGrid();
  PumpMessages();
}

// The flags are copy, del, selected: copy with del is a move, copy alone a copy. These four
// commands differ only in del and selected.
void TfRepository::SelectedClick() { fSendTo->ShowFor(repository, true, true, true); }
void TfRepository::invisibleClick() { fSendTo->ShowFor(repository, true, true, false); }
void TfRepository::MenuItem6Click() { fSendTo->ShowFor(repository, true, false, true); }
void TfRepository::MenuItem7Click() { fSendTo->ShowFor(repository, true, false, false); }

// Shared tail of the point commands, in the same order as Activate: view, grid, then messages.
void TfRepository::AfterPointCommand() {
  RepaintView();
  FillGrid();
  PumpMessages();
}

void TfRepository::MenuItem1Click() {
  repository->DeleteSelected();
  AfterPointCommand();
}

void TfRepository::MenuItem2Click() {
  repository->DeleteHidden();
  AfterPointCommand();
}

void TfRepository::allClick() {
  // Hidden points are not selected by SelectAll, so they stay.
  repository->SelectAll();
  repository->DeleteSelected();
  AfterPointCommand();
}

void TfRepository::vetev1Click() {
  const int i = ChosenCloud();
  // Worked out before DeleteCloud, since after it the active index and count no longer describe
  // the deleted cloud. The repaint runs only when the chosen cloud is the active one and at least
  // two clouds existed.
  const bool shownGoes = i == repository->ActiveIndex() && repository->Count() > 1;
  repository->DeleteCloud(i);
  // When the shown cloud itself went, the view must not keep showing it.
  if (shownGoes) RepaintView();
  FillGrid();
  PumpMessages();
}
