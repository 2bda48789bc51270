// The fitting window's compute command apart from the window: whether the
// choice can be fitted, then one run of the fitting program on the selected
// points of the active cloud.
#pragma once

#include <functional>
#include <string>

class TKelmo;
struct TFitPoints;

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

// Runs `wait`, the wait for another fit in the same folder to end, while the
// user is shown that the program waits (the window's busy cursor and status
// text); a plain call where nobody looks.
using TFitWaitShower = std::function<void(const std::function<void()>& wait)>;

// How a fit meets its user while it waits for the folder and while the
// fitting program runs: pending window messages run about every
// WatchIntervalMs (ProcessMessages), so the windows keep answering, and
// Cancelled, asked after each pass, stops the fit when it says so.
struct TFitWatch {
  TFitWaitShower ShowWait{};          // empty: a plain call
  std::function<bool()> Cancelled{};  // empty: never
};

// The protocol of a fit with too few usable points: how many the job needs
// and how many are selected, and how many of those are not finite.
std::string TooFewPointsText(const TFitPoints& points);

// One fit of the selected points: counts them (points the fitting program
// cannot read are left out, and the log says how many), takes the job from
// the points selected now, waits until no other fit uses the program's
// folder, writes the job, runs the fitting program to its end, takes its
// report and removes both exchange files. Every fit in the folder holds the
// folder's lock from writing its job to removing its report, and its fitting
// program holds it as long as it runs, so each fit gets its own job's report
// and none runs beside another's program. The report is replaced in every
// case: by the program's report; by what went wrong (too few points, the
// program could not be started, it failed with an exit status or a signal, it
// wrote no report), with the program's console text; or by the word that the
// fit was cancelled. A fit cancelled while it waits touches nothing; one
// cancelled while the program runs ends it and leaves the folder as the
// previous run did. False when the program was not run.
// Throws EInOutError when the lock, the job or the removal of a stale report
// fails (nothing is started then), and when a report cannot be read.
bool RunFit(TKelmo& kelmo, int figure, const std::string& constants, std::string& report,
            const TFitWatch& watch = {});
