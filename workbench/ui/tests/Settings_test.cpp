#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "../../tests/LanguageGuard.h"
#include "NumText.h"
#include "OrvanaGuiFixture.h"
#include "SSelect.h"
#include "UnitRepository.h"
#include "UnitSettings.h"
#include "uOGLwin.h"

namespace {

const char* const DefaultFile = "3\r\n2\r\n1\r\n1\r\n3\r\n0\r\n1\r\nclBlue\r\n";
constexpr uint32_t Purple = 0x800080;
constexpr uint32_t Blue = 0xFF0000;  // red in the low byte

// What the settings set on a cloud.
struct CloudSteps {
  long double angle, smallAngle, dist, smallDist;
  double pointSize, selPointSize;
  long double pickRadius;
};
constexpr CloudSteps DefaultSteps{0.025L, 0.005L, 10, 1, 1, 3, 12};

class Settings : public OrvanaGui {
 protected:
  // Ends the run (the settings file is written) and starts a new one, with
  // the settings file replaced by `file` when given.
  void Restart(const std::optional<std::string>& file = std::nullopt) {
    DestroyAllWindows();
    if (file) std::ofstream(TfSettings::FileName(), std::ios::binary) << *file;
    CreateAllWindows();
    lpack->Apply();
  }
  // The settings file after the end of the run; a new run follows.
  std::string FileAfterRun() {
    DestroyAllWindows();
    std::ifstream in(TfSettings::FileName(), std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CreateAllWindows();
    return text;
  }
  static TPHolder* Cloud(int i) { return repository->Cloud(i); }
  static void ExpectCloud(const TPHolder* c, const CloudSteps& want) {
    EXPECT_EQ(c->AngleStep, want.angle);
    EXPECT_EQ(c->SmallAngleStep, want.smallAngle);
    EXPECT_EQ(c->DistStep, want.dist);
    EXPECT_EQ(c->SmallDistStep, want.smallDist);
    EXPECT_EQ(c->PointSize, want.pointSize);
    EXPECT_EQ(c->SelPointSize, want.selPointSize);
    EXPECT_EQ(c->PickRadius, want.pickRadius);
  }
  static void ExpectCloudDefaults(const TPHolder* c) { ExpectCloud(c, DefaultSteps); }
  // The single points' colour, cross size and font size.
  static void ExpectSingles(const TSingleSelect* s, uint32_t color, int cross, int font) {
    EXPECT_EQ(s->Color(), color);
    EXPECT_EQ(s->CrossSize(), cross);
    EXPECT_EQ(s->FontSize(), font);
  }
  static void ExpectSinglesDefaults(const TSingleSelect* s) { ExpectSingles(s, 255u, 2, 10); }
};

TEST_F(Settings, FirstStartAppliesNothingUntilUse) {
  ASSERT_FALSE(std::filesystem::exists(TfSettings::FileName()));
  EXPECT_EQ(fSettings->windowTitle(), QStringLiteral("Settings"));
  EXPECT_EQ(fSettings->BitBtn1->text(), QStringLiteral("Use"));
  EXPECT_EQ(fSettings->findChild<QLabel*>(QStringLiteral("Label5"))->text(),
            QStringLiteral("Maximal distance for selection: (/pix)"));
  const QComboBox* lists[] = {fSettings->ComboBox1, fSettings->ComboBox2, fSettings->ComboBox3,
                              fSettings->ComboBox4, fSettings->ComboBox5, fSettings->ComboBox6,
                              fSettings->ComboBox7, fSettings->ComboBox8, fSettings->ComboBox9,
                              fSettings->ColorBox1, fSettings->ColorBox2};
  const char* const shown[] = {"0,0250", "0,0050", "10,000", "1,000", "10", "1",
                               "3",      "4",      "8",      "Blue",  "Red"};
  for (std::size_t i = 0; i < std::size(lists); ++i) {
    EXPECT_EQ(lists[i]->currentText().toStdString(), shown[i]) << i;
    EXPECT_FALSE(lists[i]->isEditable()) << i;
  }
  ExpectCloudDefaults(Cloud(0));
  EXPECT_EQ(OGLwin->RectColor, Purple);
  ExpectSinglesDefaults(repository->ActiveSingles);

  // Whatever separator an earlier export left, the lists read with a comma.
  {
    const TLanguageGuard dot('.');
    fSettings->BitBtn1->click();
  }
  ExpectCloud(Cloud(0), {0.025L, 0.005L, 10, 1, 1, 3, 10});
  EXPECT_EQ(OGLwin->RectColor, Blue);
  ExpectSingles(repository->ActiveSingles, 255u, 4, 8);
  EXPECT_TRUE(boxes.empty());

  EXPECT_EQ(FileAfterRun(), DefaultFile);
}

TEST_F(Settings, SettingsFileAppliesAtStartUp) {
  Restart("0\n4\n7\n7\n8\n4\n4\nclLime\n");  // LF only, as an editor may save it
  ExpectCloud(Cloud(0), {0.2L, 0.0015L, 0.1L, 0.01L, 5, 6, 100});
  EXPECT_EQ(OGLwin->RectColor, 0x00FF00u);
  // The single points' look is not saved: the lists' defaults apply.
  ExpectSingles(repository->ActiveSingles, 255u, 4, 8);
  EXPECT_EQ(fSettings->ComboBox5->currentText(), QStringLiteral("100"));
  EXPECT_EQ(fSettings->ColorBox1->currentText(), QStringLiteral("Lime"));
  EXPECT_EQ(FileAfterRun(), "0\r\n4\r\n7\r\n7\r\n8\r\n4\r\n4\r\nclLime\r\n");
}

TEST_F(Settings, BadSettingsFileIsTreatedAsMissing) {
  const char* const files[] = {
      "3\r\n2\r\n1\r\n",                                  // short
      "3\r\n2\r\n1\r\n1\r\n99\r\n0\r\n1\r\nclBlue\r\n",   // no item 99
      "3\r\n2\r\n1\r\n1\r\n8\r\n0\r\n1\r\nclPink\r\n",    // no such colour
      "\x01\x02\x03",
  };
  for (const char* file : files) {
    Restart(file);
    ExpectCloudDefaults(Cloud(0));
    EXPECT_EQ(OGLwin->RectColor, Purple);
    ExpectSinglesDefaults(repository->ActiveSingles);
    EXPECT_EQ(fSettings->ComboBox5->currentIndex(), 3);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(FileAfterRun(), DefaultFile);  // the end of the run writes good settings
  }
}

TEST_F(Settings, ChoicesWithoutUseAreSavedAndAppliedNextRun) {
  fSettings->ComboBox5->setCurrentIndex(8);
  fSettings->ColorBox1->setCurrentIndex(16);  // no colour
  EXPECT_EQ(Cloud(0)->PickRadius, 12.0L);
  EXPECT_EQ(OGLwin->RectColor, Purple);
  EXPECT_EQ(FileAfterRun(), "3\r\n2\r\n1\r\n1\r\n8\r\n0\r\n1\r\nclNone\r\n");
  EXPECT_EQ(Cloud(0)->PickRadius, 100.0L);
  EXPECT_EQ(fSettings->ColorBox1->currentIndex(), 16);
}

TEST_F(Settings, UseReachesOnlyTheActiveCloud) {
  ASSERT_TRUE(repository->AddCloud());
  ASSERT_TRUE(repository->SetActive(1));
  fSettings->ComboBox1->setCurrentIndex(0);
  fSettings->ComboBox5->setCurrentIndex(0);
  fSettings->ComboBox6->setCurrentIndex(4);
  fSettings->ColorBox2->setCurrentIndex(12);
  fSettings->ComboBox8->setCurrentIndex(14);
  fSettings->ComboBox9->setCurrentIndex(9);
  fSettings->BitBtn1Click();
  EXPECT_EQ(Cloud(1)->AngleStep, 0.2L);
  EXPECT_EQ(Cloud(1)->PickRadius, 1.0L);
  EXPECT_EQ(Cloud(1)->PointSize, 5.0);
  ExpectSingles(Cloud(1)->Singles.get(), Blue, 40, 40);

  ASSERT_TRUE(repository->SetActive(0));
  ExpectCloudDefaults(Cloud(0));
  ExpectSinglesDefaults(Cloud(0)->Singles.get());
  ASSERT_TRUE(repository->AddCloud());  // a later cloud keeps its own values too
  ExpectCloudDefaults(Cloud(2));
}

TEST_F(Settings, UnwritableSettingsFileDoesNotDisturbTheEndOfTheRun) {
  // A folder in the file's place cannot be replaced by a file.
  std::filesystem::create_directories(TfSettings::FileName() + "/inside");
  DestroyAllWindows();
  EXPECT_TRUE(std::filesystem::is_directory(TfSettings::FileName() + "/inside"));
  EXPECT_TRUE(boxes.empty());
  std::filesystem::remove_all(TfSettings::FileName());
  CreateAllWindows();
  ExpectCloudDefaults(Cloud(0));
}

}  // namespace
