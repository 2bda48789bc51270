#include "UnitMsg.h"

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "OrvanaM.h"
#include "UiSupport.h"
#include "msg.h"

TfMsg* fMsg = nullptr;

namespace {
constexpr int MessageRows = 100;
}

int TMsgGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || msglog == nullptr ? 0 : msglog->Rows();
}

int TMsgGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant TMsgGridModel::data(const QModelIndex& index, int role) const {
  if (msglog == nullptr || !index.isValid()) return {};
  if (role == Qt::DisplayRole) return FromText(msglog->Cell(index.row()));
  if (role == Qt::ForegroundRole) return QColor(Qt::darkBlue);
  return {};
}

void TMsgGridModel::LogChanged() {
  // Every row moves down by one: tell the view all rows changed; it repaints
  // only what it shows, at its next paint.
  const int rows = rowCount();
  if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, 0), {Qt::DisplayRole});
}

TfMsg::TfMsg(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fMsg", QString());
  resize(619, 186);

  StringGrid1 = new QTableView(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  StringGrid1->verticalHeader()->setMinimumSectionSize(16);
  StringGrid1->verticalHeader()->setDefaultSectionSize(16);
  StringGrid1->setShowGrid(false);
  StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setFocusPolicy(Qt::ClickFocus);  // skipped by the Tab key
  StringGrid1->setWordWrap(false);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  StringGrid1->setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(StringGrid1);

  msglog = new TMsg(MessageRows);
  gridModel_ = new TMsgGridModel(this);
  StringGrid1->setModel(gridModel_);
  msglog->OnGridChanged = [m = gridModel_] { m->LogChanged(); };
  msglog->OnStatusChanged = [](const std::string& text) {
    if (Orvana_main != nullptr) Orvana_main->SetStatusText(FromText(text));
  };
}

TfMsg::~TfMsg() {
  // The log outlives this window (the main window frees it); it must not
  // call into the grid model that goes with the window.
  if (msglog != nullptr) msglog->OnGridChanged = nullptr;
}

void TfMsg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  StringGrid1->setColumnWidth(0, width() - 20);
}
