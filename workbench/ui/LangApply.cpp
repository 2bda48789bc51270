/*
 * Writes the texts of a language pack into the captions, titles, tool tips and list items of the
 * program's windows. Each control is looked up by its object name under its window. A Writer wraps
 * the pack, turns text numbers into strings, and gathers the "window.control" names of controls it
 * could not find or could not caption. ApplyLanguage runs it over the windows one after another,
 * passing over any window whose global pointer is still null, and returns what it gathered.
 * InstallLanguageApply points the pack's apply hook at ApplyLanguage and throws the list away.
 */
#include "LangApply.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QWidget>

#include <initializer_list>
#include <utility>
#include <vector>

#include "LangPack.h"
#include "OrvanaM.h"
#include "SinglePts.h"
#include "UiSupport.h"
#include "UnitColors.h"
#include "UnitMsg.h"
#include "UnitOmbrik.h"
#include "UnitRepGrid.h"
#include "UnitSelect.h"
#include "UnitSettings.h"
#include "UnitView.h"
#include "UnitVisibility.h"
#include "ViewCommands.h"
#include "unitFunctions.h"

namespace {

using Target = std::pair<const char*, int>;  // control name, text number

// Keeps a reference to the pack, so the pack must outlive the Writer. The list of missing controls
// grows across every Captions and Hints call until TakeMissing empties it.
class Writer {
 public:
  explicit Writer(const TLangPack& pack) : pack_(pack) {}

  // Fetches text number n from the pack and converts it with FromText. Each caption, hint and list
  // item below goes through here.
  QString T(int n) const { return FromText(pack_.Text(static_cast<std::size_t>(n))); }

  void Caption(QWidget* window, int n) const {
    if (window != nullptr) window->setWindowTitle(T(n));
  }

  // The caption of a named control: button, label, group frame, menu,
  // menu item or file dialog.
  void Captions(QObject* window, std::initializer_list<Target> targets) {
    // A window that does not exist yet adds nothing to the missing list. A control that is absent
    // under an existing window does.
    if (window == nullptr) return;
    for (const auto& [name, n] : targets) {
      // findChild searches all descendants and returns the first match. Where two menus share an
      // item name, the search has to start at the menu itself, as RepositoryWindow does.
      QObject* o = window->findChild<QObject*>(QString::fromLatin1(name));
      const QString text = T(n);
      // The casts are tried in turn. When no child has the name, o is null, every cast fails, and
      // the name ends up in Missing. The same happens for a child of a kind that takes no caption.
      if (auto* menu = qobject_cast<QMenu*>(o)) {
        menu->setTitle(text);
      } else if (auto* action = qobject_cast<QAction*>(o)) {
        action->setText(text);
      } else if (auto* button = qobject_cast<QAbstractButton*>(o)) {
        button->setText(text);
      } else if (auto* group = qobject_cast<QGroupBox*>(o)) {
        group->setTitle(text);
      } else if (auto* label = qobject_cast<QLabel*>(o)) {
        label->setText(text);
      } else if (auto* dialog = qobject_cast<TFileDialog*>(o)) {
        // A file dialog keeps its title in its own field rather than on a Qt widget.
        dialog->Title = text;
      } else {
        Missing(window, name);
      }
    }
  }

  // Only widgets can carry a tool tip here. A name that belongs to an action, or to no object at
  // all, is reported as missing.
  void Hints(QObject* window, std::initializer_list<Target> targets) {
    if (window == nullptr) return;
    for (const auto& [name, n] : targets) {
      if (auto* w = window->findChild<QWidget*>(QString::fromLatin1(name)))
        w->setToolTip(PlainToolTip(T(n)));
      else
        Missing(window, name);
    }
  }

  // Gives count consecutive texts starting at first. For example, Range(74, 7) gives texts 74 to
  // 80 in that order.
  QStringList Range(int first, int count) const {
    QStringList items;
    for (int i = 0; i < count; ++i) items << T(first + i);
    return items;
  }

  // Moves the list out, leaving missing_ in a moved-from state. Call it once, after all windows
  // are done.
  std::vector<std::string> TakeMissing() { return std::move(missing_); }

 private:
  // Builds the reported name from the window's object name and the control name, for example
  // "Orvana_main.ToolButton2".
  void Missing(const QObject* window, const char* name) {
    missing_.push_back(window->objectName().toStdString() + "." + name);
  }

  const TLangPack& pack_;
  std::vector<std::string> missing_;
};

// The window title is the fixed "Orvana " followed by text 1. Both open dialogs share text 38 and
// both save dialogs share text 39.
void MainWindow(Writer& w) {
  if (Orvana_main == nullptr) return;
  Orvana_main->setWindowTitle(QStringLiteral("Orvana ") + w.T(1));
  w.Captions(Orvana_main, {{"Soubor1", 3},
                           {"Open", 4},
                           {"Otevtxyzi1", 5},
                           {"OpenB", 6},
                           {"Save", 7},
                           {"Nastlin1", 8},
                           {"Uloitlin1", 9},
                           {"pointexport", 10},
                           {"SelToFile", 12},
                           {"VybranXYZIdotxt", 13},
                           {"close", 11},
                           {"view", 14},
                           {"views", 15},
                           {"selection", 16},
                           {"visibility", 17},
                           {"Colors", 18},
                           {"OGLWin", 19},
                           {"protocol", 20},
                           {"Repository1", 21},
                           {"tools", 22},
                           {"settings", 23},
                           {"functions", 24},
                           {"SinglePoints", 25},
                           {"VirtulnSkener1", 26},
                           {"about", 27},
                           {"OpenDialog1", 38},
                           {"OpenDialog2", 38},
                           {"SaveDialog1", 39},
                           {"SaveDialog2", 39}});
}

void ColoursWindow(Writer& w) {
  if (fColors == nullptr) return;
  w.Caption(fColors, 66);
  w.Captions(fColors, {{"GroupBox1", 67},
                       {"SpeedButton1", 68},
                       {"SpeedButton2", 69},
                       {"GroupBox2", 70},
                       {"SpeedButton3", 71},
                       {"SpeedButton4", 72},
                       {"SpeedButton21", 73}});
  // The items are renamed in place: an open colours window stays open and
  // keeps its current colour.
  QComboBox* list = fColors->ComboBoxEx1;
  // Only as many items are renamed as both the list and the seven names allow. With a shorter list
  // the extra names are dropped. With a longer list the extra items keep their old text.
  const QStringList names = w.Range(74, 7);
  for (int i = 0; i < names.size() && i < list->count(); ++i) list->setItemText(i, names[i]);
}

void RepositoryWindow(Writer& w) {
  if (fRepository == nullptr) return;
  w.Captions(fRepository, {{"SpeedButton6", 92},
                           {"SpeedButton1", 93},
                           {"SpeedButton2", 94},
                           {"SpeedButton7", 95},
                           {"SpeedButton3", 96},
                           {"SpeedButton4", 97},
                           {"SpeedButton5", 98}});
  // The pop-up menus share item names across menus: look in each menu.
  w.Captions(fRepository->PopupMenu1, {{"Selected", 99}, {"invisible", 100}});
  w.Captions(fRepository->PopupMenu2,
             {{"MenuItem1", 99}, {"MenuItem2", 100}, {"all", 101}, {"vetev1", 102}});
  w.Captions(fRepository->PopupMenu4, {{"MenuItem6", 99}, {"MenuItem7", 100}});
  w.Captions(fRepository->PopupMenu3, {{"MenuItem3", 99}, {"MenuItem4", 100}, {"MenuItem5", 101}});
  // Row 0 of the grid holds the column headings and is created if the grid has no rows. Cells 0 to
  // 4 get texts 103 to 107, and an empty cell is created first. Columns beyond the grid's column
  // count are skipped.
  QTableWidget* grid = fRepository->StringGrid1;
  if (grid->rowCount() < 1) grid->setRowCount(1);
  for (int c = 0; c < 5 && c < grid->columnCount(); ++c) {
    QTableWidgetItem* cell = grid->item(0, c);
    if (cell == nullptr) {
      cell = new QTableWidgetItem;
      grid->setItem(0, c, cell);
    }
    cell->setText(w.T(103 + c));
  }
}

void SelectionWindow(Writer& w) {
  if (fSelect == nullptr) return;
  w.Captions(fSelect, {{"SpeedButton1", 114}, {"SpeedButton2", 115}, {"SpeedButton3", 116}});
  w.Caption(fSelect, 16);
  // The four radio items take texts 110 to 113.
  fSelect->RadioGroup1->SetItems(w.Range(110, 4));
  // The selection mode is set back to smNew every time a language is applied, whatever was chosen
  // before.
  fSelect->SetSelectionMode(smNew);
}

void ScannerWindow(Writer& w) {
  if (fOmbrik == nullptr) return;
  w.Caption(fOmbrik, 128);
  w.Captions(fOmbrik, {{"GroupBox1", 129}, {"GroupBox2", 130}, {"GroupBox3", 131}, {"BitBtn1", 132}});
  QComboBox* kinds = fOmbrik->ComboBox1;
  // Texts 133 to 138 are the six kinds.
  const QStringList names = w.Range(133, 6);
  if (kinds->count() == names.size()) {
    // Renamed in place, so the chosen kind and the dialog's surface
    // parameters still agree after a language switch.
    for (int i = 0; i < names.size(); ++i) kinds->setItemText(i, names[i]);
  } else {
    // When the count differs, for example while the list is still empty, the list is rebuilt and
    // the item at index 1 is chosen.
    kinds->clear();
    kinds->addItems(names);
    kinds->setCurrentIndex(1);
  }
}

void SettingsWindow(Writer& w) {
  if (fSettings == nullptr) return;
  w.Caption(fSettings, 23);
  // Texts 162 and 163 each label two controls.
  w.Captions(fSettings, {{"GroupBox1", 160}, {"GroupBox2", 161}, {"Label3", 162}, {"Label2", 163},
                         {"Label4", 162},    {"Label1", 163},    {"GroupBox3", 164}, {"Label8", 165},
                         {"Label7", 166},    {"GroupBox4", 167}, {"Label6", 168}, {"Label5", 169},
                         {"GroupBox5", 170}, {"Label10", 171},   {"Label11", 172}, {"Label9", 173},
                         {"BitBtn1", 174}});
}

}  // namespace

std::vector<std::string> ApplyLanguage(const TLangPack& pack) {
  Writer w(pack);
  MainWindow(w);
  // SinglePoints may be null here; Captions then returns without reporting anything.
  w.Captions(SinglePoints, {{"SpeedButton1", 63}, {"SpeedButton2", 64}, {"SpeedButton3", 65}});
  ColoursWindow(w);
  if (fFunctions != nullptr) {
    w.Caption(fFunctions, 81);
    w.Captions(fFunctions, {{"SpeedButton21", 82}, {"SpeedButton3", 83}, {"SpeedButton7", 84},
                            {"GroupBox1", 85},     {"SpeedButton1", 86}, {"SpeedButton2", 87},
                            {"SpeedButton4", 88},  {"GroupBox2", 89},    {"SpeedButton5", 90},
                            {"SpeedButton6", 91}});
  }
  RepositoryWindow(w);
  SelectionWindow(w);
  if (fView != nullptr) {
    w.Caption(fView, 117);
    w.Captions(fView, {{"Label3", 118}, {"Label4", 119}, {"Label1", 120}, {"SpeedButton21", 121}});
  }
  if (fVisibility != nullptr) {
    w.Caption(fVisibility, 122);
    w.Captions(fVisibility, {{"GroupBox1", 123}, {"SpeedButton1", 124}, {"SpeedButton2", 125},
                             {"GroupBox2", 126}, {"SpeedButton3", 127}});
  }
  ScannerWindow(w);
  // The tool button hints mostly reuse the texts of the matching menu items, so the two stay in
  // step. For example, ToolButton2 and the Open item both use text 4. Only ToolButton8 and
  // ToolButton23 have texts of their own.
  w.Hints(Orvana_main, {{"ToolButton2", 4},   {"ToolButton8", 55},  {"ToolButton4", 15},
                        {"ToolButton5", 16},  {"ToolButton13", 25}, {"ToolButton11", 17},
                        {"ToolButton6", 20},  {"ToolButton7", 23},  {"ToolButton9", 19},
                        {"ToolButton10", 18}, {"ToolButton12", 24}, {"ToolButton14", 26},
                        {"ToolButton23", 159}});
  // Caption checks for a null window itself, so the message window needs no test here.
  w.Caption(fMsg, 20);
  SettingsWindow(w);
  return w.TakeMissing();
}

// The hook captures nothing and finds each window afresh at every call, so it can be installed
// before any window exists.
void InstallLanguageApply() {
  // The program keeps working with a missing control; the tests ask for the names.
  TLangPack::ApplyHook = [](const TLangPack& pack) { ApplyLanguage(pack); };
}
