#include "UnitRepGrid.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include "UiSupport.h"

TfRepository* fRepository = nullptr;

namespace {

QMenu* Popup(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QString::fromLatin1(name));
  for (const char* item : items) menu->addAction(QString())->setObjectName(QString::fromLatin1(item));
  return menu;
}

}  // namespace

TfRepository::TfRepository(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fRepository", QStringLiteral("Repository"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = new TStringGrid(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setColumnCount(5);
  StringGrid1->setRowCount(2);
  StringGrid1->SetFixedRows(1);
  const int widths[] = {50, 250, 100, 100, 100};
  for (int c = 0; c < 5; ++c) StringGrid1->setColumnWidth(c, widths[c]);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  layout->addWidget(StringGrid1);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setFixedHeight(39);
  auto* buttons = new QHBoxLayout(panel);
  for (const char* name : {"SpeedButton6", "SpeedButton1", "SpeedButton2", "SpeedButton7",
                           "SpeedButton3", "SpeedButton4", "SpeedButton5"})
    buttons->addWidget(NewSpeedButton(panel, name));
  layout->addWidget(panel);

  PopupMenu1 = Popup(this, "PopupMenu1", {"Selected", "invisible"});
  PopupMenu2 = Popup(this, "PopupMenu2", {"MenuItem1", "MenuItem2", "all", "vetev1"});
  PopupMenu3 = Popup(this, "PopupMenu3", {"MenuItem3", "MenuItem4", "MenuItem5"});
  PopupMenu4 = Popup(this, "PopupMenu4", {"MenuItem6", "MenuItem7"});
  resize(625, 145);
}
