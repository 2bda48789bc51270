// The scanner dialog's model side: strict reading of the typed values, the
// rows each list starts with, which row feeds which engine argument, and
// whole presses of the Scan button against a repository and a message log.
#include "ScanSetup.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "LangPack.h"
#include "ModelTestSupport.h"
#include "NumText.h"
#include "UnitRepository.h"
#include "msg.h"

namespace {

std::vector<std::string> Values(const TValueRows& rows) {
  std::vector<std::string> v;
  for (const TValueRow& r : rows) v.push_back(r.value);
  return v;
}

std::vector<std::string> Keys(const TValueRows& rows) {
  std::vector<std::string> k;
  for (const TValueRow& r : rows) k.push_back(r.key);
  return k;
}

// The log from the bottom up, as many rows as asked.
std::vector<std::string> Oldest(const TMsg& log, int rows) {
  std::vector<std::string> lines;
  for (int r = rows - 1; r >= 0; --r) lines.push_back(log.Cell(r));
  return lines;
}

const std::vector<std::string> DefaultScanLog = {
    "--- Virtual Scanner ---",
    "Parametres of the scanner loaded.",
    "Parametres of the scanning loaded.",
    "Parametres of the surface loaded.",
    "... scanning ...",
    "... Done ...",
};

TEST(ReadDecimal, CommaSeparator) {
  ASSERT_EQ(DecimalSeparator, ',');
  const struct {
    const char* text;
    bool good;
    double value;
  } cases[] = {
      {"150,000", true, 150},  {"-30,0", true, -30},     {"0,5", true, 0.5},
      {"+2", true, 2},         {"0,003", true, 0.003},   {" 10,0\t", true, 10},
      {"1,5E2", true, 150},    {"25e-1", true, 2.5},     {",5", true, 0.5},
      {"5,", true, 5},         {"-0,000", true, 0},      {"1e-400", true, 0},
      {"", false, 0},          {"   ", false, 0},        {"0.003", false, 0},
      {"1.000,5", false, 0},   {"1,2,3", false, 0},      {"abc", false, 0},
      {"12a", false, 0},       {"1 2", false, 0},        {"-", false, 0},
      {",", false, 0},         {"-,E5", false, 0},         {"1e", false, 0},         {"1e+", false, 0},
      {"inf", false, 0},       {"nan", false, 0},        {"0x10", false, 0},
      {"1e999", false, 0},     {"-1e400", false, 0},
  };
  for (const auto& c : cases) {
    double v = 42;
    EXPECT_EQ(ReadDecimal(c.text, v), c.good) << '"' << c.text << '"';
    EXPECT_EQ(v, c.good ? c.value : 42) << '"' << c.text << '"';
  }
  // Correctly rounded to 64 bits, as a literal is.
  double v = 0;
  ASSERT_TRUE(ReadDecimal("0,1", v));
  EXPECT_EQ(v, 0.1);
  ASSERT_TRUE(ReadDecimal("0,003", v));
  EXPECT_EQ(v, 0.003);
}

TEST(ReadDecimal, PointSeparatorRefusesTheComma) {
  DotSeparatorScope dot;
  double v = 0;
  EXPECT_TRUE(ReadDecimal("0.003", v));
  EXPECT_EQ(v, 0.003);
  EXPECT_FALSE(ReadDecimal("0,003", v));
  EXPECT_FALSE(ReadDecimal("1,000.5", v));
}

TEST(ScanSetupRows, DefaultsReadIntoTheEngineArguments) {
  TScannerParams scanner;
  ASSERT_TRUE(ReadScannerParams(Values(ScannerRows()), scanner));
  EXPECT_EQ(Keys(ScannerRows()), (std::vector<std::string>{"Range/m", "s(hz)/gon", "s(z)/gon",
                                                            "s(d)/m", "s(hz_n)/gon",
                                                            "s(z_n)/gon"}));
  EXPECT_EQ(scanner.range, 150);
  EXPECT_EQ(scanner.hzMeasuring, 0.003);
  EXPECT_EQ(scanner.zenithMeasuring, 0.003);
  EXPECT_EQ(scanner.distance, 0.004);
  EXPECT_EQ(scanner.hzPointing, 0);
  EXPECT_EQ(scanner.zenithPointing, 0);

  TScanningParams scanning;
  ASSERT_TRUE(ReadScanningParams(Values(ScanningRows()), scanning));
  EXPECT_EQ(Keys(ScanningRows()),
            (std::vector<std::string>{"X/m", "Y/m", "Z/m", "Hz.start/gon", "Hz.stop/gon",
                                      "Hz.step/gon", "Z.start/gon", "Z.stop/gon", "Z.step/gon"}));
  EXPECT_EQ(scanning.position.x, 10);
  EXPECT_EQ(scanning.position.y, 0);
  EXPECT_EQ(scanning.position.z, 0);
  EXPECT_EQ(scanning.hz.start, -30);
  EXPECT_EQ(scanning.hz.stop, 30);
  EXPECT_EQ(scanning.hz.step, 0.5);
  EXPECT_EQ(scanning.zenith.start, 20);
  EXPECT_EQ(scanning.zenith.stop, 180);
  EXPECT_EQ(scanning.zenith.step, 0.5);
}

TEST(ScanSetupRows, EachKindHasItsRowsAndReadsItsDefaults) {
  const struct {
    int kind;
    std::vector<std::string> keys;
    double p[4];
  } cases[] = {
      {skPlane, {"A", "B", "C", "D"}, {1, 0, 0, 0}},
      {skSphere, {"r/m"}, {10, 0, 0, 0}},
      {skCylinder, {"r/m"}, {10, 0, 0, 0}},
      {skEllipticCylinder, {"a/m", "b/m"}, {10, 10, 0, 0}},
      {skCone, {"r/m"}, {10, 0, 0, 0}},
      {skEllipticCone, {"a/m", "b/m"}, {10, 10, 0, 0}},
  };
  for (const auto& c : cases) {
    const TValueRows rows = SurfaceRows(c.kind);
    std::vector<std::string> keys = {"Surface", "alfa/gon", "beta/gon", "gama/gon"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    keys.push_back("MaxH/m");
    EXPECT_EQ(Keys(rows), keys) << c.kind;
    EXPECT_EQ(rows[0].value, TLangPack::DefaultText(133 + static_cast<std::size_t>(c.kind)));

    TSurfaceParams p;
    ASSERT_TRUE(ReadSurfaceParams(Values(rows), c.kind, p)) << c.kind;
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.alfa, 10);
    EXPECT_EQ(p.beta, 10);
    EXPECT_EQ(p.gama, 10);
    EXPECT_EQ(p.maxH, 10);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.p[i], c.p[i]) << c.kind << " row " << 5 + i;
  }
}

TEST(ScanSetupRows, RowsThatDoNotFitAreBad) {
  TScannerParams scanner;
  TScanningParams scanning;
  TSurfaceParams surface;
  std::vector<std::string> short_ = Values(ScanningRows());
  short_.pop_back();
  EXPECT_FALSE(ReadScanningParams(short_, scanning)) << "zenith step missing";
  EXPECT_FALSE(ReadScannerParams({}, scanner)) << "no rows";
  // The surface's name in row 1 is shown only, never read.
  std::vector<std::string> named = Values(SurfaceRows(skSphere));
  named[0] = "not a number";
  EXPECT_TRUE(ReadSurfaceParams(named, skSphere, surface));
  // Rows of one kind read for another would take D for maxH, or maxH for B.
  EXPECT_FALSE(ReadSurfaceParams(Values(SurfaceRows(skPlane)), skSphere, surface));
  EXPECT_FALSE(ReadSurfaceParams(Values(SurfaceRows(skSphere)), skPlane, surface));
  EXPECT_FALSE(ReadSurfaceParams(Values(SurfaceRows(skSphere)), skEllipticCone, surface));
  for (int kind : {-1, SurfaceKindCount})
    EXPECT_FALSE(ReadSurfaceParams(Values(SurfaceRows(skSphere)), kind, surface)) << kind;
}

// The dialog's lists as value texts, with a repository and a log to press
// the Scan button against.
struct Dialog {
  bool Press() {
    return ScanButtonPress(scanner, scanning, surface, kind, repository, log,
                           [this] { ++afterLogCalls; });
  }

  std::vector<std::string> scanner = Values(ScannerRows());
  std::vector<std::string> scanning = Values(ScanningRows());
  std::vector<std::string> surface = Values(SurfaceRows(skSphere));
  int kind = skSphere;
  TRepository repository;
  TMsg log;
  int afterLogCalls = 0;
};

TEST(ScanPress, DefaultsScanTheFarSideOfTheSphereTheScannerStandsOn) {
  Dialog t;
  ASSERT_TRUE(t.Press());
  EXPECT_EQ(Oldest(t.log, 6), DefaultScanLog);
  EXPECT_EQ(t.log.Cell(6), "");
  EXPECT_EQ(t.afterLogCalls, 6);

  const TPHolder& cloud = *t.repository.ActiveSlot;
  ASSERT_EQ(cloud.PointCount(), 121 * 321);
  // Noise of 4 mm in distance and 0.003 gon in angle stays within 6 sigma of
  // the surface. The nearest far-side hit is the chord of the corner rays
  // (hz 30, zenith 20 gon) of the sphere through the scanner.
  double nearest = 1e9;
  for (int32_t i = 0; i < cloud.PointCount(); ++i) {
    const TVec3& p = cloud.Points[static_cast<std::size_t>(i)].Input;
    const double x = static_cast<double>(p[0]), y = static_cast<double>(p[1]),
                 z = static_cast<double>(p[2]);
    ASSERT_NEAR(std::sqrt(x * x + y * y + z * z), 10, 0.03) << i;
    nearest = std::min(nearest, std::sqrt((x - 10) * (x - 10) + y * y + z * z));
  }
  const double gon = 3.14159265358979323846 / 200;
  EXPECT_NEAR(nearest, 20 * std::sin(20 * gon) * std::cos(30 * gon), 0.03);
}

TEST(ScanPress, ABadValueStopsItsGroupAndNothingIsScanned) {
  const struct {
    const char* what;
    void (*spoil)(Dialog&);
    std::vector<std::string> logged;  // from the bottom up
  } cases[] = {
      {"letters in the hz sigma",
       [](Dialog& t) { t.scanner[1] = "abc"; },
       {"--- Virtual Scanner ---", "Wrong definition of the scanner parametres.",
        "Parametres of the scanning loaded.", "Parametres of the surface loaded."}},
      {"a point in the zenith stop",
       [](Dialog& t) { t.scanning[7] = "180.0"; },
       {"--- Virtual Scanner ---", "Parametres of the scanner loaded.",
        "Wrong definition of the scanning parametres.", "Parametres of the surface loaded."}},
      {"an empty maxH",
       [](Dialog& t) { t.surface.back() = ""; },
       {"--- Virtual Scanner ---", "Parametres of the scanner loaded.",
        "Parametres of the scanning loaded.",
        "Wrong definition of the parametres of the surface."}},
      {"rows of the sphere with the plane chosen",
       [](Dialog& t) { t.kind = skPlane; },
       {"--- Virtual Scanner ---", "Parametres of the scanner loaded.",
        "Parametres of the scanning loaded.",
        "Wrong definition of the parametres of the surface."}},
      {"bad values in all three groups",
       [](Dialog& t) {
         t.scanner[0] = "";
         t.scanning[0] = "1e999";
         t.surface[4] = "ten";
       },
       {"--- Virtual Scanner ---", "Wrong definition of the scanner parametres.",
        "Wrong definition of the scanning parametres.",
        "Wrong definition of the parametres of the surface."}},
  };
  for (const auto& c : cases) {
    Dialog t;
    c.spoil(t);
    EXPECT_FALSE(t.Press()) << c.what;
    EXPECT_EQ(Oldest(t.log, 4), c.logged) << c.what;
    EXPECT_EQ(t.log.Cell(4), "") << c.what;
    EXPECT_EQ(t.afterLogCalls, 4) << c.what;
    EXPECT_EQ(t.repository.PointCount(), 0) << c.what;
  }
}

TEST(ScanPress, TwoPressesFeedWhicheverCloudIsActive) {
  Dialog t;
  t.scanning = {"10", "0", "0", "-30", "30", "10", "20", "180", "10"};  // 7 x 17 rays
  ASSERT_TRUE(t.repository.AddCloud());
  ASSERT_TRUE(t.repository.SetActive(0));
  ASSERT_TRUE(t.Press());
  ASSERT_TRUE(t.Press());
  EXPECT_EQ(t.repository.Cloud(0)->PointCount(), 2 * 7 * 17);
  ASSERT_TRUE(t.repository.SetActive(1));
  ASSERT_TRUE(t.Press());
  EXPECT_EQ(t.repository.Cloud(0)->PointCount(), 2 * 7 * 17);
  EXPECT_EQ(t.repository.Cloud(1)->PointCount(), 7 * 17);
}

TEST(ScanPress, ScanWithoutPointsStillEndsWithDone) {
  Dialog t;
  t.scanner[0] = "-1";  // a range below 0 measures nothing
  ASSERT_TRUE(t.Press());
  EXPECT_EQ(Oldest(t.log, 6), DefaultScanLog);
  EXPECT_EQ(t.repository.PointCount(), 0);
}

TEST(ScanPress, GridTooLargeForAStoreIsRefusedBeforeAnythingChanges) {
  Dialog t;
  t.scanning[5] = "0,000001";  // 6e7 x 321 directions
  EXPECT_THROW(t.Press(), EScanGrid);
  EXPECT_EQ(t.log.Cell(0), "The scanning grid is too large.");  // the closing line
  EXPECT_EQ(t.log.Cell(1), "... scanning ...");
  EXPECT_EQ(t.repository.PointCount(), 0);
}

// Sets the memory a scan may take for one test.
class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t bytes) { ScanMemoryBudget = [bytes] { return bytes; }; }
  ~MemoryBudget() { ScanMemoryBudget = nullptr; }
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;
};

constexpr int64_t DefaultDirections = 121 * 321;

// A grid is refused before anything is allocated when its points would not
// fit, counting the points the cloud holds already; the log closes with the
// refusal and the cloud keeps its points.
TEST(ScanPress, GridBeyondTheMemoryLeftIsRefusedWithAClosingLine) {
  const struct {
    const char* what;
    int64_t cloudPoints;
    int64_t budgetOver;  // bytes beyond what an empty cloud needs
    bool scans;
  } cases[] = {
      {"just enough for an empty cloud", 0, 0, true},
      {"a byte short for an empty cloud", 0, -1, false},
      {"enough for an empty cloud, not beside 1000 points", 1000, 0, false},
  };
  for (const auto& c : cases) {
    Dialog t;
    t.repository.ActiveSlot->SetPointCount(static_cast<int32_t>(c.cloudPoints));
    const int32_t before = t.repository.PointCount();
    MemoryBudget budget(ScanBytesNeeded(DefaultDirections, 0) +
                        static_cast<uint64_t>(c.budgetOver));
    if (c.scans) {
      EXPECT_TRUE(t.Press()) << c.what;
      EXPECT_EQ(Oldest(t.log, 6), DefaultScanLog) << c.what;
      EXPECT_EQ(t.repository.PointCount(), before + DefaultDirections) << c.what;
    } else {
      EXPECT_THROW(t.Press(), EScanGrid) << c.what;
      std::vector<std::string> refused(DefaultScanLog.begin(), DefaultScanLog.end() - 1);
      refused.push_back("The scanning grid is too large.");
      EXPECT_EQ(Oldest(t.log, 6), refused) << c.what;
      EXPECT_EQ(t.repository.PointCount(), before) << c.what;
    }
  }
}

TEST(ScanMemory, EstimateCoversWhatAScanTakes) {
  // A 19-million-ray sphere scan into an empty cloud was measured at a peak
  // of 3.65 GB; the estimate must not be below it.
  EXPECT_GE(ScanBytesNeeded(19'000'000, 0), uint64_t{3'650'000'000});
  // Points already in the cloud count: its array is copied while it grows.
  EXPECT_GT(ScanBytesNeeded(1000, 1'000'000),
            ScanBytesNeeded(1000, 0) + 1'000'000 * sizeof(TPointRec));
  EXPECT_EQ(ScanBytesNeeded(0, 0), 0u);
  // What the machine has left is known here and is more than nothing.
  EXPECT_GT(AvailableMemory(), 0u);
  EXPECT_LT(AvailableMemory(), std::numeric_limits<uint64_t>::max());
}

#if !defined(__SANITIZE_ADDRESS__)
// Memory running out during a scan (the estimate passed, the allocation did
// not) is a logged failure that leaves the cloud as it was. In a child
// process whose address space is limited to a little more than it maps.
void ScanUnderMemoryLimit(const char* hzStep, const char* zStep, uint64_t headroom) {
  Dialog t;
  for (int i = 0; i < 3; ++i) t.repository.ActiveSlot->Points.push_back(InputPoint(i, 2, 3));
  const std::vector<TPointRec> before = t.repository.ActiveSlot->Points;
  t.scanning[5] = hzStep;
  t.scanning[8] = zStep;
  MemoryBudget budget(std::numeric_limits<uint64_t>::max());  // the estimate lets it pass
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  const uint64_t mapped = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const rlimit limit{mapped + headroom, RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(10);
  bool refused = false;
  try {
    t.Press();
  } catch (const EScanGrid&) {
    refused = true;
  }
  if (!refused) std::_Exit(11);
  if (t.log.Cell(0) != "The scanning grid is too large.") std::_Exit(12);
  if (t.log.Cell(1) != "... scanning ...") std::_Exit(13);
  if (t.repository.ActiveSlot->Points.size() != before.size()) std::_Exit(14);
  for (std::size_t i = 0; i < before.size(); ++i)
    if (!(t.repository.ActiveSlot->Points[i].Input == before[i].Input)) std::_Exit(15);
  std::_Exit(0);
}

TEST(ScanPressDeathTest, MemoryRunningOutIsALoggedFailureThatKeepsTheCloud) {
  // 48 million directions: the store alone (1.2 GB) cannot be had.
  EXPECT_EXIT(ScanUnderMemoryLimit("0,0004", "0,5", 64u << 20), ::testing::ExitedWithCode(0), "")
      << "store";
  // 241,661 directions, every one a hit: the store (6 MB) fits, the cloud's
  // grown array (42 MB) does not.
  EXPECT_EXIT(ScanUnderMemoryLimit("0,04", "1", 24u << 20), ::testing::ExitedWithCode(0), "")
      << "append";
}
#endif

// With the noise off a press gives exactly the points of an engine called
// with the arguments the rows stand for.
TEST(ScanPress, EveryRowReachesItsEngineArgument) {
  const struct {
    int kind;
    std::vector<std::string> own;  // rows from 5
    std::unique_ptr<pstore> (*direct)(TSkener&);
  } cases[] = {
      {skPlane, {"1", "0,5", "0,25", "-2"}, [](TSkener& e) { return e.ScanPlane(1, 0.5, 0.25, -2); }},
      {skSphere, {"7"}, [](TSkener& e) { return e.ScanSphere(7); }},
      {skCylinder, {"6"}, [](TSkener& e) { return e.ScanCylinder(6); }},
      {skEllipticCylinder, {"6", "3"}, [](TSkener& e) { return e.ScanEllipticCylinder(6, 3); }},
      {skCone, {"0,5"}, [](TSkener& e) { return e.ScanCone(0.5); }},
      {skEllipticCone, {"0,8", "0,4"}, [](TSkener& e) { return e.ScanEllipticCone(0.8, 0.4); }},
  };
  for (const auto& c : cases) {
    Dialog t;
    t.scanner = {"12", "0", "0", "0", "0", "0"};
    t.scanning = {"10", "2", "1", "-40", "30", "5", "20,5", "180", "4"};
    t.surface = {"name", "10", "20", "30"};
    t.surface.insert(t.surface.end(), c.own.begin(), c.own.end());
    t.surface.push_back("5");
    t.kind = c.kind;
    ASSERT_TRUE(t.Press()) << c.kind;

    TSkener e(12);
    e.SetScan({10, 2, 1}, {-40, 30, 5}, {20.5, 180, 4}, 12, 5);
    e.SetAccuracy(0, 0, 0, 0, 0);
    e.SetAngles(10, 20, 30);
    e.Prepare();
    const auto expected = c.direct(e);
    const TPHolder& cloud = *t.repository.ActiveSlot;
    ASSERT_GT(expected->Count(), 0) << c.kind;
    ASSERT_EQ(cloud.PointCount(), expected->Count()) << c.kind;
    for (int32_t i = 0; i < expected->Count(); ++i) {
      const TScanPoint& s = expected->points[static_cast<std::size_t>(i)];
      ASSERT_EQ(cloud.Points[static_cast<std::size_t>(i)].Input, (TVec3{s.X, s.Y, s.Z}))
          << c.kind << " point " << i;
    }
  }
}

// One horizontal ray from (10, 0, 0) at the plane x = 0: pointing noise moves
// the hit along the plane, measuring noise takes the point off it, and the
// angle sigmas move it across the ray only in their own direction.
TEST(ScanPress, EachSigmaRowDisturbsItsOwnQuantity) {
  const struct {
    const char* what;
    int row;       // of the scanner list
    bool offPlane; // x moves
    bool y, z;     // which of y and z move
  } cases[] = {
      {"s(hz) moves the recorded point sideways, off the plane", 2, true, true, false},
      {"s(z) moves it up or down, off the plane", 3, true, false, true},
      {"s(d) moves it along the ray only", 4, true, false, false},
      {"s(hz_n) moves the hit sideways on the plane", 5, false, true, false},
      {"s(z_n) moves the hit up or down on the plane", 6, false, false, true},
  };
  for (const auto& c : cases) {
    Dialog t;
    t.scanner = {"150", "0", "0", "0", "0", "0"};
    // 10 gon keeps every aimed ray in front of the plane (6 sigma < 100 gon)
    // and moves a point by far more than rounding does.
    t.scanner[static_cast<std::size_t>(c.row - 1)] = "10";  // gon, or m for s(d)
    t.scanning = {"10", "0", "0", "0", "0", "0", "100", "100", "0"};
    t.surface = {"Plane", "0", "0", "0", "1", "0", "0", "0", "100"};
    t.kind = skPlane;
    ASSERT_TRUE(t.Press()) << c.what;
    ASSERT_EQ(t.repository.PointCount(), 1) << c.what;
    const TVec3& p = t.repository.ActiveSlot->Points[0].Input;
    const auto moved = [](long double v) { return std::fabs(static_cast<double>(v)) > 1e-12; };
    EXPECT_EQ(moved(p[0]), c.offPlane) << c.what << " x " << static_cast<double>(p[0]);
    EXPECT_EQ(moved(p[1]), c.y) << c.what << " y " << static_cast<double>(p[1]);
    EXPECT_EQ(moved(p[2]), c.z) << c.what << " z " << static_cast<double>(p[2]);
  }
}

}  // namespace
