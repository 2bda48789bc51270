#include "SinglePts.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "SSelect.h"
#include "UiSupport.h"
#include "UnitRepository.h"
#include "UnitRepositoryGrid.h"
#include "uOGLwin.h"

TSinglePoints* SinglePoints = nullptr;

namespace {

QColor ColorOf(uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

// The view window's canvas: a painter on the widget that is painting, with
// coordinates in device pixels as the view's projection gives them.
class TWidgetCanvas : public TCanvas2D {
 public:
  explicit TWidgetCanvas(QWidget* form)
      : form_(form), painter_(form), dpr_(form->devicePixelRatioF()) {
    painter_.scale(1 / dpr_, 1 / dpr_);
    painter_.setBackgroundMode(Qt::OpaqueMode);
  }

  int32_t ClientHeight() const override {
    return static_cast<int32_t>(std::lround(form_->height() * dpr_));
  }
  void SetFontColor(uint32_t colour) override { fontColor_ = ColorOf(colour); }
  void SetPenColor(uint32_t colour) override { penColor_ = ColorOf(colour); }
  void SetBrushColor(uint32_t colour) override { painter_.setBackground(ColorOf(colour)); }
  void SetFontSize(int32_t points) override {
    QFont font = form_->font();
    // The painter is scaled down to device pixels; the text keeps its size.
    font.setPointSizeF(points * dpr_);
    painter_.setFont(font);
  }
  void MoveTo(int32_t x, int32_t y) override {
    x_ = x;
    y_ = y;
  }
  // Strokes of the crosses are vertical or horizontal: filled pixel runs
  // without the end pixel, exact at any pen.
  void LineTo(int32_t x, int32_t y) override {
    if (x == x_ && y != y_) {
      painter_.fillRect(x_, std::min(y_, y + 1), 1, std::abs(y - y_), penColor_);
    } else if (y == y_ && x != x_) {
      painter_.fillRect(std::min(x_, x + 1), y_, std::abs(x - x_), 1, penColor_);
    } else if (x != x_) {
      painter_.setPen(penColor_);
      painter_.drawLine(x_, y_, x, y);
    }
    MoveTo(x, y);
  }
  void TextOut(int32_t x, int32_t y, const std::string& text) override {
    painter_.setPen(fontColor_);
    painter_.drawText(QRect(x, y, 1 << 16, 1 << 16), Qt::AlignLeft | Qt::AlignTop,
                      FromText(text));
  }

 private:
  QWidget* form_;
  QPainter painter_;
  qreal dpr_;
  QColor fontColor_, penColor_;
  int32_t x_ = 0, y_ = 0;
};

void AfterCommand() {
  if (OGLwin != nullptr) OGLwin->FormPaint();
  PumpMessages();
}

}  // namespace

void FillGrid(const TSingleSelect& list, TStringGrid* grid) {
  TGridText text;
  list.FillGrid(text);
  grid->setColumnCount(text.ColCount);
  grid->setRowCount(text.RowCount());
  grid->verticalHeader()->setDefaultSectionSize(text.DefaultRowHeight);
  for (int c = 0; c < text.ColCount && c < static_cast<int>(text.ColWidths.size()); ++c)
    grid->setColumnWidth(c, text.ColWidths[static_cast<std::size_t>(c)]);
  grid->SetFixedRows(text.FixedRows);
  for (int r = 0; r < text.RowCount(); ++r)
    for (int c = 0; c < text.ColCount; ++c) {
      grid->SetCell(c, r, FromText(text.Cell(c, r)));
      // The fixed column shows in the heading colour, as the fixed row does.
      if (c < text.FixedCols && r >= text.FixedRows)
        if (QTableWidgetItem* cell = grid->item(r, c))
          cell->setBackground(grid->palette().button());
    }
}

void DrawSinglePoints(QWidget* form, const TSingleSelect& list) {
  // No painter at all for an empty list or "no colour": the frame stays as
  // OpenGL left it.
  if (list.Count() == 0 || list.Color() == ColorNone) return;
  TWidgetCanvas canvas(form);
  list.Draw(canvas);
}

TSinglePoints::TSinglePoints(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "SinglePoints", QStringLiteral("SinglePoints"));
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPointSize(8);
  setFont(tahoma);

  StringGrid1 = new TStringGrid(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setGeometry(0, 0, 425, 177);
  StringGrid1->setColumnCount(4);
  StringGrid1->setRowCount(1);
  for (int c = 0; c < 4; ++c) StringGrid1->setColumnWidth(c, 100);
  StringGrid1->verticalHeader()->setDefaultSectionSize(16);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setShowGrid(true);

  QFont bold = tahoma;
  bold.setBold(true);
  QPalette navy = palette();
  navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
  const auto button = [&](const char* name, const QString& text, int x, int w) {
    QToolButton* b = NewSpeedButton(this, name, text);
    b->setGeometry(x, 184, w, 25);
    b->setFont(bold);
    b->setPalette(navy);
    return b;
  };
  SpeedButton1 = button("SpeedButton1", QString(), 0, 89);
  SpeedButton2 = button("SpeedButton2", QString(), 88, 89);
  SpeedButton3 = button("SpeedButton3", QString(), 176, 89);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(280, 184, 89, 25);
  ComboBox1->hide();
  SpeedButton4 = button("SpeedButton4", QStringLiteral("OK"), 376, 33);
  SpeedButton4->hide();

  connect(SpeedButton1, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton1Click(); }));
  connect(SpeedButton2, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton2Click(); }));
  connect(SpeedButton3, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton3Click(); }));
  connect(SpeedButton4, &QToolButton::clicked, this, GuardedSlot([this] { SpeedButton4Click(); }));

  setFixedSize(424, 210);
}

// The top row of the selection; a grid without a chosen row counts its
// first data row as chosen, as a string grid always has one.
int TSinglePoints::SelectedRow() const {
  int top = -1;
  if (const QItemSelectionModel* model = StringGrid1->selectionModel())
    for (const QItemSelectionRange& range : model->selection())
      if (top < 0 || range.top() < top) top = range.top();
  if (top < 0) top = StringGrid1->currentRow();
  if (top < 0) top = StringGrid1->FixedRows();
  return top;
}

void TSinglePoints::ShowActive() {
  if (repository == nullptr || repository->ActiveSingles == nullptr) return;
  FillGrid(*repository->ActiveSingles, StringGrid1);
  shownSerial_ = repository->ActiveSingles->Serial();
}

bool TSinglePoints::ShowsActive() const {
  return repository != nullptr && repository->ActiveSingles != nullptr &&
         repository->ActiveSingles->Serial() == shownSerial_;
}

void TSinglePoints::FollowActive() {
  if (!ShowsActive()) ShowActive();
}

void TSinglePoints::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    Guarded([this] { ShowActive(); });
}

// The buttons act only on the list the user sees: when another list became
// active unseen, the grid first shows it and the press does nothing more.
void TSinglePoints::SpeedButton1Click() {
  if (!ShowsActive()) {
    ShowActive();
    return;
  }
  repository->ActiveSingles->Clear();
  ShowActive();
  AfterCommand();
}

void TSinglePoints::SpeedButton2Click() {
  if (!ShowsActive()) {
    ShowActive();
    return;
  }
  repository->ActiveSingles->Delete(SelectedRow() - 1);
  ShowActive();
  AfterCommand();
}

void TSinglePoints::SpeedButton3Click() {
  FollowActive();  // the numbers offered are those of the active list
  ComboBox1->clear();
  for (int i = 0; i <= StringGrid1->rowCount() - 2; ++i) ComboBox1->addItem(QString::number(i));
  ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? 0 : -1);
  ComboBox1->show();
  SpeedButton4->show();
  SpeedButton1->hide();
  SpeedButton2->hide();
  SpeedButton3->hide();
  AfterCommand();
}

void TSinglePoints::SpeedButton4Click() {
  if (ShowsActive())
    repository->ActiveSingles->Exchange(SelectedRow() - 1, ComboBox1->currentIndex());
  ShowActive();
  ComboBox1->hide();
  SpeedButton4->hide();
  SpeedButton1->show();
  SpeedButton2->show();
  SpeedButton3->show();
  AfterCommand();
}
