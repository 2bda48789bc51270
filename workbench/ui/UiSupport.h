// What every window of the desktop program shares: the bridge between the
// model's 8-bit texts and Qt's strings, the guard that keeps exceptions out
// of Qt's event loop, repaint and message pumping, the file-dialog seam, and
// two small controls (a radio group and a string grid) that windows and the
// language table address by name.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QToolButton>

#include <exception>
#include <functional>
#include <string>

class QButtonGroup;
class QWidget;

// ---- texts
// The model's texts are 8-bit: UTF-8 when they are valid UTF-8, otherwise
// Windows-1250 (the code page of the Czech language pack).
QString FromText(const std::string& text);
std::string ToText(const QString& text);      // UTF-8
std::string ToFileName(const QString& name);  // the file system's encoding

// The folder of the running executable, with a trailing separator. Tests
// point it elsewhere through ExeFolderOverride.
std::string ExeFolder();
extern std::string ExeFolderOverride;

// Texts from language packs, files, file names and the fitting program are
// shown as they are, never read as HTML (a tag would load a file or change
// the look): labels and message boxes take them as plain text, and a tool
// tip, which reads anything that looks like HTML as HTML, gets the text
// escaped where it would.
QString PlainToolTip(const QString& text);

// ---- exceptions
// Shows what escaped a command in a message box, as plain text; the program
// goes on. Tests catch the box through ExceptionBoxHook.
void ShowException(const std::string& text);
extern std::function<void(const std::string&)> ExceptionBoxHook;
void ShowCurrentException() noexcept;  // inside a catch block

// Runs a command so that nothing it throws crosses Qt's event loop.
template <class F>
void Guarded(F&& command) noexcept {
  try {
    command();
  } catch (...) {
    ShowCurrentException();
  }
}

// A slot for connect() that runs the command guarded.
template <class F>
auto GuardedSlot(F command) {
  return [command]() mutable { Guarded(command); };
}

// ---- windows
// Lets pending window messages run once (the model's ProcessMessages()),
// after the message log's windows have heard of every line logged.
void PumpMessages();
void InstallMessagePump();  // makes the model's ProcessMessages() pump Qt
// Paints the widget at once when it is visible.
void RepaintNow(QWidget* w);
// Asks for a repaint at the next pass of the event loop.
void Invalidate(QWidget* w);
// Makes a window visible; one already visible keeps its place.
void ShowWindow(QWidget* w);
// A tool window: stays on top, only hides when closed.
void MakeToolWindow(QWidget* w, const char* name, const QString& caption);

// ---- file dialogs
// One of the main window's file dialogs, kept between uses. Execute asks the
// user for a name (or AnswerHook, when a test has set one).
class TFileDialog : public QObject {
  Q_OBJECT
 public:
  enum TKind { dkOpen, dkSave };
  TFileDialog(QObject* parent, const char* name, TKind kind, const QString& filter,
              const QString& defaultExt);

  // True with FileName set when a name was chosen; false when cancelled.
  bool Execute();

  TKind Kind;
  QString Filter;      // Qt's form: "*.txt (*.txt);;..."
  QString DefaultExt;  // without the dot; empty for none
  QString Title;       // written by the language table
  QString FileName;

  // Answers every dialog instead of the user: return true and set FileName
  // to choose a file, false to cancel.
  static std::function<bool(TFileDialog&)> AnswerHook;
};

// ---- controls
// A framed list of exclusive radio buttons with one chosen item.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  explicit TRadioGroup(QWidget* parent = nullptr);
  // Replaces the items; afterwards no item is chosen.
  void SetItems(const QStringList& items);
  QStringList Items() const;
  int ItemIndex() const;  // -1 when none is chosen
  void SetItemIndex(int i);

 signals:
  void ItemIndexChanged(int i);

 private:
  QButtonGroup* group_;
};

// A grid of text cells addressed (column, row) like the model's tables; the
// first FixedRows rows are headings drawn in the header colour.
class TStringGrid : public QTableWidget {
  Q_OBJECT
 public:
  explicit TStringGrid(QWidget* parent = nullptr);
  void SetCell(int col, int row, const QString& text);
  QString Cell(int col, int row) const;
  void SetFixedRows(int n);
  int FixedRows() const { return fixedRows_; }

 private:
  int fixedRows_ = 0;
};

// ---- building windows in code; every control carries its name
QToolButton* NewSpeedButton(QWidget* parent, const char* name, const QString& text = {});
QPushButton* NewBitBtn(QWidget* parent, const char* name, const QString& text = {});
QGroupBox* NewGroupBox(QWidget* parent, const char* name, const QString& title = {});
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text = {});  // plain text

// While active, Esc pressed in any window of the program runs onEscape
// instead of what the key does there; not in a modal dialog or an open
// menu, which Esc closes as ever. The release of a key it took is taken
// too, also when it comes after the end of the activity (the view window
// acts on the release).
class TEscapeKey : public QObject {
 public:
  TEscapeKey(QObject* parent, std::function<void()> onEscape);
  void SetActive(bool active) { active_ = active; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> onEscape_;
  bool active_ = false;
  bool taken_ = false;  // a press was taken; its release is due
};

// ---- long work
// While it lives: the busy cursor over every window and the text in the main
// window's status line, both shown at once. Scopes nest. On every way out,
// exceptions included, the cursor comes back, and so does the status text
// unless a message (the command's result) has replaced it meanwhile.
class BusyScope {
 public:
  // cursor: the wait cursor while nothing else can be done; the busy cursor
  // while the windows keep answering.
  explicit BusyScope(const std::string& statusText, Qt::CursorShape cursor = Qt::WaitCursor);
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  QString text_;
  QString previous_;
};
