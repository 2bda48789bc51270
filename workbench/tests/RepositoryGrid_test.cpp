// The repository panel's grid as the model fills it, and the guard that
// keeps the active cloud from being copied onto itself.
#include "UnitRepositoryGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LangPack.h"
#include "LanguageGuard.h"
#include "ModelTestSupport.h"
#include "UnitRepository.h"

namespace {

using Row = std::vector<std::string>;

// n points; the first `selected` selected, the last `hidden` hidden (a
// hidden point is never selected).
void Fill(TPHolder& cloud, int n, int selected, int hidden) {
  // Each point i sits at input (i, i, i); FillCounted decides which ones are selected or hidden.
  FillCounted(cloud, n, selected, hidden, [](int i) { return InputPoint(i, i, i, 0); });
}

// Returns only the cell texts of a freshly filled grid, so tests can compare whole tables without
// the shape fields.
std::vector<Row> Rows(const TRepository& repo) {
  TGridText grid;
  repo.FillGrid(grid);
  return grid.Cells;
}

TEST(RepositoryGrid, NewRepositoryShape) {
  TRepository repo;
  TGridText grid;
  repo.FillGrid(grid);
  EXPECT_EQ(grid.ColCount, 5);
  EXPECT_EQ(grid.FixedRows, 1);
  EXPECT_EQ(grid.FixedCols, 0);
  EXPECT_EQ(grid.DefaultRowHeight, 18);
  EXPECT_EQ(grid.ColWidths, (std::vector<int32_t>{50, 250, 100, 100, 100}));
  // A new repository already holds one cloud, active and named "0", so the grid has the heading
  // row plus one row.
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cells[0], (Row{"Active", "Name", "Number of points", "Selected", "Invisible"}));
  EXPECT_EQ(grid.Cells[1], (Row{"yes", "0", "0", "0", "0"}));
  // Cell gives an empty string for any column or row outside the grid, negative indices included.
  EXPECT_EQ(grid.Cell(5, 1), "");  // outside the grid
  EXPECT_EQ(grid.Cell(0, 2), "");
  EXPECT_EQ(grid.Cell(-1, 0), "");
}

TEST(RepositoryGrid, OneRowPerCloudWithItsCounts) {
  TRepository repo;
  repo.AddCloud();
  repo.AddCloud();
  // Two AddCloud calls after the initial cloud make three clouds, indices 0 to 2, each named after
  // its index.
  Fill(*repo.Cloud(0), 10, 4, 0);
  Fill(*repo.Cloud(1), 7, 2, 3);
  Fill(*repo.Cloud(2), 5, 0, 5);
  repo.SetActive(1);
  EXPECT_EQ(Rows(repo), (std::vector<Row>{
                            {"Active", "Name", "Number of points", "Selected", "Invisible"},
                            {"no", "0", "10", "4", "0"},
                            {"yes", "1", "7", "2", "3"},
                            {"no", "2", "5", "0", "5"},
                        }));
  // A refill follows deletions of clouds and renames; the row count shrinks.
  repo.Cloud(2)->SetName("scan A");
  // Deleting cloud 0 drops its row while the rest keep their names, so row names no longer match
  // positions; cloud "1" stays active.
  repo.DeleteCloud(0);
  EXPECT_EQ(Rows(repo), (std::vector<Row>{
                            {"Active", "Name", "Number of points", "Selected", "Invisible"},
                            {"yes", "1", "7", "2", "3"},
                            {"no", "scan A", "5", "0", "5"},
                        }));
}

TEST(RepositoryGrid, TextsComeFromTheLanguageTableAtFilling) {
  TLangPack pack;
  const TLanguageGuard language(pack);
  TRepository repo;
  repo.AddCloud();
  // Only the entries set here change; the other headings still show their English texts, because
  // FillGrid reads the table each time it runs.
  pack.lang[103] = "Aktivní";
  pack.lang[107] = "Skryté";
  pack.lang[108] = "ano";
  pack.lang[109] = "ne";
  const std::vector<Row> rows = Rows(repo);
  EXPECT_EQ(rows[0], (Row{"Aktivní", "Name", "Number of points", "Selected", "Skryté"}));
  EXPECT_EQ(rows[1][0], "ano");
  EXPECT_EQ(rows[2][0], "ne");
}

TEST(RepositoryGrid, TheActiveCloudIsNeverCopiedOntoItself) {
  TRepository repo;
  repo.AddCloud();
  repo.SetActive(1);
  Fill(*repo.ActiveSlot, 6, 2, 1);
  // Copying to the active cloud's own index is refused by both calls and adds nothing: the count
  // stays at 6.
  EXPECT_FALSE(repo.CopySelectedTo(1));
  EXPECT_FALSE(repo.CopyHiddenTo(1));
  EXPECT_EQ(repo.ActiveSlot->PointCount(), 6);
  // Another cloud takes them.
  EXPECT_TRUE(repo.CopySelectedTo(0));
  EXPECT_TRUE(repo.CopyHiddenTo(0));
  // Cloud 0 receives 2 selected and 1 hidden point, 3 in all, while the source still holds its 6,
  // so copying does not move points.
  EXPECT_EQ(repo.Cloud(0)->PointCount(), 3);
  EXPECT_EQ(repo.ActiveSlot->PointCount(), 6);
}

}  // namespace
