/*
 * Sets up the process and the application object, and builds and tears down the program's global
 * windows. SetFpuControlWord loads the fixed control word into the x87 unit on x86 builds, and
 * FpuControlWord reads it back. On other targets neither touches hardware, and the constant is
 * returned. TOrvanaApplication::notify wraps every event delivery so that an escaping exception is
 * reported instead of ending the loop. CreateAllWindows installs the two hooks and then creates
 * each window into its global pointer. DestroyAllWindows deletes them in the reverse order and
 * clears each pointer.
 */
#include "OrvanaStartup.h"

#include "LangApply.h"
#include "LangPack.h"
#include "OrvanaM.h"
#include "Platform.h"
#include "SinglePts.h"
#include "UiSupport.h"
#include "UnitColors.h"
#include "UnitMsg.h"
#include "UnitOmbrik.h"
#include "UnitRepGrid.h"
#include "UnitSelect.h"
#include "UnitSendTo.h"
#include "UnitSettings.h"
#include "UnitView.h"
#include "UnitVisibility.h"
#include "uOGLwin.h"
#include "unitFKelmo.h"
#include "unitFunctions.h"
#include "unitProtokol.h"

void SetFpuControlWord() {
#if defined(__x86_64__) || defined(__i386__)
  const uint16_t cw = OrvanaFpuControlWord;
  // fldcw loads the x87 control register from memory; SSE arithmetic has its own control register,
  // which this leaves as it was.
  asm volatile("fldcw %0" : : "m"(cw));
#endif
}

uint16_t FpuControlWord() {
#if defined(__x86_64__) || defined(__i386__)
  uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
#else
  // Without an x87 unit the fixed word is reported, so a comparison against OrvanaFpuControlWord
  // still matches.
  return OrvanaFpuControlWord;
#endif
}

// A save beyond the file-size limit fails as any failed save does; the
// signal would end the program with every unsaved cloud.
TProcessSetup::TProcessSetup() { IgnoreFileSizeSignal(); }

TOrvanaApplication::TOrvanaApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Orvana"));
}

bool TOrvanaApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowCurrentException();
    // The exception is reported and the event counts as not handled; the event loop keeps running.
    return false;
  }
}

namespace {

template <class T>
void Destroy(T*& window) {
  // The pointer is set to null after deletion, so code reached from a later window's destructor
  // finds nullptr rather than a freed window.
  delete window;
  window = nullptr;
}

}  // namespace

void CreateAllWindows() {
  // Both hooks are installed before the first window is constructed.
  InstallMessagePump();
  InstallLanguageApply();
  Orvana_main = new TOrvana_main;
  OGLwin = new TOGLwin;
  fView = new TfView;
  fSelect = new TfSelect;
  fVisibility = new TfVisibility;
  fColors = new TfColors;
  fMsg = new TfMsg;
  fSettings = new TfSettings;
  fFunctions = new TfFunctions;
  SinglePoints = new TSinglePoints;
  fRepository = new TfRepository;
  fSendTo = new TfSendTo;
  fOmbrik = new TfOmbrik;
  fKelmo = new TfKelmo;
  fProtokol = new TfProtokol;
}

void DestroyAllWindows() {
  Destroy(fProtokol);
  Destroy(fKelmo);
  Destroy(fOmbrik);
  Destroy(fSendTo);
  Destroy(fRepository);
  Destroy(SinglePoints);
  Destroy(fFunctions);
  Destroy(fSettings);  // its destruction is where the settings file gets written
  Destroy(fMsg);
  Destroy(fColors);
  Destroy(fVisibility);
  Destroy(fSelect);
  Destroy(fView);
  Destroy(OGLwin);
  Destroy(Orvana_main);  // frees msglog, repository, lpack and workmode
  // The hook is cleared only after every window is gone.
  TLangPack::ApplyHook = nullptr;
}
