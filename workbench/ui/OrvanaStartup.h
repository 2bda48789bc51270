// The program's start-up and shutdown: the floating-point set-up, the
// application object, and the fifteen windows in their fixed order.
#pragma once

#include <QApplication>

#include <cstdint>

// Every x87 exception masked, 64-bit significand, rounding to nearest: a
// division by zero or an invalid operation gives an infinity or a NaN.
constexpr uint16_t OrvanaFpuControlWord = 0x133F;
void SetFpuControlWord();
uint16_t FpuControlWord();

// Makes a write beyond the file-size limit fail with an error instead of
// ending the program; a base class, so that it is done before Qt's own set-up,
// which already writes (its warnings may go to a file).
struct TProcessSetup {
  TProcessSetup();
};

// The application object; whatever escapes an event handler is shown in a
// message box and the program goes on.
class TOrvanaApplication : private TProcessSetup, public QApplication {
 public:
  TOrvanaApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Creates the windows in their fixed order, all hidden: the main window
// first (it makes the shared objects), the messages window seventh (it makes
// the message log). The language table is not applied yet.
void CreateAllWindows();
// Destroys them in the reverse order, the main window last.
void DestroyAllWindows();
