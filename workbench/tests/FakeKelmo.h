// A stand-in for the fitting program in tests: a small shell script written
// into a test's own folder under the fitting program's name. When run it
// records its arguments, its current directory and the descriptors it got
// into the folder it was written to, copies the job it finds aside, writes
// a chosen report (or none) and the iteration log where it runs, and ends
// with a chosen exit code.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct TFakeKelmoPlan {
  int ExitCode = 0;
  bool WriteOutput = true;
  std::string Output = "fake report\n";
};

class TFakeKelmo {
 public:
  // folder: where the script goes, with a trailing separator.
  explicit TFakeKelmo(std::string folder, std::string name = "kelmo")
      : folder_(std::move(folder)), name_(std::move(name)) {}

  void Install(const TFakeKelmoPlan& plan) const {
    WriteText(folder_ + "fake_plan_output.txt", plan.Output);
    const std::string q = Quote(folder_);
    std::string s = "#!/bin/sh\n";
    s += "{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done; echo \"cwd=$(pwd -P)\";\n";
    s += "  ls -l /proc/$$/fd/; } > " + q + "'fake_record.txt'\n";
    s += "[ -f input.txt ] && cp input.txt " + q + "'fake_input_seen.txt'\n";
    s += "echo 'fake details' > output_details.txt\n";
    if (plan.WriteOutput) s += "cp " + q + "'fake_plan_output.txt' output.txt\n";
    s += "exit " + std::to_string(plan.ExitCode) + "\n";
    WriteText(Path(), s);
    ::chmod(Path().c_str(), 0755);
  }

  std::string Path() const { return folder_ + name_; }
  bool Ran() const { return std::filesystem::exists(folder_ + "fake_record.txt"); }
  std::string Record() const { return ReadText(folder_ + "fake_record.txt"); }
  std::string JobSeen() const { return ReadText(folder_ + "fake_input_seen.txt"); }
  bool SawJob() const { return std::filesystem::exists(folder_ + "fake_input_seen.txt"); }

  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

 private:
  // A single-quoted shell word; blanks and quotes in the folder stay harmless.
  static std::string Quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }

  std::string folder_;
  std::string name_;
};
