#include "FitCommand.h"

#include "unitKelmo.h"

TFitChoice ChooseFit(int figure, const std::string& radiusText, std::string& constants) {
  if (figure == KelmoSphereRadiusFigure && !RadiusConstants(radiusText, constants))
    return TFitChoice::BadRadius;
  if (figure < 0) return TFitChoice::NoFigure;
  return TFitChoice::Ready;
}

bool RunFit(TKelmo& kelmo, int figure, const std::string& constants, std::string& report) {
  if (!kelmo.WriteInput(figure, constants)) return false;
  TProcessEnd end;
  try {
    end = kelmo.Run();
  } catch (...) {
    kelmo.DeleteInput();  // nothing ran: no job is left behind either
    throw;
  }
  kelmo.DeleteInput();
  // A program that failed says so, never with a report of an earlier run.
  report = end.Started && !end.Succeeded() ? kelmo.ShowFailure(end) : kelmo.ShowOutput();
  kelmo.DeleteOutput();
  return true;
}
