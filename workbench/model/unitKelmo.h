// The fitting client: hands the selected points of the active cloud to the
// fitting program kelmo as a job file, runs it in the program's folder and
// takes its report. It lives for one compute command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ProcessRun.h"

class TRepository;

// The fitting program's file name, beside the desktop program.
inline constexpr const char* KelmoExeName = "kelmo";

// Figures that the fitting window offers; the index is the figure number.
inline constexpr int32_t KelmoFigureCount = 9;

// The fewest points a job is written with, whatever the figure; figures that
// need more are refused by the fitting program in its report.
inline constexpr int32_t KelmoMinPoints = 4;

// The selected points of the active cloud as a job takes them: a point with
// a coordinate that the fitting program would not read as a finite number
// (NaN, infinite, or beyond its 64-bit reals) is left out, as it would refuse
// the whole job for it.
struct TFitPoints {
  int32_t Selected = 0;
  int32_t NonFinite = 0;  // of the selected ones
  int32_t Usable() const { return Selected - NonFinite; }
};

class TKelmo {
 public:
  // repo: whose active cloud is fitted; not always the program's global
  // repository (the tests hand in their own). folder: the folder of the
  // running program, with its trailing separator; the exchange files and the
  // fitting program live there.
  TKelmo(TRepository* repo, const std::string& folder);
  ~TKelmo();
  TKelmo(const TKelmo&) = delete;
  TKelmo& operator=(const TKelmo&) = delete;

  // The active cloud's selected points, and how many of them a job leaves out.
  TFitPoints SelectedPoints() const;
  // Writes the job for figure number `figure` with the usable selected points
  // when there are at least KelmoMinPoints of them; false (and nothing
  // written) otherwise, or for a figure number outside the keyword list.
  bool WriteInput(int32_t figure, const std::string& constants) const;
  // The same job's text, from the points selected now; empty when
  // WriteInput would write nothing.
  std::string JobText(int32_t figure, const std::string& constants) const;
  // Writes a job as the folder's job file. The exchange files are the
  // program's own: a link in their place is replaced, never written through.
  // Throws EInOutError.
  void WriteJob(const std::string& job) const;
  // Makes the folder the current directory (it stays so), removes a stale
  // report and what an ended run left, then runs the fitting program when
  // the job exists (options.Directory is the folder).
  // Throws EInOutError, with nothing started, when a stale report cannot be
  // removed: it would pass for this run's. Started is false when nothing ran.
  TProcessEnd Run(const TRunOptions& options = {});
  void DeleteInput();
  // Whether the folder holds a report (of this run: Run removed the old one).
  bool HasReport() const;
  // Makes the folder the current directory and returns the whole report.
  // Throws EInOutError when there is none.
  std::string ShowOutput();
  // The protocol of a run that did not end well: that the program could not
  // be started and why; or how it ended (an exit status, a signal, or no
  // report after a good end), what it wrote to its console, then the report
  // it wrote in this run, if it wrote one.
  std::string ShowFailure(const TProcessEnd& end);
  void DeleteOutput();
  // Removes what a run that was ended before its end left: its report and
  // the temporary files of its unfinished report and log.
  void RemoveLeftovers();
  // The fitting program empties its iteration log when it starts. Before a
  // run the log is set aside (a link in its place is dropped, so the run
  // never writes through it); a run that is cancelled puts it back, any
  // other run drops it.
  void SetLogAside();
  void PutLogBack();
  void DropLogAside();

  // The file whose lock every fit in the folder holds from writing its job to
  // removing its report (the exchange files have fixed names).
  std::string LockPath() const { return folder_ + lockName_; }
  const std::string& Folder() const { return folder_; }
  const std::vector<std::string>& Keywords() const { return keywords_; }

 private:
  TRepository* repository_;  // not owned
  std::string inputName_ = "input.txt";
  std::string outputName_ = "output.txt";
  std::string exeName_ = KelmoExeName;
  std::string lockName_ = "kelmo.lock";
  std::string logName_ = "output_details.txt";
  std::string keptLogName_ = "output_details.txt.previous";
  // Where the previous log is while a run may write a new one: none was
  // there, set aside under keptLogName_, or left in place.
  enum class TLogAside { None, Kept, InPlace };
  TLogAside logAside_ = TLogAside::None;
  std::string folder_;
  std::vector<std::string> keywords_;
};

// The fixed radius of "sphere_radius" as the job's constants text: the field's
// text as a plain decimal number (optional sign, digits with '.' as the only
// decimal mark, optional exponent; blanks around it allowed), written back in
// its shortest form with the current decimal separator. False for anything
// else, "inf", "nan", hexadecimal and decimal commas included, and for a
// value that is not a positive normal 64-bit real (0, negative, subnormal,
// beyond the largest double), which the fitting program cannot take.
bool RadiusConstants(const std::string& text, std::string& constants);
