#include "TriangulateCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "LangPack.h"
#include "LanguageGuard.h"
#include "ModelTestSupport.h"
#include "Platform.h"
#include "UnitRepository.h"
#include "msg.h"

namespace {

constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double Inf = std::numeric_limits<long double>::infinity();
const TVec3 Orange{1, 0.5L, 0};

struct Pt {
  long double x, y, z;
  bool selected;
};
using Pts = std::vector<Pt>;

// A 3 x 2 rectangle with a point inside, all selected: four triangles,
// eight edges.
const Pts Rectangle = {{0, 0, 0, true}, {3, 0, 0, true}, {3, 2, 0, true}, {0, 2, 0, true},
                       {1, 1, 0, true}};

Pts With(Pts pts, const Pts& more) {
  pts.insert(pts.end(), more.begin(), more.end());
  return pts;
}

void Fill(TPHolder& cloud, const Pts& pts) {
  cloud.Clear();
  for (const Pt& p : pts) {
    TPointRec r = InputPoint(p.x, p.y, p.z);
    r.Selected = p.selected;
    cloud.Points.push_back(r);
  }
}

// Two clouds: the first active and empty, the second holding pts.
struct TwoClouds {
  explicit TwoClouds(const Pts& pts) {
    repo.AddCloud();
    Fill(*repo.Cloud(1), pts);
  }
  TRepository repo;
};

class TriangulateCommand : public ::testing::Test {
 protected:
  void TearDown() override { ProcessMessagesHook = nullptr; }

 private:
  TLangPack pack_;
  const TLanguageGuard language_{pack_};
};

TEST_F(TriangulateCommand, AppendsTheEdgesToItsCloudInTheColourAndLogsTheCounters) {
  const struct {
    const char* name;
    Pts points;
    int edges;
    // The line under the counters: the count of skipped points only when
    // there are some, else the triangulation's last line (none for three
    // points).
    const char* aboveCounters;
  } cases[] = {
      {"a rectangle with a point inside", Rectangle, 8, "Exporting lines."},
      {"selected points with a non-finite coordinate are skipped",
       With(Rectangle, {{NaN, 1, 0, true}, {1, Inf, 0, true}, {1, 1, -Inf, true}}), 8,
       "Points not used: non-finite: 3"},
      {"unselected points are not read", With(Rectangle, {{NaN, 0, 0, false}, {9, 9, 9, false}}),
       8, "Exporting lines."},
      {"three points make no triangle", {{0, 0, 0, true}, {1, 0, 0, true}, {0, 1, 0, true}}, 0,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoClouds w(c.points);
    TMsg log(10);
    // Cloud 0 is active; the command was started on cloud 1.
    EXPECT_EQ(TriangulateSelected(w.repo, w.repo.CloudId(1), Orange, log),
              static_cast<std::size_t>(c.edges));
    const TOLines& lines = *w.repo.Cloud(1)->Lines;
    EXPECT_EQ(lines.Count(), c.edges);
    for (const TLineRec& line : lines.Lines) EXPECT_EQ(line.Color, Orange);
    EXPECT_EQ(w.repo.Cloud(0)->Lines->Count(), 0);
    EXPECT_EQ(log.Cell(0), "... Done ...");
    EXPECT_EQ(log.Cell(1), "Points not used: wl: 0");
    EXPECT_EQ(log.Cell(2), "Points not used: wb: 0");
    EXPECT_EQ(log.Cell(3), "Points not used: wt: 0");
    EXPECT_EQ(log.Cell(4), c.aboveCounters);
  }
}

TEST_F(TriangulateCommand, ItsCloudDeletedWhileItRunsTakesTheEdgesWithIt) {
  TwoClouds w(Rectangle);
  const uint64_t target = w.repo.CloudId(1);
  bool ran = false;
  // While messages run the user deletes the cloud and adds a new one, which
  // may well take the freed cloud's address.
  ProcessMessagesHook = [&] {
    if (ran) return;
    ran = true;
    w.repo.DeleteCloud(1);
    w.repo.AddCloud();
  };
  TMsg log(10);
  EXPECT_EQ(TriangulateSelected(w.repo, target, Orange, log), 0u);
  EXPECT_TRUE(ran);
  for (int i = 0; i < w.repo.Count(); ++i) EXPECT_EQ(w.repo.Cloud(i)->Lines->Count(), 0) << i;
  EXPECT_EQ(log.Cell(0), "... Done ...");
  EXPECT_EQ(log.Cell(3), "Points not used: wt: 0");
}

TEST_F(TriangulateCommand, LetsMessagesRunPacedAndKeepsEveryProgressLine) {
  // A 30 x 30 grid of 1 m; the hook stands for the window's pump: it shows
  // what the log holds, then lets messages run.
  Pts grid;
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j) grid.push_back({i + 0.01L * j, j + 0.013L * i, 0, true});
  TwoClouds w(grid);
  TMsg log(5000);
  int gridTold = 0, runs = 0, toldAtFirstRun = -1;
  log.OnGridChanged = [&] { ++gridTold; };
  ProcessMessagesHook = [&] {
    log.Refresh();
    if (runs++ == 0) toldAtFirstRun = gridTold;
  };
  const auto start = std::chrono::steady_clock::now();
  TriangulateSelected(w.repo, w.repo.CloudId(1), Orange, log);
  const auto elapsed = std::chrono::steady_clock::now() - start;

  // The first pass already shows the lines logged before the first point.
  EXPECT_EQ(toldAtFirstRun, 1);
  EXPECT_GE(runs, 1);
  EXPECT_LE(runs, 1 + elapsed / TPumpPace::Interval);
  // Told at each pass, once when the hold ends, and for the four closing
  // lines (no point skipped: no line of them): never per point.
  const int closing = 4;
  EXPECT_LE(gridTold, runs + 1 + closing);
  // Every progress line is there, in order, under the closing lines and
  // "Exporting lines.".
  EXPECT_EQ(log.Cell(closing), "Exporting lines.");
  const int n = static_cast<int>(grid.size());
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(log.Cell(closing + 1 + (n - 1 - i)), std::to_string(i) + "/" + std::to_string(n - 1)) << i;
  EXPECT_EQ(log.Cell(closing + 1 + n), "Inserting points.");
  EXPECT_EQ(log.Cell(closing + 1 + n + 1), "Delaunay:");
  EXPECT_GT(w.repo.Cloud(1)->Lines->Count(), 0);
}

}  // namespace
