// The fitting window's compute command apart from the window: whether the
// choice can be fitted, then one run of the fitting program on the selected
// points of the active cloud.
#pragma once

#include <string>

class TKelmo;

// The figure whose radius the user gives (its item in the fitting window).
inline constexpr int KelmoSphereRadiusFigure = 2;

enum class TFitChoice {
  NoFigure,   // no figure chosen: nothing happens
  BadRadius,  // the radius field holds no usable radius: the field says so
  Ready,      // constants hold the job's constants (empty but for the radius)
};

// figure: the chosen item, -1 for none; radiusText: the radius field. The
// radius is read only for the figure that takes it, with the current decimal
// separator (the caller sets '.' for the whole command).
TFitChoice ChooseFit(int figure, const std::string& radiusText, std::string& constants);

// Writes the job, runs the fitting program to its end, takes its report and
// removes both exchange files. False, with nothing run, when no job was
// written (too few selected points). When the program failed (a non-zero
// exit status or a signal), the report says so first, with the program's
// error text. Throws EInOutError when the job cannot be written, when a stale
// report cannot be removed (nothing is started) and when a program that
// succeeded left no report.
bool RunFit(TKelmo& kelmo, int figure, const std::string& constants, std::string& report);
