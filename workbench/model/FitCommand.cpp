#include "FitCommand.h"

#include "FileLock.h"
#include "LangPack.h"
#include "LangTexts.h"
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

bool RunFit(TKelmo& kelmo, int figure, const std::string& constants, std::string& report,
            const TFitWaitShower& showWait) {
  const TFitPoints points = kelmo.SelectedPoints();
  // Said only when it happened, as the triangulation does.
  if (points.NonFinite > 0 && msglog != nullptr)
    msglog->Add(LangText(TextNonFinite) + std::to_string(points.NonFinite));
  if (points.Usable() < KelmoMinPoints) {
    report = TooFewPointsText(points);
    return false;
  }
  TFileLock lock(kelmo.LockPath());
  if (!lock.TryLock()) {
    const auto wait = [&lock] { lock.Lock(); };
    if (showWait) showWait(wait);
    else wait();
  }
  if (!kelmo.WriteInput(figure, constants)) return false;
  TProcessEnd end;
  try {
    end = kelmo.Run();
  } catch (...) {
    kelmo.DeleteInput();  // nothing ran: no job is left behind either
    throw;
  }
  kelmo.DeleteInput();
  // A run that did not bring its report says so, never with a report of an
  // earlier run.
  report = end.Succeeded() && kelmo.HasReport() ? kelmo.ShowOutput() : kelmo.ShowFailure(end);
  kelmo.DeleteOutput();
  return end.Started;
}
