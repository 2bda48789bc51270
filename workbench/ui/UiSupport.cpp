#include "UiSupport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "OrvanaM.h"
#include "Platform.h"
#include "msg.h"

// When non-empty, ExeFolder returns this exactly as stored, with no slash appended.
std::string ExeFolderOverride;
// When set, ShowException passes the text here and shows no box.
std::function<void(const std::string&)> ExceptionBoxHook;
// When set, Execute returns this hook's answer; the hook may set FileName itself.
std::function<bool(TFileDialog&)> TFileDialog::AnswerHook;

namespace {

// Windows-1250, bytes 0x80 to 0xFF; bytes the code page leaves free map to
// the code point of the same number.
const char16_t Cp1250High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

}  // namespace

QString FromText(const std::string& text) {
  // A stateless decoder checks the whole string in one call. A single invalid UTF-8 sequence
  // anywhere sends the whole string through the code-page table, not just the bad bytes.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (!utf8.hasError()) return decoded;
  QString result;
  result.reserve(static_cast<qsizetype>(text.size()));
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // For example, byte 0xE9 is not valid UTF-8 standing alone, so it looks up entry 0xE9 - 0x80 =
    // 0x69. Bytes below 0x80 keep their own code point.
    result.append(b < 0x80 ? QChar(b) : QChar(Cp1250High[b - 0x80]));
  }
  return result;
}

// Output is always UTF-8. Text that FromText read as Windows-1250 therefore comes back as
// different bytes.
std::string ToText(const QString& text) { return text.toUtf8().toStdString(); }

// The local file-name encoding is used here, which may differ from ToText's UTF-8.
std::string ToFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

std::string ExeFolder() {
  if (!ExeFolderOverride.empty()) return ExeFolderOverride;
  // The result always ends in "/", even after the separators have been made native.
  return ToFileName(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())) + "/";
}

QString PlainToolTip(const QString& text) {
  // Text that Qt would render as rich text is escaped and wrapped in a white-space:pre paragraph.
  // It then shows literally, with its spaces and line breaks kept.
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void ShowException(const std::string& text) {
  if (ExceptionBoxHook) {
    ExceptionBoxHook(text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), FromText(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  // Markup characters in an exception's text show as typed.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void ShowCurrentException() noexcept {
  try {
    try {
      // This rethrows the exception currently being handled, so the function must be called from
      // inside a catch block. A bare throw with no active exception calls std::terminate.
      throw;
    } catch (const std::exception& e) {
      ShowException(e.what());
    } catch (...) {
      ShowException("Unknown error.");
    }
  } catch (...) {
    // Showing the message failed as well; there is nobody left to tell.
  }
}

void PumpMessages() {
  // A long command holds the log's window refresh between passes: what it
  // logged shows in this one.
  if (msglog != nullptr) msglog->Refresh();
  // The log is refreshed before events are processed, so its window's paint in this pass already
  // includes what was logged.
  QCoreApplication::processEvents();
}

// Anything that calls ProcessMessagesHook now also refreshes the message log.
void InstallMessagePump() { ProcessMessagesHook = PumpMessages; }

void RepaintNow(QWidget* w) {
  // Repaints synchronously and only visible widgets; Invalidate below only schedules a paint.
  if (w != nullptr && w->isVisible()) w->repaint();
}

void Invalidate(QWidget* w) {
  if (w != nullptr) w->update();
}

void ShowWindow(QWidget* w) {
  if (w != nullptr && !w->isVisible()) w->show();
}

void MakeToolWindow(QWidget* w, const char* name, const QString& caption) {
  w->setObjectName(QString::fromLatin1(name));
  w->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  w->setWindowTitle(caption);
}

// ---- TFileDialog

TFileDialog::TFileDialog(QObject* parent, const char* name, TKind kind, const QString& filter,
                         const QString& defaultExt)
    : QObject(parent), Kind(kind), Filter(filter), DefaultExt(defaultExt) {
  setObjectName(QString::fromLatin1(name));
}

bool TFileDialog::Execute() {
  if (AnswerHook) return AnswerHook(*this);
  QFileDialog dialog(QApplication::activeWindow(), Title);
  dialog.setAcceptMode(Kind == dkOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // Opening does not insist on an existing file, saving does not ask before
  // overwriting: the loaders and writers report for themselves.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilter(Filter);
  if (!DefaultExt.isEmpty()) dialog.setDefaultSuffix(DefaultExt);
  // The previous choice is preselected, so the dialog reopens on the last file.
  if (!FileName.isEmpty()) dialog.selectFile(FileName);
  // On cancel, or with nothing chosen, the call returns false and FileName is left as it was.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().first();
  return true;
}

// ---- TRadioGroup

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
  group_->setExclusive(true);
  new QVBoxLayout(this);
  // idClicked fires only for user clicks; SetItemIndex emits ItemIndexChanged itself.
  connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::ItemIndexChanged);
}

void TRadioGroup::SetItems(const QStringList& items) {
  for (QAbstractButton* b : group_->buttons()) {
    group_->removeButton(b);
    delete b;
  }
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    // Button ids are the list positions 0 to n-1, which Items, ItemIndex and SetItemIndex rely on.
    group_->addButton(b, i);
    layout()->addWidget(b);
  }
}

QStringList TRadioGroup::Items() const {
  QStringList items;
  // The loop stops at the first missing id; SetItems leaves no gaps, so every item is collected.
  for (int i = 0; group_->button(i) != nullptr; ++i) items << group_->button(i)->text();
  return items;
}

// Returns -1 when no button is checked.
int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int i) {
  // An index with no button, such as -1, unchecks whichever button is checked.
  if (QAbstractButton* b = group_->button(i)) {
    b->setChecked(true);
  } else if (QAbstractButton* checked = group_->checkedButton()) {
    // An exclusive group only lets go of its checked button like this.
    group_->setExclusive(false);
    checked->setChecked(false);
    group_->setExclusive(true);
  }
  // The signal is emitted even when the index did not change.
  emit ItemIndexChanged(ItemIndex());
}

// ---- TStringGrid

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TStringGrid::SetCell(int col, int row, const QString& text) {
  // Out-of-range cells are ignored; the grid never grows here.
  if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount()) return;
  QTableWidgetItem* cell = item(row, col);
  if (cell == nullptr) {
    cell = new QTableWidgetItem;
    // A cell created in a fixed row gets the heading colour. Cells that already exist keep the
    // colour SetFixedRows gave them.
    if (row < fixedRows_) cell->setBackground(palette().button());
    setItem(row, col, cell);
  }
  cell->setText(text);
}

QString TStringGrid::Cell(int col, int row) const {
  const QTableWidgetItem* cell = item(row, col);
  // A cell that was never set reads as an empty string.
  return cell != nullptr ? cell->text() : QString();
}

void TStringGrid::SetFixedRows(int n) {
  fixedRows_ = n;
  // Only existing items are recoloured; SetCell colours cells created later.
  for (int r = 0; r < rowCount(); ++r)
    for (int c = 0; c < columnCount(); ++c)
      if (QTableWidgetItem* cell = item(r, c))
        cell->setBackground(r < fixedRows_ ? palette().button() : palette().base());
}

// ---- building windows

QToolButton* NewSpeedButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setAutoRaise(true);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

QPushButton* NewBitBtn(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QGroupBox* NewGroupBox(QWidget* parent, const char* name, const QString& title) {
  auto* g = new QGroupBox(title, parent);
  g->setObjectName(QString::fromLatin1(name));
  return g;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  return l;
}

TEscapeKey::TEscapeKey(QObject* parent, std::function<void()> onEscape)
    : QObject(parent), onEscape_(std::move(onEscape)) {
  // The filter is installed on the application, so it sees key events for every window.
  QCoreApplication::instance()->installEventFilter(this);
}

bool TEscapeKey::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    const bool repeated = static_cast<QKeyEvent*>(event)->isAutoRepeat();
    if (type == QEvent::KeyPress) {
      // The press is taken only while active_ is set and no modal dialog or popup is open;
      // otherwise Escape still reaches those.
      if (active_ && QApplication::activeModalWidget() == nullptr &&
          QApplication::activePopupWidget() == nullptr) {
        // Auto-repeated presses also reach this point and call onEscape_ again. taken_ makes the
        // matching release be swallowed as well.
        taken_ = true;
        onEscape_();
        return true;
      }
      // A press of its own: its release goes where it belongs, also when the
      // release of a taken press never came.
      if (!repeated) taken_ = false;
    } else if (taken_) {
      // Releases marked as auto-repeat are swallowed but leave taken_ set until the final release.
      if (!repeated) taken_ = false;
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// ---- long work

BusyScope::BusyScope(const std::string& statusText, Qt::CursorShape cursor)
    : text_(FromText(statusText)) {
  if (Orvana_main != nullptr) {
    // The previous text is remembered only when the main window exists.
    previous_ = Orvana_main->StatusText();
    Orvana_main->SetStatusText(text_);
  }
  QApplication::setOverrideCursor(cursor);
  // Cursor and text reach the screen now, before the work holds the loop;
  // the user's clicks wait for the loop, not for this.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyScope::~BusyScope() {
  QApplication::restoreOverrideCursor();
  // The text is restored only if the status still shows this scope's text. Something written
  // during the work is kept, and nested scopes unwind in order: inner B restores outer A's text,
  // and A restores the original.
  if (Orvana_main != nullptr && Orvana_main->StatusText() == text_)
    Orvana_main->SetStatusText(previous_);
}
