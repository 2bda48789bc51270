// What the model tests share, and the GUI tests borrow: a view whose window
// positions are the display coordinates, a folder of the
// running test's own, points and clouds made in one call, the closed-form
// circumcentre, a stand-in for the fitting program and a reader of the
// sphere a fitting report gives.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PointHolder.h"
#include "unitDelaunay.h"

// ---- a view whose window positions are the display coordinates

// Identity matrices and the viewport (-1, -1, 2, 2): the window position of a
// point is exactly its display x and y, which keeps the distances exact.
inline TViewRecord FlatView() {
  TViewRecord v{};
  v.Viewport = {-1, -1, 2, 2};
  for (int k = 0; k < 4; ++k) {
    v.ModelView[static_cast<std::size_t>(5 * k)] = 1;
    v.Projection[static_cast<std::size_t>(5 * k)] = 1;
  }
  return v;
}

// ---- a folder of the test's own

// The temporary folder <prefix><test name>_<pid>, made empty before the test
// and removed after it; the current directory is put back afterwards, as
// some code under test enters folders.
class TestFolder : public ::testing::Test {
 protected:
  explicit TestFolder(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    startDir_ = cwd;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (prefix_ + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    dir_ = std::filesystem::canonical(dir_);
    folder_ = dir_.string() + "/";
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(startDir_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }

  // Writes a file of the folder byte for byte; returns its path.
  std::string Write(const std::string& name, const std::string& content) const {
    const std::string p = Path(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::string CurrentDir() {
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string();
  }

  std::filesystem::path dir_;
  std::string folder_;  // dir_ with a trailing separator

 private:
  std::string prefix_;
  std::string startDir_;
};

// ---- points and clouds

// A visible, unselected point entered at (x, y, z) and displayed with y
// mirrored, as the loaders do; grey is each of its colour's components.
inline TPointRec InputPoint(long double x, long double y, long double z, long double grey = 1) {
  TPointRec p;
  SetVec(p.Input, x, y, z);
  SetVec(p.Display, x, -y, z);
  SetVec(p.Color, grey, grey, grey);
  p.Visible = true;
  return p;
}

// The same point given by where it is displayed.
inline TPointRec DisplayPoint(long double x, long double y, long double z, long double grey = 1) {
  TPointRec p = InputPoint(x, -y, z, grey);
  SetVec(p.Display, x, y, z);
  return p;
}

// The cloud holding exactly these points, added as a loader adds them.
inline void FillCloud(TPHolder& cloud, const std::vector<TPointRec>& points) {
  cloud.Clear();
  cloud.SetPointCount(static_cast<int32_t>(points.size()));
  for (const TPointRec& p : points) cloud.AddPoint(p);
}

// n visible points, point i entered at at(i), the first `selected` of them
// selected.
template <class At>
void FillCloudWith(TPHolder& cloud, int32_t n, int32_t selected, At at) {
  std::vector<TPointRec> points;
  for (int32_t i = 0; i < n; ++i) {
    TPointRec rec;
    rec.Input = at(i);
    rec.Display = {rec.Input[0], -rec.Input[1], rec.Input[2]};
    rec.Visible = true;
    rec.Selected = i < selected;
    points.push_back(rec);
  }
  FillCloud(cloud, points);
}

// n points made by make(i), numbered by their intensity i, put straight into
// the cloud's list: the first `selected` selected and the last `hidden`
// hidden (a hidden point is never selected).
template <class Make>
void FillCounted(TPHolder& cloud, int n, int selected, int hidden, Make make) {
  cloud.Clear();
  for (int i = 0; i < n; ++i) {
    TPointRec p = make(i);
    p.Intensity = i;
    p.Visible = i < n - hidden;
    p.Selected = p.Visible && i < selected;
    cloud.Points.push_back(p);
  }
}

// ---- geometry

// The circumcentre by the closed formula (independent of the construction
// under test): a + (|ac|^2 (n x ab) + |ab|^2 (ac x n)) / (2 |n|^2), n = ab x ac.
inline TVec3 AnalyticCentre(const TVec3& a, const TVec3& b, const TVec3& c) {
  TVec3 ab, ac, n, t1, t2, r;
  VecSub(b, a, ab);
  VecSub(c, a, ac);
  VecCross(ab, ac, n);
  VecCross(n, ab, t1);
  VecCross(ac, n, t2);
  const long double k = 2 * VecDot(n, n);
  for (int i = 0; i < 3; ++i) r[i] = a[i] + (VecDot(ac, ac) * t1[i] + VecDot(ab, ab) * t2[i]) / k;
  return r;
}

// ---- the fitting program

// The radius and centre of the free sphere in a fitting report: they follow
// the line about tiny numbers, R, Xs, Ys, Zs, each with its mean error.
struct TSphereFit {
  double R = 0, X = 0, Y = 0, Z = 0;
};

inline ::testing::AssertionResult ReadSphereFit(const std::string& report, TSphereFit& fit) {
  const std::size_t heading = report.find("sphere (without constraints)");
  if (heading == std::string::npos)
    return ::testing::AssertionFailure() << "no sphere heading in\n" << report;
  const std::size_t values = report.find("displayed as \"0\")", heading);
  if (values == std::string::npos)
    return ::testing::AssertionFailure() << "no line about tiny numbers in\n" << report;
  std::istringstream in(report.substr(report.find('\n', values)));
  double mr = 0, mx = 0, my = 0, mz = 0;
  in >> fit.R >> mr >> fit.X >> mx >> fit.Y >> my >> fit.Z >> mz;
  if (!in) return ::testing::AssertionFailure() << "no eight numbers in\n" << report;
  return ::testing::AssertionSuccess();
}

// A stand-in for the fitting program in tests: a small shell script written
// into a test's own folder under the fitting program's name. When run it
// records its arguments, its current directory and the descriptors it got
// into the folder it was written to, copies the job it finds aside, writes
// a chosen report (or none) and the iteration log where it runs, and ends
// with a chosen exit code.
struct TFakeKelmoPlan {
  int ExitCode = 0;
  bool WriteOutput = true;
  std::string Output = "fake report\n";
  std::string ErrorText{};  // written to standard error before the end
  int Signal = 0;           // non-zero: the program ends by this signal instead
  std::string ConsoleText{};  // written to standard output, before ErrorText
  bool Executable = true;     // false: the script lacks its execute bits
  bool EchoJob = false;       // the report is the job it found
  double Pause = 0;           // seconds it waits before it reads the job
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
    if (plan.Pause > 0) s += "sleep " + std::to_string(plan.Pause) + "\n";
    s += "[ -f input.txt ] && cp input.txt " + q + "'fake_input_seen.txt'\n";
    s += "echo 'fake details' > output_details.txt\n";
    if (plan.EchoJob) s += "cp input.txt output.txt\n";
    else if (plan.WriteOutput) s += "cp " + q + "'fake_plan_output.txt' output.txt\n";
    if (!plan.ConsoleText.empty()) {
      WriteText(folder_ + "fake_plan_console.txt", plan.ConsoleText);
      s += "cat " + q + "'fake_plan_console.txt'\n";
    }
    if (!plan.ErrorText.empty()) {
      WriteText(folder_ + "fake_plan_error.txt", plan.ErrorText);
      s += "cat " + q + "'fake_plan_error.txt' >&2\n";
    }
    if (plan.Signal != 0) s += "kill -" + std::to_string(plan.Signal) + " $$\n";
    s += "exit " + std::to_string(plan.ExitCode) + "\n";
    WriteText(Path(), s);
    ::chmod(Path().c_str(), plan.Executable ? 0755 : 0644);
  }

  // As Install, with the report of an earlier run left in the folder.
  void InstallOverStaleReport(const TFakeKelmoPlan& plan) const {
    Install(plan);
    WriteText(folder_ + "output.txt", "stale report\n");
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
