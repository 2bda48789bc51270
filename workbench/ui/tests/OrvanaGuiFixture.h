// The whole desktop program, started as main() starts it, for tests that
// drive its windows: menu actions, tool buttons, mouse events. File dialogs
// are answered from a queue and message boxes are collected, so nothing
// waits for a user.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../../tests/ModelTestSupport.h"
#include "LangPack.h"
#include "OrvanaM.h"
#include "OrvanaStartup.h"
#include "UiSupport.h"
#include "UnitMsg.h"
#include "UnitRepository.h"
#include "uOGLwin.h"

// One application object for the whole test program, made before the first
// test and destroyed after the last one, while Qt's own globals still live.
class OrvanaAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "orvana_gui_test";
    static char* argv[] = {name, nullptr};
    app = new TOrvanaApplication(argc, argv);
  }
  void TearDown() override {
    if (windowsKept) return;  // windows kept to the end of the process still need it
    delete app;
    app = nullptr;
  }
  static inline TOrvanaApplication* app = nullptr;
  static inline bool windowsKept = false;
};

inline ::testing::Environment* const orvanaAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new OrvanaAppEnvironment);

inline TOrvanaApplication& TestApp() { return *OrvanaAppEnvironment::app; }

// For test programs whose tests share one set of windows: made at the first
// call with the language table applied, and never destroyed, so no run ends
// and no settings file is written.
inline void KeepOneSetOfWindows() {
  static const bool made = [] {
    TestApp();
    CreateAllWindows();
    lpack->Apply();
    OrvanaAppEnvironment::windowsKept = true;
    return true;
  }();
  (void)made;
}

class OrvanaGui : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    SetFpuControlWord();
    oldDir_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("orvana_gui_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "exe");
    std::filesystem::current_path(dir_);
    ExeFolderOverride = (dir_ / "exe").string() + "/";
    ExceptionBoxHook = [this](const std::string& text) { boxes.push_back(text); };
    TFileDialog::AnswerHook = [this](TFileDialog& d) {
      asked.push_back(d.objectName().toStdString() + ": " + d.Title.toStdString());
      if (answers.empty() || !answers.front()) {
        if (!answers.empty()) answers.pop_front();
        return false;
      }
      d.FileName = QString::fromStdString(*answers.front());
      answers.pop_front();
      return true;
    };
    CreateAllWindows();
    lpack->Apply();
    Orvana_main->show();
    QCoreApplication::processEvents();
  }

  void TearDown() override {
    DestroyAllWindows();
    ExceptionBoxHook = nullptr;
    TFileDialog::AnswerHook = nullptr;
    ExeFolderOverride.clear();
    std::filesystem::current_path(oldDir_);
    std::filesystem::remove_all(dir_);
  }

  // The next file dialog chooses this file (relative names are in the
  // test's own folder); Cancel() makes it cancel.
  void Answer(const std::string& name) { answers.push_back((dir_ / name).string()); }
  void Cancel() { answers.push_back(std::nullopt); }

  std::string WriteFile(const std::string& name, const std::string& data) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::is_regular_file(dir_ / name);
  }

  // The main window's action or tool button of that name.
  template <class T>
  static T* Child(const char* name) {
    auto* c = Orvana_main->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  static QAction* Action(const char* name) { return Child<QAction>(name); }
  static void Trigger(const char* name) {
    if (QAction* a = Action(name)) a->trigger();
  }
  static QToolButton* Button(const char* name) { return Child<QToolButton>(name); }
  static void Click(const char* name) {
    if (QToolButton* b = Button(name)) b->click();
  }

  // A press and a release of one mouse button on a widget, with the
  // buttons and keys held as given.
  static void MouseClick(QWidget* w, Qt::MouseButton button, Qt::KeyboardModifiers keys,
                         Qt::MouseButtons heldOthers = Qt::NoButton) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, heldOthers | button, keys);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, heldOthers, keys);
    QCoreApplication::sendEvent(w, &release);
  }

  // Row r of the messages window's grid, as it shows it.
  static std::string Row(int r) {
    QAbstractItemModel* m = fMsg->StringGrid1->model();
    return m->data(m->index(r, 0)).toString().toStdString();
  }

  std::filesystem::path dir_;
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> asked;  // "dialog name: title" of every dialog run
  std::vector<std::string> boxes;  // texts of the message boxes shown

 private:
  std::filesystem::path oldDir_;
};

// The view window showing four points in the plane x = 0, far apart on the
// screen; the fitted camera looks along the x axis.
class OrvanaFourPoints : public OrvanaGui {
 protected:
  void SetUp() override {
    OrvanaGui::SetUp();
    cloud = repository->ActiveSlot;
    cloud->Points = {InputPoint(0, 1, 0), InputPoint(0, -1, 0), InputPoint(0, 0, -0.6L),
                     InputPoint(0, 0, 0.6L)};
    cloud->FitView();
    OGLwin->show();
    Paint();
  }

  static QImage Paint() { return OGLwin->grabFramebuffer(); }

  // One mouse event on the view window at a position from its top left.
  static void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), OGLwin->mapToGlobal(QPointF(at)), button, held,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(OGLwin, &e);
  }
  static void ClickAt(QPoint at) {
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  }

  TPHolder* cloud = nullptr;
};
