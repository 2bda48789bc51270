#include "FitCommand.h"

#include <poll.h>

#include "FileLock.h"
#include "LangPack.h"
#include "LangTexts.h"
#include "Platform.h"
#include "ProcessRun.h"
#include "msg.h"
#include "unitKelmo.h"

TFitChoice ChooseFit(int figure, const std::string& radiusText, std::string& constants) {
  if (figure == KelmoSphereRadiusFigure && !RadiusConstants(radiusText, constants))
    return TFitChoice::BadRadius;
  if (figure < 0) return TFitChoice::NoFigure;
  return TFitChoice::Ready;
}

std::string TooFewPointsText(const TFitPoints& points) {
  std::string text = LangText(TextFitNeeds) + " " + std::to_string(KelmoMinPoints) + " " +
                     LangText(TextFitSelected) + " " + std::to_string(points.Selected) + "\n";
  if (points.NonFinite > 0)
    text += LangText(TextNonFinite) + std::to_string(points.NonFinite) + "\n";
  return text;
}

namespace {

// One pass of the window's messages, then whether the user stopped the fit.
bool Cancelled(const TFitWatch& watch) {
  ProcessMessages();
  return watch.Cancelled && watch.Cancelled();
}

// Takes the folder's lock, waiting for another fit while the windows keep
// answering; false when the user cancelled the wait.
bool TakeFolder(TFolderLock& lock, const TFitWatch& watch) {
  if (lock.TryLock()) return true;
  bool taken = false;
  const auto wait = [&] {
    // A lock has no descriptor to wait on: it is tried again after each
    // pause, which lets the windows' messages run.
    while (!(taken = lock.TryLock())) {
      if (Cancelled(watch)) return;
      (void)::poll(nullptr, 0, WatchIntervalMs);
    }
  };
  if (watch.ShowWait) watch.ShowWait(wait);
  else wait();
  return taken;
}

}  // namespace

bool RunFit(TKelmo& kelmo, int figure, const std::string& constants, std::string& report,
            const TFitWatch& watch) {
  const TFitPoints points = kelmo.SelectedPoints();
  // Said only when it happened, as the triangulation does.
  if (points.NonFinite > 0 && msglog != nullptr)
    msglog->Add(LangText(TextNonFinite) + std::to_string(points.NonFinite));
  if (points.Usable() < KelmoMinPoints) {
    report = TooFewPointsText(points);
    return false;
  }
  // The points selected when the fit was asked for, whatever happens to the
  // cloud while it waits.
  const std::string job = kelmo.JobText(figure, constants);
  if (job.empty()) return false;
  TFolderLock lock(kelmo.Folder(), kelmo.LockPath());
  if (!TakeFolder(lock, watch)) {
    report = LangText(TextFitCancelled) + "\n";
    return false;
  }
  kelmo.WriteJob(job);
  kelmo.SetLogAside();
  TProcessEnd end;
  try {
    TRunOptions options;
    options.Passed = lock.Descriptors();
    options.Watch = [&watch] { return !Cancelled(watch); };
    end = kelmo.Run(options);
  } catch (...) {
    kelmo.DeleteInput();  // nothing ran: no job is left behind either
    kelmo.PutLogBack();
    throw;
  }
  kelmo.DeleteInput();
  // A run that was cancelled, or never started, leaves the previous log.
  if (end.Stopped || !end.Started) kelmo.PutLogBack();
  else kelmo.DropLogAside();
  if (end.Stopped) {
    kelmo.RemoveLeftovers();
    report = LangText(TextFitCancelled) + "\n";
    return true;
  }
  // A run that did not bring its report says so, never with a report of an
  // earlier run.
  report = end.Succeeded() && kelmo.HasReport() ? kelmo.ShowOutput() : kelmo.ShowFailure(end);
  kelmo.DeleteOutput();
  return end.Started;
}
