// The main window: menu, tool bar and status line. It owns the program's
// shared objects (work mode, repository, language table; the message log is
// made by the messages window and freed here).
#pragma once

#include <QMainWindow>

#include <string>

class QButtonGroup;
class QLabel;
class QTimer;
class QToolBar;
class QToolButton;
class TFileDialog;
class TRepository;

class TOrvana_main : public QMainWindow {
  Q_OBJECT
 public:
  // Creates workmode (mode 0), repository (one empty cloud "0") and lpack.
  explicit TOrvana_main(QWidget* parent = nullptr);
  // Frees msglog, repository and lpack, in this order, then workmode.
  ~TOrvana_main() override;

  // The status line; only the message log writes it.
  void SetStatusText(const QString& text);
  QString StatusText() const;

  // ---- file commands
  void OpenClick();        // Open *.txt
  void Otevtxyzi1Click();  // Open *.xyzi
  void OpenBClick();       // Open *.dat
  void SaveClick();        // Save *.dat
  void Nastlin1Click();    // Open *.lin
  void Uloitlin1Click();   // Save *.lin
  void SelToFileClick();   // Export selected XYZ
  void closeClick();

  // ---- display and tools
  void viewsClick();
  void selectionClick();
  void visibilityClick();
  void ColorsClick();
  void OGLWinClick();  // only when the active cloud has points
  void protocolClick();
  void Repository1Click();
  void settingsClick();
  void functionsClick();
  void SinglePointsClick();
  void VirtulnSkener1Click();
  void aboutClick();

  // ---- tool bar
  void SetModeClick(int mode);  // the five grouped mode buttons
  void ToolButton21Click();     // delete the selected lines
  void ToolButton8Click();      // cloud information block
  void ToolButton23Click();     // fitting window
  void ToolButton25Click();     // triangulation of the selected points
  // The language button, on the release of any mouse button: buttons still
  // held and the modifier keys at that moment.
  void ToolButton24MouseUp(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
  void ToolBar1DblClick();
  void Timer1Timer();  // random colours, while Timer1 runs
  // The colours window's random colours: whether Timer1 runs; starting it
  // gives the first new colours one interval later.
  bool RandomColorsRunning() const;
  void SetRandomColorsRunning(bool on);

  QToolBar* ToolBar1;
  QToolButton* ToolButton25 = nullptr;  // triangulation: disabled while it runs
  QStatusBar* StatusBar1;
  QLabel* StatusLabel;
  QTimer* Timer1;
  TFileDialog* OpenDialog1;
  TFileDialog* SaveDialog1;
  TFileDialog* OpenDialog2;
  TFileDialog* SaveDialog2;
  QButtonGroup* ModeButtons;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu();
  void BuildToolBar();
  void LoadPoints(bool (TRepository::*loader)(const std::string&));
  void SavePoints(bool (TRepository::*writer)(const std::string&) const);
  QToolButton* AddToolButton(const char* name, const QString& glyph);
};

extern TOrvana_main* Orvana_main;
