#include "unitKelmo.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "LangPack.h"
#include "LangTexts.h"
#include "NumText.h"
#include "Platform.h"
#include "ProcessRun.h"
#include "UnitRepository.h"
#include "replacing_file.h"

TKelmo::TKelmo(TRepository* repo, const std::string& folder)
    : repository_(repo),
      folder_(folder),
      keywords_{"plane",    "sphere", "sphere_radius", "line_3d",   "circle_3d",
                "cylinder", "cone",   "torus",         "cylinder_e"} {}

TKelmo::~TKelmo() { keywords_.clear(); }

TFitPoints TKelmo::SelectedPoints() const {
  TFitPoints points;
  for (const TPointRec& p : repository_->ActiveSlot->Points) {
    if (!p.Selected) continue;
    ++points.Selected;
    if (!IsFittablePoint(p.Input)) ++points.NonFinite;
  }
  return points;
}

std::string TKelmo::JobText(int32_t figure, const std::string& constants) const {
  if (figure < 0 || figure >= static_cast<int32_t>(keywords_.size())) return {};
  if (SelectedPoints().Usable() < KelmoMinPoints) return {};
  return repository_->ActiveSlot->FitInputText(keywords_[static_cast<std::size_t>(figure)],
                                               constants);
}

void TKelmo::WriteJob(const std::string& job) const {
  WriteFileReplacing(folder_ + inputName_, job, TReplacingWriter::ReplaceLinks);
}

bool TKelmo::WriteInput(int32_t figure, const std::string& constants) const {
  const std::string job = JobText(figure, constants);
  if (job.empty()) return false;
  WriteJob(job);
  return true;
}

TProcessEnd TKelmo::Run(const TRunOptions& options) {
  // The folder stays the current directory after the command; bare file
  // names of later commands resolve against it. The child gets the folder
  // explicitly, so it runs there even if this change failed.
  (void)::chdir(folder_.c_str());
  // A report left from an earlier run must never pass for this run's.
  RemoveExisting(folder_ + outputName_);
  RemoveLeftovers();
  if (!FileIsRegular(folder_ + inputName_)) {
    TProcessEnd none;
    none.StartError = ENOENT;
    return none;
  }
  // Errors in the job are in the report; what kept the report from being
  // written is only in the exit status and on the console. A program that
  // cannot be started (not executable, a folder) gets the system's reason.
  TRunOptions run = options;
  run.Directory = folder_;
  return RunCollectingOutput(folder_ + exeName_, run);
}

void TKelmo::DeleteInput() { RemoveFile(folder_ + inputName_); }

bool TKelmo::HasReport() const { return FileIsRegular(folder_ + outputName_); }

std::string TKelmo::ShowOutput() {
  (void)::chdir(folder_.c_str());
  // Read through the folder rather than the current directory, so a folder
  // that could not be entered never shows another folder's report.
  return ReadWholeFile(folder_ + outputName_);
}

std::string TKelmo::ShowFailure(const TProcessEnd& end) {
  if (!end.Started)
    return LangText(TextKelmoNotStarted) + " " + std::strerror(end.StartError) + "\n";
  std::string text;
  if (end.Succeeded())
    text = LangText(TextKelmoNoReport) + "\n";
  else if (end.Exited)
    text = LangText(TextKelmoExitStatus) + " " + std::to_string(end.ExitCode) + ".\n";
  else
    text = LangText(TextKelmoSignal) + " " + std::to_string(end.Signal) + " (" +
           ::strsignal(end.Signal) + ").\n";
  text += end.Output;
  if (!text.empty() && text.back() != '\n') text += '\n';
  // Whatever "output.txt" holds now was written by this run: the old one went
  // before the start.
  if (HasReport()) {
    bool readFailed = false;
    const std::string report = ReadWholeFile(folder_ + outputName_, readFailed);
    if (!readFailed) text += "\n" + report;
  }
  return text;
}

void TKelmo::DeleteOutput() { RemoveFile(folder_ + outputName_); }

void TKelmo::RemoveLeftovers() {
  DeleteOutput();
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return;
  const long nameMax = files::name_max_of_folder(folder_ + outputName_);
  // The temporary files of both of the fitting program's files: it replaces each whole.
  while (const dirent* entry = ::readdir(dir))
    if (files::is_temporary_for(entry->d_name, outputName_, nameMax) ||
        files::is_temporary_for(entry->d_name, logName_, nameMax))
      RemoveFile(folder_ + entry->d_name);
  ::closedir(dir);
}

void TKelmo::SetLogAside() {
  const std::string log = folder_ + logName_;
  struct stat st{};
  logAside_ = TLogAside::None;
  if (::lstat(log.c_str(), &st) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    ::unlink(log.c_str());
  } else if (S_ISREG(st.st_mode)) {
    // Where it cannot be moved aside, the log stays in place: the run
    // replaces it only once it has written its report.
    logAside_ = ::rename(log.c_str(), (folder_ + keptLogName_).c_str()) == 0 ? TLogAside::Kept
                                                                                : TLogAside::InPlace;
  }
}

void TKelmo::PutLogBack() {
  const std::string log = folder_ + logName_;
  if (logAside_ == TLogAside::Kept) ::rename((folder_ + keptLogName_).c_str(), log.c_str());
  else if (logAside_ == TLogAside::None) RemoveFile(log);
  logAside_ = TLogAside::None;
}

void TKelmo::DropLogAside() {
  if (logAside_ == TLogAside::Kept) ::unlink((folder_ + keptLogName_).c_str());
  logAside_ = TLogAside::None;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A radius the fitting program can use: positive and a normal 64-bit real.
// Subnormals are refused too: they carry fewer digits than the text gave, and
// no sphere measured in metres is that small.
bool InRadiusRange(long double value) {
  return value >= std::numeric_limits<double>::min() && value <= std::numeric_limits<double>::max();
}

}  // namespace

bool RadiusConstants(const std::string& text, std::string& constants) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  const std::size_t length = end - begin;
  if (length == 0 || length > MaxTokenLength) return false;
  // The token reader also takes a lone "." for zero; a radius needs a digit.
  bool digit = false;
  for (std::size_t i = begin; i < end && text[i] != 'e' && text[i] != 'E'; ++i)
    if (text[i] >= '0' && text[i] <= '9') digit = true;
  if (!digit) return false;
  long double value = 0;
  if (!ParseNumberToken(text.data() + begin, length, value) || !InRadiusRange(value))
    return false;
  // The written text is what the fitting program reads: its value, not only
  // the typed one, must lie in the range (rounding to 18 digits may step out).
  std::string written = FormatGeneral(value);
  long double reread = 0;
  if (!ParseNumberToken(written.data(), written.size(), reread) || !InRadiusRange(reread))
    return false;
  constants = std::move(written);
  return true;
}
