/*
 * The program's main window: a fixed-size, always-on-top strip with a menu, a tool bar and a
 * status line. It creates and deletes the work mode, the repository and the language pack, and it
 * also deletes the message log. Every menu item and tool button gets an object name, which the
 * language code uses to find it, and each connection runs its handler through GuardedSlot or
 * Guarded. Most handlers open a tool window with ShowWindow, hand a file to a TRepository member
 * chosen by member pointer, or repaint the view and pump messages. A 50 ms timer, off until
 * SetRandomColorsRunning starts it, recolours the cloud on each tick.
 */
#include "OrvanaM.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "LangPack.h"
#include "LangTexts.h"
#include "SinglePts.h"
#include "TriangulateCommand.h"
#include "UiSupport.h"
#include "UnitColors.h"
#include "UnitMsg.h"
#include "UnitOmbrik.h"
#include "UnitRepGrid.h"
#include "UnitRepository.h"
#include "UnitSelect.h"
#include "UnitSettings.h"
#include "UnitView.h"
#include "UnitVisibility.h"
#include "UnitWorkMode.h"
#include "ViewCommands.h"
#include "msg.h"
#include "uOGLwin.h"
#include "unitFKelmo.h"
#include "unitFunctions.h"

// Set elsewhere. The destructor clears it only while it still points at the window being
// destroyed.
TOrvana_main* Orvana_main = nullptr;

namespace {

// Relative names, so both files resolve against the process's current directory. The language pack
// is saved to the first; a double click on the tool bar loads the scene from the second.
const char* const LangPackOut = "langpack.pck";
const char* const SceneFile = "_szena.txt";
// The colours list index chosen after the scene file is loaded.
constexpr int CyanItem = 4;

// Messages sent before the log exists, or after it is deleted, are dropped.
void Log(const std::string& message) {
  if (msglog != nullptr) msglog->Add(message);
}

}  // namespace

TOrvana_main::TOrvana_main(QWidget* parent) : QMainWindow(parent) {
  workmode = new TWorkMode;
  repository = new TRepository;
  // The line colour hook installed next returns -1 while the colours window does not exist.
  lpack = new TLangPack;
  // A line entered by clicks takes the colours window's current colour.
  LineColorIndexHook = [] { return fColors != nullptr ? int32_t{fColors->ColorIndex()} : -1; };

  // This name starts every name ApplyLanguage reports for a missing control in this window.
  setObjectName(QStringLiteral("Orvana_main"));
  setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPointSize(8);
  setFont(tahoma);

  // The dialogs are children of this window and carry object names, so the language code finds
  // them with findChild and sets their titles.
  OpenDialog1 = new TFileDialog(this, "OpenDialog1", TFileDialog::dkOpen,
                                QStringLiteral("*.* (*);;*.txt (*.txt);;*.dat (*.dat)"), QString());
  SaveDialog1 = new TFileDialog(this, "SaveDialog1", TFileDialog::dkSave,
                                QStringLiteral("*.* (*);;*.txt (*.txt);;*.dat (*.dat)"), QString());
  OpenDialog2 = new TFileDialog(this, "OpenDialog2", TFileDialog::dkOpen,
                                QStringLiteral("*.lin (*.lin)"), QStringLiteral("lin"));
  SaveDialog2 = new TFileDialog(this, "SaveDialog2", TFileDialog::dkSave,
                                QStringLiteral("*.lin (*.lin)"), QStringLiteral("lin"));

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // 50 ms between recolourings. The timer is not started here.
  Timer1->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, GuardedSlot([this] { Timer1Timer(); }));

  BuildMenu();
  BuildToolBar();

  StatusBar1 = statusBar();
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  // A permanent widget: the hints of menus and buttons never cover it.
  StatusLabel = new QLabel(StatusBar1);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  StatusLabel->setTextFormat(Qt::PlainText);  // messages hold file names and pack texts
  // The minimum height keeps the status line one text line tall even while the label is empty.
  StatusLabel->setMinimumHeight(StatusLabel->fontMetrics().height() + 4);
  // A long message must not widen the fixed-size window.
  StatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  StatusBar1->addPermanentWidget(StatusLabel, 1);

  // A fixed-size strip, as large as its menu, tool bar and status line need.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Clears the colour hook, then deletes each owned object and nulls its pointer, so later code
// finds null rather than a deleted object.
TOrvana_main::~TOrvana_main() {
  LineColorIndexHook = nullptr;
  delete msglog;
  msglog = nullptr;
  delete repository;
  repository = nullptr;
  delete lpack;
  lpack = nullptr;
  delete workmode;
  workmode = nullptr;
  if (Orvana_main == this) Orvana_main = nullptr;
}

void TOrvana_main::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  // A null handler leaves the item without a connection. The action still gets its object name and
  // so still receives its caption.
  auto item = [this](QMenu* menu, const char* name, void (TOrvana_main::*handler)()) {
    QAction* a = menu->addAction(QString());
    a->setObjectName(QString::fromLatin1(name));
    if (handler != nullptr) connect(a, &QAction::triggered, this, GuardedSlot([this, handler] { (this->*handler)(); }));
    return a;
  };
  // Each submenu is parented to the menu bar or to its parent menu, which keeps it among the main
  // window's descendants for the name search.
  auto submenu = [](QWidget* parent, const char* name) {
    auto* m = new QMenu(parent);
    m->setObjectName(QString::fromLatin1(name));
    return m;
  };

  QMenu* file = submenu(bar, "Soubor1");
  bar->addMenu(file);
  item(file, "Open", &TOrvana_main::OpenClick);
  item(file, "Otevtxyzi1", &TOrvana_main::Otevtxyzi1Click);
  item(file, "OpenB", &TOrvana_main::OpenBClick);
  item(file, "Save", &TOrvana_main::SaveClick);
  item(file, "Nastlin1", &TOrvana_main::Nastlin1Click);
  item(file, "Uloitlin1", &TOrvana_main::Uloitlin1Click);
  QMenu* exportMenu = submenu(file, "pointexport");
  file->addMenu(exportMenu);
  item(exportMenu, "SelToFile", &TOrvana_main::SelToFileClick);
  item(exportMenu, "VybranXYZIdotxt", nullptr);  // the intensity export has no action
  file->addSeparator();
  item(file, "close", &TOrvana_main::closeClick);

  QMenu* display = submenu(bar, "view");
  bar->addMenu(display);
  item(display, "views", &TOrvana_main::viewsClick);
  item(display, "selection", &TOrvana_main::selectionClick);
  item(display, "visibility", &TOrvana_main::visibilityClick);
  item(display, "Colors", &TOrvana_main::ColorsClick);
  item(display, "OGLWin", &TOrvana_main::OGLWinClick);
  item(display, "protocol", &TOrvana_main::protocolClick);
  item(display, "Repository1", &TOrvana_main::Repository1Click);

  QMenu* tools = submenu(bar, "tools");
  bar->addMenu(tools);
  item(tools, "settings", &TOrvana_main::settingsClick);
  item(tools, "functions", &TOrvana_main::functionsClick);
  item(tools, "SinglePoints", &TOrvana_main::SinglePointsClick);
  item(tools, "VirtulnSkener1", &TOrvana_main::VirtulnSkener1Click);

  // About is an action placed directly on the menu bar, with no menu of its own.
  QAction* about = bar->addAction(QString());
  about->setObjectName(QStringLiteral("about"));
  connect(about, &QAction::triggered, this, GuardedSlot([this] { aboutClick(); }));
}

// Needs ToolBar1 to exist. The button shows only its text glyph and is appended at the end of the
// tool bar.
QToolButton* TOrvana_main::AddToolButton(const char* name, const QString& glyph) {
  auto* b = new QToolButton(ToolBar1);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(glyph);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setAutoRaise(true);
  ToolBar1->addWidget(b);
  return b;
}

void TOrvana_main::BuildToolBar() {
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  // The filter turns a double click on the tool bar into ToolBar1DblClick.
  ToolBar1->installEventFilter(this);

  // Work modes: grouped check buttons; none is pressed at start.
  ModeButtons = new QButtonGroup(this);
  // The button ids are the work mode numbers. idClicked passes the mode, so the slot calls Guarded
  // itself rather than going through GuardedSlot.
  ModeButtons->setExclusive(true);
  const struct {
    const char* name;
    const char* glyph;
    int mode;
  } modes[] = {{"ToolButton16", "\u2022", wmPoints},
               {"ToolButton17", "1\u2022", wmSinglePoint},
               {"ToolButton18", "\u2571", wmLines},
               {"ToolButton19", "\u2022\u2571\u2022", wmLineTwoClicks},
               {"ToolButton22", "\u2571\u2572", wmPolyline}};
  for (const auto& m : modes) {
    QToolButton* b = AddToolButton(m.name, QString::fromUtf8(m.glyph));
    b->setCheckable(true);
    ModeButtons->addButton(b, m.mode);
  }
  connect(ModeButtons, &QButtonGroup::idClicked, this,
          [this](int mode) { Guarded([this, mode] { SetModeClick(mode); }); });

  auto button = [this](const char* name, const char* glyph, void (TOrvana_main::*handler)()) {
    QToolButton* b = AddToolButton(name, QString::fromUtf8(glyph));
    if (handler != nullptr)
      connect(b, &QToolButton::clicked, this, GuardedSlot([this, handler] { (this->*handler)(); }));
    return b;
  };
  button("ToolButton21", "\u2715", &TOrvana_main::ToolButton21Click);
  ToolBar1->addSeparator();
  button("ToolButton2", "\u21e9", &TOrvana_main::OpenClick);
  button("ToolButton8", "i", &TOrvana_main::ToolButton8Click);
  button("ToolButton4", "Vw", &TOrvana_main::viewsClick);
  button("ToolButton5", "Sel", &TOrvana_main::selectionClick);
  button("ToolButton13", "SP", &TOrvana_main::SinglePointsClick);
  button("ToolButton11", "Vis", &TOrvana_main::visibilityClick);
  button("ToolButton6", "Msg", &TOrvana_main::protocolClick);
  button("ToolButton7", "Set", &TOrvana_main::settingsClick);
  button("ToolButton9", "3D", &TOrvana_main::OGLWinClick);
  button("ToolButton10", "Col", &TOrvana_main::ColorsClick);
  button("ToolButton12", "Fn", &TOrvana_main::functionsClick);
  button("ToolButton14", "Scn", &TOrvana_main::VirtulnSkener1Click);
  button("ToolButton23", "K", &TOrvana_main::ToolButton23Click);
  ToolBar1->addSeparator();
  // The pointer is kept so that ToolButton25Click can disable the button while it works.
  ToolButton25 = button("ToolButton25", "\u25b3", &TOrvana_main::ToolButton25Click);
  // The language button acts on the release of any mouse button, with the
  // modifier keys held at that moment.
  button("ToolButton24", "CZ/EN", nullptr)->installEventFilter(this);
}

bool TOrvana_main::eventFilter(QObject* watched, QEvent* event) {
  // The double click is consumed. The release on ToolButton24 further down is passed on, so that
  // button still sees its normal release.
  if (watched == ToolBar1 && event->type() == QEvent::MouseButtonDblClick) {
    Guarded([this] { ToolBar1DblClick(); });
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease &&
      watched->objectName() == QLatin1String("ToolButton24")) {
    auto* me = static_cast<QMouseEvent*>(event);
    // On a release, buttons() no longer includes the released button. A plain single-button
    // release therefore arrives as Qt::NoButton.
    Guarded([this, me] { ToolButton24MouseUp(me->buttons(), me->modifiers()); });
  }
  return QMainWindow::eventFilter(watched, event);
}

void TOrvana_main::closeEvent(QCloseEvent* event) {
  // Closing the main window ends the program as File > Close does, even
  // while tool windows or the view window are open.
  event->accept();
  closeClick();
}

void TOrvana_main::SetStatusText(const QString& text) { StatusLabel->setText(text); }

QString TOrvana_main::StatusText() const { return StatusLabel->text(); }

// ---- file commands

void TOrvana_main::LoadPoints(bool (TRepository::*loader)(const std::string&)) {
  // Cancelling logs a message. A failed load logs a different one and leaves the view alone. A
  // successful load logs the point count, shows and repaints the view, and pumps messages. The
  // busy state lasts until the method returns.
  if (!OpenDialog1->Execute()) {
    Log(LangText(TextLoadCanceled));
    return;
  }
  BusyScope busy(LangText(TextLoading));
  if (!(repository->*loader)(ToFileName(OpenDialog1->FileName))) {
    Log(LangText(TextNotLoaded));
    return;
  }
  Log(LangText(TextLoaded) + " " + std::to_string(repository->PointCount()) + " " +
      LangText(TextPoints));
  ShowWindow(OGLwin);
  OGLwin->FormPaint();
  PumpMessages();
}

void TOrvana_main::SavePoints(bool (TRepository::*writer)(const std::string&) const) {
  // Neither a cancel nor a failed write logs anything; only success does.
  if (!SaveDialog1->Execute()) return;
  BusyScope busy(LangText(TextSaving));
  if ((repository->*writer)(ToFileName(SaveDialog1->FileName))) Log(LangText(TextFileSaved));
}

void TOrvana_main::OpenClick() { LoadPoints(&TRepository::LoadTxt); }
void TOrvana_main::Otevtxyzi1Click() { LoadPoints(&TRepository::LoadXyzi); }
void TOrvana_main::OpenBClick() { LoadPoints(&TRepository::LoadDat); }
void TOrvana_main::SaveClick() { SavePoints(&TRepository::SaveDat); }
void TOrvana_main::SelToFileClick() { SavePoints(&TRepository::ExportSelected); }

void TOrvana_main::Nastlin1Click() {
  if (!OpenDialog2->Execute()) return;
  // Lines go into the active slot. The view is repainted whether or not loading succeeded.
  TOLines& lines = *repository->ActiveSlot->Lines;
  BusyScope busy(LangText(TextLoading));
  const bool loaded = lines.LoadFromFile(ToFileName(OpenDialog2->FileName));
  Log(LangText(loaded ? TextLinesLoaded : TextLinesNotLoaded));
  OGLwin->FormPaint();
  PumpMessages();
}

void TOrvana_main::Uloitlin1Click() {
  if (!SaveDialog2->Execute()) return;
  TOLines& lines = *repository->ActiveSlot->Lines;
  // With no lines nothing is written and nothing is logged, even after a confirmed dialog.
  if (lines.Count() == 0) return;
  BusyScope busy(LangText(TextSaving));
  const bool saved = lines.SaveToFile(ToFileName(SaveDialog2->FileName));
  Log(LangText(saved ? TextLinesSaved : TextLinesNotSaved));
}

void TOrvana_main::closeClick() {
  // A fit in progress ends first: its fitting program is ended and the
  // folder left as before; the program ends when the fit has returned.
  if (fKelmo != nullptr) fKelmo->CancelFit(true);
  // quit only makes the event loop end once control returns to it.
  QCoreApplication::quit();
}

// ---- display and tools

void TOrvana_main::viewsClick() { ShowWindow(fView); }
void TOrvana_main::selectionClick() { ShowWindow(fSelect); }
void TOrvana_main::visibilityClick() { ShowWindow(fVisibility); }
void TOrvana_main::ColorsClick() { ShowWindow(fColors); }

void TOrvana_main::OGLWinClick() {
  // The view window opens only when the repository holds at least one point.
  if (repository->PointCount() > 0) ShowWindow(OGLwin);
}

void TOrvana_main::protocolClick() { ShowWindow(fMsg); }
void TOrvana_main::Repository1Click() { ShowWindow(fRepository); }
void TOrvana_main::settingsClick() { ShowWindow(fSettings); }
void TOrvana_main::functionsClick() { ShowWindow(fFunctions); }
void TOrvana_main::SinglePointsClick() { ShowWindow(SinglePoints); }

void TOrvana_main::VirtulnSkener1Click() {
  // Shown, raised and activated directly, without ShowWindow.
  fOmbrik->show();
  fOmbrik->raise();
  fOmbrik->activateWindow();
}

void TOrvana_main::aboutClick() {
  msglog->AddBlock({"Orvana", "Orvana point-cloud workbench, version 0.9",
                    "Virtual scanner module, version 1.0", "Kelmo figure fitting, version 1.0",
                    "Orvana"});
  // Opens the message window so the block just added is visible.
  protocolClick();
}

// ---- tool bar

void TOrvana_main::SetModeClick(int mode) {
  // The id comes from the modes table and is narrowed to uint8_t.
  EnterWorkMode(*workmode, *repository, static_cast<uint8_t>(mode));
}

void TOrvana_main::ToolButton21Click() {
  // Deletes the selected lines of the active slot. Focus then goes back to the view, but only if
  // it is visible.
  repository->ActiveSlot->Lines->DeleteSelected();
  Invalidate(OGLwin);
  if (OGLwin->isVisible()) {
    OGLwin->activateWindow();
    OGLwin->setFocus();
  }
}

void TOrvana_main::ToolButton8Click() {
  TMultitext lines;
  repository->InfoLines(lines);
  msglog->AddBlock(lines);
}

void TOrvana_main::ToolButton23Click() { ShowWindow(fKelmo); }

void TOrvana_main::ToolButton25Click() {
  // Window messages run while it works: it must not start again meanwhile,
  // and it writes to the cloud active now. The new edges show at the next
  // repaint; the command itself does not repaint.
  if (!ToolButton25->isEnabled()) return;
  ToolButton25->setEnabled(false);
  // The destructor enables the button again on every way out of the method, including an
  // exception.
  const struct Enable {
    QToolButton* button;
    ~Enable() { button->setEnabled(true); }
  } enableAfterwards{ToolButton25};
  // The cloud is held by id, taken before BusyScope lets messages run. Switching the active cloud
  // during the work does not change its target.
  const uint64_t cloud = repository->CloudId(repository->ActiveIndex());
  TVec3 colour;
  // Index 255 is used when the colours window does not exist.
  ColorOfIndex(fColors != nullptr ? fColors->ColorIndex() : 255, colour);
  BusyScope busy(LangText(TextInserting));  // lets messages run
  TriangulateSelected(*repository, cloud, colour, *msglog);
}

void TOrvana_main::ToolButton24MouseUp(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  // Only Shift, Ctrl and Alt count. For example, a release with Ctrl alone and no other button
  // held saves the pack. Ctrl+Shift, or Ctrl with another button still down, switches the language
  // instead.
  const Qt::KeyboardModifiers keys =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (keys == Qt::ControlModifier && buttons == Qt::NoButton) {
    lpack->SaveToFile(LangPackOut);
    return;
  }
  // The texts are written into the windows only when Switch reports true.
  if (lpack->Switch(ExeFolder())) lpack->Apply();
}

void TOrvana_main::ToolBar1DblClick() {
  {
    // The busy state covers only the load and ends before the windows are shown.
    BusyScope busy(LangText(TextLoading));
    repository->LoadTxt(SceneFile);
  }
  ShowWindow(fColors);
  fColors->SetColorIndex(CyanItem);
  OGLWinClick();
  // An open view still shows the cloud it had before the load.
  OGLwin->FormPaint();
  PumpMessages();
}

// Random colouring counts as running exactly while the timer is active.
bool TOrvana_main::RandomColorsRunning() const { return Timer1->isActive(); }

void TOrvana_main::SetRandomColorsRunning(bool on) {
  if (on)
    Timer1->start();
  else
    Timer1->stop();
}

// Each tick recolours the repository, repaints the view and pumps messages.
void TOrvana_main::Timer1Timer() {
  repository->RandomColors();
  OGLwin->FormPaint();
  PumpMessages();
}
