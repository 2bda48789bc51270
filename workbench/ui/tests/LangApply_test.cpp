/*
 * Tests the language switching of the running program. A plain click on ToolButton24 loads
 * exe/langpackCZ.pck and rewrites the captions, titles, tool tips, list items and later log
 * messages of every window; a second click goes back to the built-in English table. A click with
 * Ctrl alone writes the current table to langpack.pck. ApplyLanguage returns the window-qualified
 * names of the controls it could not find. The tests also check the rules for accepting a pack
 * file, and that pack texts are always shown as plain text. TLanguageGuard restores English for
 * each row of table-driven tests.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QApplication>
#include <QMessageBox>

#include <initializer_list>
#include <string>
#include <vector>

#include "../../tests/LanguageGuard.h"
#include "LangApply.h"
#include "LangPack.h"
#include "OrvanaGuiFixture.h"
#include "Platform.h"
#include "SinglePts.h"
#include "UnitColors.h"
#include "UnitOmbrik.h"
#include "UnitRepGrid.h"
#include "UnitRepository.h"
#include "UnitSelect.h"
#include "UnitSettings.h"
#include "UnitView.h"
#include "UnitVisibility.h"
#include "msg.h"
#include "unitFunctions.h"

namespace {

// Reads the visible caption of whichever control type the name finds. An unknown name gives a
// readable placeholder instead of a null pointer, so a failed expectation shows the name.
QString Caption(QObject* window, const char* name) {
  QObject* o = window->findChild<QObject*>(QString::fromLatin1(name));
  if (auto* m = qobject_cast<QMenu*>(o)) return m->title();
  if (auto* a = qobject_cast<QAction*>(o)) return a->text();
  if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
  if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
  if (auto* d = qobject_cast<TFileDialog*>(o)) return d->Title;
  return QStringLiteral("<no control %1>").arg(QString::fromLatin1(name));
}

// A missing combo box gives an empty list rather than a crash.
QStringList ComboItems(QWidget* window, const char* name) {
  QStringList items;
  auto* c = window->findChild<QComboBox*>(QString::fromLatin1(name));
  for (int i = 0; c != nullptr && i < c->count(); ++i) items << c->itemText(i);
  return items;
}

// A complete pack whose text n is "T<n>", apart from the magic line.
std::string NumberedPack() {
  std::string data = "Orvana LangPack\r\n";
  for (int i = 1; i < 182; ++i) data += "T" + std::to_string(i) + "\r\n";
  return data;
}

class Language : public OrvanaGui {
 protected:
  // The pack goes to the one file name a plain click reads.
  void WritePack(const std::string& data) { WriteFile("exe/langpackCZ.pck", data); }
  QToolButton* LanguageButton() { return Button("ToolButton24"); }
  void PlainClick() { MouseClick(LanguageButton(), Qt::LeftButton, Qt::NoModifier); }
};

TEST_F(Language, StartUpWritesTheEnglishTextsIntoEveryWindow) {
  const struct {
    QWidget* window;
    const char* control;
    const char* text;
  } cases[] = {
      {Orvana_main, "Soubor1", "File"},          {Orvana_main, "Open", "Open *.txt"},
      {Orvana_main, "pointexport", "Export"},    {Orvana_main, "SelToFile", "Selected XYZ to *.txt"},
      {Orvana_main, "close", "Close"},           {Orvana_main, "view", "Display"},
      {Orvana_main, "Repository1", "Repository"}, {Orvana_main, "tools", "Tools"},
      {Orvana_main, "VirtulnSkener1", "Virtual Scanner"}, {Orvana_main, "about", "About"},
      {Orvana_main, "OpenDialog2", "Open file"}, {Orvana_main, "SaveDialog2", "Save file"},
      {SinglePoints, "SpeedButton3", "Interchange"}, {fColors, "GroupBox2", "Generate from"},
      {fColors, "SpeedButton21", "Color Circus"}, {fFunctions, "SpeedButton21", "Point info"},
      {fFunctions, "GroupBox2", "Angle"},        {fRepository, "SpeedButton5", "Activate"},
      {fSelect, "SpeedButton3", "Invert all"},   {fView, "Label1", "Distance"},
      {fView, "SpeedButton21", "Initial"},       {fVisibility, "SpeedButton3", "Hidden"},
      {fOmbrik, "GroupBox3", "Parametres of surface"}, {fOmbrik, "BitBtn1", "Scan"},
      {fSettings, "Label5", "Maximal distance for selection: (/pix)"},
      {fSettings, "Label9", "Size of coss"},     {fSettings, "BitBtn1", "Use"},
  };
  // Each failure names window and control, as many controls share names like SpeedButton21 across
  // windows.
  for (const auto& c : cases)
    EXPECT_EQ(Caption(c.window, c.control).toStdString(), c.text)
        << c.window->objectName().toStdString() << "." << c.control;

  EXPECT_EQ(fColors->windowTitle(), QStringLiteral("Colors"));
  EXPECT_EQ(fFunctions->windowTitle(), QStringLiteral("Functions"));
  EXPECT_EQ(fSelect->windowTitle(), QStringLiteral("Selections"));
  EXPECT_EQ(fView->windowTitle(), QStringLiteral("Views"));
  EXPECT_EQ(fVisibility->windowTitle(), QStringLiteral("Visibility"));
  EXPECT_EQ(fOmbrik->windowTitle(), QStringLiteral("Ombrik"));
  EXPECT_EQ(fMsg->windowTitle(), QStringLiteral("Messages"));
  EXPECT_EQ(fSettings->windowTitle(), QStringLiteral("Settings"));
  EXPECT_EQ(Button("ToolButton8")->toolTip(), QStringLiteral("Informations about pointcloud"));
  EXPECT_EQ(Button("ToolButton23")->toolTip(), QStringLiteral("Kelmo"));

  EXPECT_EQ(ComboItems(fColors, "ComboBoxEx1"),
            (QStringList{"White", "Red", "Green", "Blue", "Azure", "Magenta", "Yellow"}));
  auto* modes = fSelect->findChild<TRadioGroup*>(QStringLiteral("RadioGroup1"));
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->Items(), (QStringList{"New", "Add", "Delete", "Invert"}));
  EXPECT_EQ(modes->ItemIndex(), 0);
  auto* kinds = fOmbrik->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
  ASSERT_NE(kinds, nullptr);
  // The surface list has six entries; index 1 is chosen at start-up.
  EXPECT_EQ(kinds->count(), 6);
  EXPECT_EQ(kinds->currentIndex(), 1);
  EXPECT_EQ(kinds->currentText(), QStringLiteral("Sphere"));
  auto* grid = fRepository->findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  ASSERT_NE(grid, nullptr);
  QStringList header;
  // Row 0 of the grid holds the column headings; an empty cell reads as an empty string instead of
  // dereferencing null.
  for (int c = 0; c < 5; ++c) header << (grid->item(0, c) ? grid->item(0, c)->text() : QString());
  EXPECT_EQ(header, (QStringList{"Active", "Name", "Number of points", "Selected", "Invisible"}));
}

// A control renamed in a window would lose its caption without a word: the
// writer names every control it cannot find.
TEST_F(Language, EveryNamedControlOfEveryWindowIsFound) {
  // Every window must exist before ApplyLanguage runs, since a null window would make all its
  // controls count as unfound.
  for (QWidget* window : std::initializer_list<QWidget*>{
           Orvana_main, SinglePoints, fColors, fFunctions, fRepository, fSelect, fView,
           fVisibility, fOmbrik, fMsg, fSettings})
    ASSERT_NE(window, nullptr);
  EXPECT_EQ(ApplyLanguage(*lpack), std::vector<std::string>{});
  // A default-constructed table must reach the same controls as the loaded one.
  EXPECT_EQ(ApplyLanguage(TLangPack()), std::vector<std::string>{});
}

TEST_F(Language, RenamedControlIsNamedAndTheOtherCaptionsStillChange) {
  QToolButton* renamed = fColors->findChild<QToolButton*>(QStringLiteral("SpeedButton1"));
  ASSERT_NE(renamed, nullptr);
  renamed->setObjectName(QStringLiteral("SpeedButtonX"));
  Orvana_main->findChild<QToolButton*>(QStringLiteral("ToolButton8"))
      ->setObjectName(QStringLiteral("ToolButtonX"));
  // Unfound controls are reported as "window.control" with their expected names, in the order the
  // writer visits them.
  EXPECT_EQ(ApplyLanguage(*lpack),
            (std::vector<std::string>{"fColors.SpeedButton1", "Orvana_main.ToolButton8"}));

  // The program itself goes on: the switch writes every caption it finds.
  WritePack(NumberedPack());
  PlainClick();
  EXPECT_TRUE(lpack->PackActive);
  EXPECT_EQ(Caption(fColors, "SpeedButton2"), QStringLiteral("T69"));
  // The renamed button keeps its English caption, as the switch can no longer reach it.
  EXPECT_EQ(renamed->text(), QStringLiteral("Selected"));
  // Unfound controls do not open any message box.
  EXPECT_TRUE(boxes.empty());
}

// A pack's texts are shown as they are, tags and all: never read as HTML,
// which would load a file (an image from /dev/zero never ends) or change the
// look. In labels, the status line, tool tips and message boxes.
TEST_F(Language, PackTextsShowAsTheyAreNeverAsHtml) {
  const QString image = QStringLiteral("<img src=\"/dev/zero\">Target");
  const QString bold = QStringLiteral("<b>Eye</b>");
  std::vector<std::string> lines = {"Orvana LangPack"};
  for (int i = 1; i < 182; ++i) lines.push_back("T" + std::to_string(i));
  // Because index 0 is the magic line, lines[n] is text n.
  lines[118] = image.toStdString();                         // the views window's Label3
  lines[119] = bold.toStdString();                          // its Label4
  lines[168] = "<img src=\"/dev/zero\">";                   // a settings label
  lines[55] = "<b>Info</b> <img src=\"/dev/zero\">";        // a tool button's hint
  lines[47] = "<b>Wrong</b> number of points.";             // a message of the log
  std::string data;
  for (const std::string& line : lines) data += line + "\r\n";
  WritePack(data);
  PlainClick();
  ASSERT_TRUE(lpack->PackActive);

  const struct {
    QWidget* window;
    const char* name;
    QString shown;
  } labels[] = {
      {fView, "Label3", image},
      {fView, "Label4", bold},
      {fSettings, "Label6", QStringLiteral("<img src=\"/dev/zero\">")},
  };
  for (const auto& l : labels) {
    auto* label = l.window->findChild<QLabel*>(QString::fromLatin1(l.name));
    ASSERT_NE(label, nullptr) << l.name;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << l.name;
    EXPECT_EQ(label->text(), l.shown) << l.name;
    // Laid out as the characters they are: as wide as the whole text.
    EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(l.shown)) << l.name;
  }

  // A tool tip is read as HTML when it looks like HTML: what the user reads
  // is the text itself.
  const QString tip = Button("ToolButton8")->toolTip();
  QTextDocument shownTip;
  // The tip is read the way Qt would show it: as HTML only when it looks rich, otherwise as plain
  // text. Either way the reader must see the tags themselves.
  if (Qt::mightBeRichText(tip)) shownTip.setHtml(tip);
  else shownTip.setPlainText(tip);
  EXPECT_EQ(shownTip.toPlainText(), QStringLiteral("<b>Info</b> <img src=\"/dev/zero\">"));

  msglog->Add(LangText(47));
  EXPECT_EQ(Orvana_main->StatusLabel->textFormat(), Qt::PlainText);
  EXPECT_EQ(Orvana_main->StatusText(), QStringLiteral("<b>Wrong</b> number of points."));

  // A message box shows a file name with tags as it is.
  ExceptionBoxHook = nullptr;
  QString boxText;
  Qt::TextFormat boxFormat = Qt::AutoText;
  // ShowException blocks in the box's own event loop; the timer runs inside that loop, records
  // what the box shows and closes it so the call returns.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxText = box->text();
      boxFormat = box->textFormat();
      box->done(QMessageBox::Ok);
    }
  });
  poll.start();
  ShowException("cannot open \"<b>cloud</b>.txt\": No such file or directory");
  poll.stop();
  EXPECT_EQ(boxFormat, Qt::PlainText);
  EXPECT_EQ(boxText, QStringLiteral("cannot open \"<b>cloud</b>.txt\": No such file or directory"));
}

TEST_F(Language, CtrlAloneWritesThePackAnythingElseSwitches) {
  WritePack(NumberedPack());
  const struct {
    const char* what;
    Qt::MouseButton released;
    Qt::MouseButtons held;
    Qt::KeyboardModifiers keys;
    bool writes;
  } cases[] = {
      {"Ctrl, left", Qt::LeftButton, Qt::NoButton, Qt::ControlModifier, true},
      {"Ctrl, right", Qt::RightButton, Qt::NoButton, Qt::ControlModifier, true},
      {"Ctrl, middle", Qt::MiddleButton, Qt::NoButton, Qt::ControlModifier, true},
      {"Ctrl+Shift", Qt::LeftButton, Qt::NoButton, Qt::ControlModifier | Qt::ShiftModifier, false},
      {"Ctrl+Alt", Qt::LeftButton, Qt::NoButton, Qt::ControlModifier | Qt::AltModifier, false},
      {"Ctrl, left still held", Qt::RightButton, Qt::LeftButton, Qt::ControlModifier, false},
      {"no key", Qt::LeftButton, Qt::NoButton, Qt::NoModifier, false},
      {"no key, right", Qt::RightButton, Qt::NoButton, Qt::NoModifier, false},
      {"Shift", Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier, false},
  };
  for (const auto& c : cases) {
    // The file is removed first, so Exists reports only what this row's click wrote.
    std::filesystem::remove(dir_ / "langpack.pck");
    const TLanguageGuard english;  // each row starts from the English table
    // Writing needs Ctrl with no other modifier and no button still held. Any other click switches
    // to the pack instead, so the title becomes "Orvana " plus text 1: T1 from the numbered pack.
    MouseClick(LanguageButton(), c.released, c.keys, c.held);
    EXPECT_EQ(Exists("langpack.pck"), c.writes) << c.what;
    EXPECT_EQ(lpack->PackActive, !c.writes) << c.what;
    EXPECT_EQ(Orvana_main->windowTitle().toStdString(), c.writes ? "Orvana [ver EN]" : "Orvana T1")
        << c.what;
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Language, WrittenTableComesBackAsAPackAndASecondClickReturnsToEnglish) {
  MouseClick(LanguageButton(), Qt::LeftButton, Qt::ControlModifier);
  ASSERT_TRUE(Exists("langpack.pck"));
  const std::string written = ReadWholeFile((dir_ / "langpack.pck").string());
  // The written file has as many line ends as the table has texts.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), TLangPack::TextCount);
  EXPECT_FALSE(lpack->PackActive);
  // Moving the written file to the pack's name lets it load as a pack; it must match the English
  // table exactly.
  std::filesystem::rename(dir_ / "langpack.pck", dir_ / "exe" / "langpackCZ.pck");

  PlainClick();
  EXPECT_TRUE(lpack->PackActive);
  EXPECT_EQ(Orvana_main->windowTitle(), QStringLiteral("Orvana [ver EN]"));
  EXPECT_EQ(lpack->lang, TLangPack().lang);
  // Clicks alternate between pack and English.
  PlainClick();
  EXPECT_FALSE(lpack->PackActive);
}

TEST_F(Language, SwitchRewritesCaptionsAndMessagesFollowAtOnce) {
  WritePack(NumberedPack());
  auto* kinds = fOmbrik->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
  kinds->setCurrentIndex(2);
  auto* modes = fSelect->findChild<TRadioGroup*>(QStringLiteral("RadioGroup1"));
  // Both selections are changed before the switch, to see which one the rewrite keeps.
  modes->SetItemIndex(3);

  PlainClick();
  ASSERT_TRUE(lpack->PackActive);
  EXPECT_EQ(Orvana_main->windowTitle(), QStringLiteral("Orvana T1"));
  EXPECT_EQ(Caption(Orvana_main, "Soubor1"), QStringLiteral("T3"));
  EXPECT_EQ(Caption(Orvana_main, "OpenDialog1"), QStringLiteral("T38"));
  EXPECT_EQ(Button("ToolButton2")->toolTip(), QStringLiteral("T4"));
  EXPECT_EQ(fMsg->windowTitle(), QStringLiteral("T20"));
  EXPECT_EQ(ComboItems(fColors, "ComboBoxEx1").first(), QStringLiteral("T74"));
  EXPECT_EQ(modes->Items(), (QStringList{"T110", "T111", "T112", "T113"}));
  // The selection mode goes back to its first item when its items are rewritten.
  EXPECT_EQ(modes->ItemIndex(), 0);
  // The scanner keeps its chosen surface, so its parameter rows still fit.
  EXPECT_EQ(kinds->currentIndex(), 2);
  EXPECT_EQ(kinds->currentText(), QStringLiteral("T135"));

  Answer("missing.txt");
  Trigger("Open");
  // Messages written after the switch come from the pack at once; this is text 31.
  EXPECT_EQ(Row(0), "T31");

  PlainClick();
  EXPECT_FALSE(lpack->PackActive);
  EXPECT_EQ(Caption(Orvana_main, "Soubor1"), QStringLiteral("File"));
  Answer("missing.txt");
  Trigger("Open");
  EXPECT_EQ(Row(0), "Points not loaded.");
}

TEST_F(Language, PackFilesAcceptedOrRejected) {
  const struct {
    const char* what;
    std::string data;
    bool accepted;
  } cases[] = {
      {"lone CR line ends", "Orvana LangPack\r[ver CZ]\r\rSoubor\r", true},
      {"LF line ends, no end on the last", "Orvana LangPack\n[ver CZ]\n\nSoubor", true},
      {"magic line in other letter case", "Orvana langpack\r\n[ver CZ]\r\n", false},
      {"magic line with a trailing blank", "Orvana LangPack \r\n[ver CZ]\r\n", false},
      {"empty file", "", false},
  };
  for (const auto& c : cases) {
    const TLanguageGuard english;  // each row starts from the English table
    WritePack(c.data);
    PlainClick();
    EXPECT_EQ(lpack->PackActive, c.accepted) << c.what;
    EXPECT_EQ(Orvana_main->windowTitle().toStdString(),
              c.accepted ? "Orvana [ver CZ]" : "Orvana [ver EN]")
        << c.what;
    if (c.accepted) {
      // A short pack: the texts it lacks stay English.
      EXPECT_EQ(Caption(Orvana_main, "Soubor1"), QStringLiteral("Soubor")) << c.what;
      EXPECT_EQ(Caption(Orvana_main, "Open"), QStringLiteral("Open *.txt")) << c.what;
    } else {
      // A refused pack leaves the whole table as English.
      EXPECT_EQ(lpack->lang, TLangPack().lang) << c.what;
    }
  }
}

// Texts far longer than any caption froze every window for seconds: the pack
// is refused, the log and the status line say which line, English stays.
TEST_F(Language, PackWithHugeTextsIsRefusedAndSaysWhichLine) {
  std::string data = "Orvana LangPack\r\n[ver CZ]\r\n";
  const std::string huge(20000, 'x');
  // Texts 2 to 8 are 20000 characters each.
  for (int i = 2; i < 9; ++i) data += huge + "\r\n";
  WritePack(data);
  PlainClick();
  EXPECT_FALSE(lpack->PackActive);
  EXPECT_EQ(lpack->lang, TLangPack().lang);
  EXPECT_EQ(Orvana_main->windowTitle(), QStringLiteral("Orvana [ver EN]"));
  EXPECT_EQ(Caption(Orvana_main, "Soubor1"), QStringLiteral("File"));
  const std::string pack = (dir_ / "exe" / "langpackCZ.pck").string();
  EXPECT_EQ(Row(0), "Language pack not used, a text is too long: " + pack +
                        ", line 3 (text 2) has more than 1000 characters.");
  EXPECT_TRUE(Orvana_main->StatusText().startsWith(
      QStringLiteral("Language pack not used, a text is too long")));
  EXPECT_TRUE(boxes.empty());
}

// A pack made for the older table leaves the last lines, this program's own
// messages, empty: a failed load still names the line of the fault.
TEST_F(Language, PackWithoutTheProgramsOwnMessagesShowsThemInEnglish) {
  std::string data = "Orvana LangPack\r\n";
  // Texts 1 to 176 are set, and the five empty lines leave texts 177 to 181 empty.
  for (int i = 1; i < 177; ++i) data += "T" + std::to_string(i) + "\r\n";
  data += "\r\n\r\n\r\n\r\n\r\n";
  WritePack(data);
  PlainClick();
  ASSERT_TRUE(lpack->PackActive);
  const std::string path = WriteFile("garbage.txt", "hello world\n");
  Answer("garbage.txt");
  Trigger("Open");
  EXPECT_EQ(Row(0), "T31");
  // The row is built from text 61, the file path and parts taken from the empty texts, which come
  // out in English.
  EXPECT_EQ(Row(1), "T61 " + path + ", line 1: \"hello\"");
}

TEST_F(Language, MissingPackKeepsEnglish) {
  PlainClick();
  EXPECT_FALSE(lpack->PackActive);
  EXPECT_EQ(lpack->lang, TLangPack().lang);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Language, WindowsCodePageTextsShowAsTheirLetters) {
  // These bytes are read as a Windows code page rather than UTF-8.
  WritePack("Orvana LangPack\r\n[ver CZ]\r\n\r\nSoubor \x9a\xe8\xf8\xfd\r\n");
  PlainClick();
  ASSERT_TRUE(lpack->PackActive);
  EXPECT_EQ(Caption(Orvana_main, "Soubor1"), QString::fromUtf8("Soubor \u0161\u010d\u0159\u00fd"));
}

TEST_F(Language, UnwritableLangpackShowsAnErrorBox) {
  // A folder named langpack.pck stops the file from being written.
  std::filesystem::create_directory(dir_ / "langpack.pck");  // a folder in the way
  MouseClick(LanguageButton(), Qt::LeftButton, Qt::ControlModifier);
  // A failed write shows exactly one box and leaves English active.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(lpack->PackActive);
}

}  // namespace
