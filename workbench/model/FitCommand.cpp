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
  kelmo.Run();
  kelmo.DeleteInput();
  report = kelmo.ShowOutput();
  kelmo.DeleteOutput();
  return true;
}
