// The compute command of the fitting window without the window: the choice
// and one run against a stand-in fitting program.
#include "FitCommand.h"

#include <gtest/gtest.h>

#include <string>

#include "ModelTestSupport.h"
#include "NumText.h"
#include "Platform.h"
#include "UnitRepository.h"
#include "unitKelmo.h"

namespace {

TEST(ChooseFit, OnlyTheRadiusFigureReadsTheRadiusField) {
  const struct {
    const char* what;
    int figure;
    const char* radius;
    TFitChoice choice;
    const char* constants;
  } cases[] = {
      {"no figure", -1, "2.5", TFitChoice::NoFigure, ""},
      {"no figure, bad radius", -1, "x", TFitChoice::NoFigure, ""},
      {"plane ignores the field", 0, "x", TFitChoice::Ready, ""},
      {"sphere with radius", KelmoSphereRadiusFigure, " 2.5 ", TFitChoice::Ready, "2.5"},
      {"sphere with an empty radius", KelmoSphereRadiusFigure, "", TFitChoice::BadRadius, ""},
      {"sphere with a zero radius", KelmoSphereRadiusFigure, "0", TFitChoice::BadRadius, ""},
      {"the field after a failed try", KelmoSphereRadiusFigure, "Error", TFitChoice::BadRadius, ""},
  };
  DotSeparatorScope dot;
  for (const auto& c : cases) {
    std::string constants;
    EXPECT_EQ(ChooseFit(c.figure, c.radius, constants), c.choice) << c.what;
    EXPECT_EQ(constants, c.constants) << c.what;
  }
}

class FitRun : public TestFolder {
 protected:
  FitRun() : TestFolder("orvana fit ") {}
  void Fill(int32_t selected) {
    FillCloudWith(*repo_.ActiveSlot, 6, selected, [](int32_t i) {
      return TVec3{static_cast<long double>(i), 1.0L, 0.0L};
    });
  }
  TRepository repo_;
};

TEST_F(FitRun, ReportComesBackAndTheExchangeFilesGo) {
  TFakeKelmo fake(folder_);
  fake.Install({.Output = "report\n"});
  Fill(6);
  TKelmo kelmo(&repo_, folder_);
  std::string report;
  EXPECT_TRUE(RunFit(kelmo, 1, "", report));
  EXPECT_EQ(report, "report\n");
  EXPECT_EQ(fake.JobSeen().substr(0, 8), "sphere\r\n");
  EXPECT_FALSE(Exists("input.txt"));
  EXPECT_FALSE(Exists("output.txt"));
}

TEST_F(FitRun, TooFewSelectedPointsRunNothing) {
  TFakeKelmo fake(folder_);
  fake.Install({.Output = "report\n"});
  Fill(3);
  TKelmo kelmo(&repo_, folder_);
  std::string report = "unchanged";
  EXPECT_FALSE(RunFit(kelmo, 1, "", report));
  EXPECT_EQ(report, "unchanged");
  EXPECT_FALSE(fake.Ran());
}

TEST_F(FitRun, NoReportThrowsAndLeavesNoJob) {
  TFakeKelmo fake(folder_);
  fake.Install({.WriteOutput = false});
  Fill(6);
  TKelmo kelmo(&repo_, folder_);
  std::string report;
  EXPECT_THROW(RunFit(kelmo, 0, "", report), EInOutError);
  EXPECT_TRUE(fake.Ran());
  EXPECT_FALSE(Exists("input.txt"));
}

}  // namespace
