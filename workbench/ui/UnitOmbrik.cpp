/*
 * Builds the scanner dialog from three key/value grids (scanner, scanning, surface), a
 * surface-kind combo and the Scan button. Each grid is a TStringGrid whose row 0 is a fixed title
 * row and whose key cells cannot be edited; FormCreate puts in the language table's titles and the
 * default rows from ScannerRows, ScanningRows and SurfaceRows. Picking a kind rebuilds only the
 * surface grid. Scan reads every value as an 8-bit text, hands them with the kind, the repository
 * and the message log to ScanButtonPress, and repaints the view whether that succeeds or throws.
 */
#include "UnitOmbrik.h"

#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QPalette>
#include <QPushButton>

#include <exception>

#include "LangPack.h"
#include "LangTexts.h"
#include "OrvanaM.h"
#include "ScanSetup.h"
#include "UnitMsg.h"
#include "UnitRepository.h"
#include "msg.h"
#include "uOGLwin.h"

TfOmbrik* fOmbrik = nullptr;

namespace {

constexpr int RowHeight = 18;

}  // namespace

// ---- TValueListEditor

TValueListEditor::TValueListEditor(QWidget* parent, const char* name) : TStringGrid(parent) {
  setObjectName(QString::fromLatin1(name));
  setColumnCount(2);
  // The single starting row is the title row that SetFixedRows(1) marks as fixed.
  setRowCount(1);
  SetFixedRows(1);
  // Values are edited by a double click, a click on the selected cell, the edit key or plain
  // typing; keys are kept out of this by their item flags.
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalHeader()->setMinimumSectionSize(RowHeight);
  verticalHeader()->setDefaultSectionSize(RowHeight);
}

void TValueListEditor::SetTitles(const QString& key, const QString& value) {
  SetCell(0, 0, key);
  SetCell(1, 0, value);
  // Enabled only, so the titles can be neither selected nor edited.
  for (int c = 0; c < 2; ++c) item(0, c)->setFlags(Qt::ItemIsEnabled);
}

// Shrinking to one row drops every key/value row and keeps the titles.
void TValueListEditor::ClearRows() { setRowCount(1); }

void TValueListEditor::InsertRow(const QString& key, const QString& value) {
  // Rows are appended at the end: with only the title row, rowCount is 1 and the first key lands
  // in row 1.
  const int row = rowCount();
  setRowCount(row + 1);
  SetCell(0, row, key);
  SetCell(1, row, value);
  item(row, 0)->setFlags(Qt::ItemIsEnabled);  // keys are not typed over
}

void TValueListEditor::SetValue(int row, const QString& text) {
  // The title row is never overwritten; rows below FixedRows are ignored.
  if (row >= FixedRows()) SetCell(1, row, text);
}

std::vector<std::string> TValueListEditor::ValueTexts() const {
  std::vector<std::string> values;
  // Starts below the title row, so a grid of 4 rows gives 3 values, in row order.
  for (int row = 1; row < rowCount(); ++row) values.push_back(ToText(Values(row)));
  return values;
}

// ---- TfOmbrik

TfOmbrik::TfOmbrik(QWidget* parent) : QWidget(parent) {
  MakeToolWindow(this, "fOmbrik", QString());
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  font.setBold(false);  // so a list does not take its group's bold title font
  setFont(font);
  QFont bold = font;
  bold.setBold(true);

  // Group titles are bold, what they hold is not.
  const auto group = [&](const char* name, int left, int top, int width, int height) {
    QGroupBox* g = NewGroupBox(this, name);
    g->setFont(bold);
    g->setGeometry(left, top, width, height);
    return g;
  };
  const auto list = [&](QGroupBox* g, const char* name, int height, int keyWidth,
                        int valueWidth) {
    auto* l = new TValueListEditor(g, name);
    l->setFont(font);
    // The list sits 8 px inside each side of its group and 24 px from its top, below the title.
    l->setGeometry(8, 24, g->width() - 16, height);
    l->setColumnWidth(0, keyWidth);
    l->setColumnWidth(1, valueWidth);
    return l;
  };
  GroupBox1 = group("GroupBox1", 8, 8, 177, 169);
  SkenerV = list(GroupBox1, "SkenerV", 137, 99, 56);
  GroupBox2 = group("GroupBox2", 192, 8, 177, 227);
  SkenovaniV = list(GroupBox2, "SkenovaniV", 195, 102, 53);
  GroupBox3 = group("GroupBox3", 376, 8, 201, 227);
  PlochaV = list(GroupBox3, "PlochaV", 195, 102, 77);

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(false);
  for (int i = 0; i < SurfaceKindCount; ++i)
    ComboBox1->addItem(FromText(LangText(TextSurfaceKinds + static_cast<std::size_t>(i))));
  // Matches FillSurface(skSphere) in FormCreate, so the combo and the surface rows agree at start.
  ComboBox1->setCurrentIndex(skSphere);
  ComboBox1->setGeometry(32, 184, 121, 21);

  BitBtn1 = NewBitBtn(this, "BitBtn1");
  BitBtn1->setFont(bold);
  QPalette navy = BitBtn1->palette();
  navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
  BitBtn1->setPalette(navy);
  BitBtn1->setGeometry(32, 208, 121, 25);

  // Only a pick by the user rebuilds the surface rows; the language table
  // renames the items in place and keeps the chosen kind.
  connect(ComboBox1, &QComboBox::activated, this, GuardedSlot([this] { ComboBox1Change(); }));
  connect(BitBtn1, &QPushButton::clicked, this, GuardedSlot([this] { BitBtn1Click(); }));

  setFixedSize(585, 241);
  // Runs after every grid exists, since it fills all three.
  FormCreate();
}

void TfOmbrik::FormCreate() {
  for (TValueListEditor* l : {SkenerV, SkenovaniV, PlochaV})
    l->SetTitles(FromText(LangText(TextParameter)), FromText(LangText(TextValue)));
  for (const TValueRow& r : ScannerRows()) SkenerV->InsertRow(FromText(r.key), FromText(r.value));
  for (const TValueRow& r : ScanningRows())
    SkenovaniV->InsertRow(FromText(r.key), FromText(r.value));
  FillSurface(skSphere);
  // After the sphere's default rows, row 1 takes the sphere's name from the language table.
  PlochaV->SetValue(1, FromText(LangText(TextSphereName)));
}

void TfOmbrik::FillSurface(int kind) {
  PlochaV->ClearRows();
  for (const TValueRow& r : SurfaceRows(kind)) PlochaV->InsertRow(FromText(r.key), FromText(r.value));
}

void TfOmbrik::ComboBox1Change() {
  // The combo's index is the kind number that SurfaceRows expects.
  FillSurface(ComboBox1->currentIndex());
  // The rebuilt grid is painted and messages are pumped at once rather than at the next pass of
  // the event loop.
  RepaintNow(this);
  PumpMessages();
}

void TfOmbrik::BitBtn1Click() {
  // The scope lasts to the end of the method, so cursor and status come back also when the
  // exception is rethrown.
  BusyScope busy(LangText(TextScanning));
  if (Orvana_main != nullptr) Orvana_main->protocolClick();
  // Read before anything lets messages run, so the kind and the surface rows
  // are those of one moment.
  const std::vector<std::string> scanner = SkenerV->ValueTexts();
  const std::vector<std::string> scanning = SkenovaniV->ValueTexts();
  const std::vector<std::string> surface = PlochaV->ValueTexts();
  const int kind = ComboBox1->currentIndex();

  // The view is repainted also after a failed check or a refused grid.
  const auto repaintView = [] {
    if (OGLwin != nullptr) OGLwin->FormPaint();
    PumpMessages();
  };
  try {
    // The last argument is a callback that ScanButtonPress may call to show the messages window,
    // paint it and let messages run.
    ScanButtonPress(scanner, scanning, surface, kind, *repository, *msglog, [] {
      ShowWindow(fMsg);
      RepaintNow(fMsg);
      PumpMessages();
    });
  } catch (...) {
    // The view is repainted, then the exception goes on to the caller's guard, which shows it.
    repaintView();
    throw;
  }
  repaintView();
}
