/*
 * Checks TRepository, a list of point clouds of which exactly one is active, by adding, deleting
 * and activating clouds and then inspecting names, ids, the cached active pointers, copies between
 * clouds, the calls that act on the active cloud, and file writing and loading. Most tests end
 * with ExpectConsistent, which requires ActiveIndex, ActiveSlot and ActiveSingles to agree.
 * FillActive gives the active cloud six points whose intensity equals their index, so later checks
 * can tell copied or remaining points apart by intensity.
 */
#include "UnitRepository.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LangPack.h"
#include "LanguageGuard.h"
#include "ModelTestSupport.h"

namespace {

// Collects the names in list order, so one comparison checks both which clouds are left and their
// order.
std::vector<std::string> Names(const TRepository& repo) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < repo.Count(); ++i) names.push_back(repo.CloudName(i));
  return names;
}

// The ASSERT stops the helper before Cloud() is called with an index the repository rejects; the
// EXPECTs then require the cached ActiveSlot to be the cloud at ActiveIndex and ActiveSingles to
// be that cloud's own Singles object.
void ExpectConsistent(const TRepository& repo) {
  ASSERT_TRUE(repo.IsValidIndex(repo.ActiveIndex()));
  EXPECT_EQ(repo.ActiveSlot, repo.Cloud(repo.ActiveIndex()));
  EXPECT_EQ(repo.ActiveSingles, repo.ActiveSlot->Singles.get());
}

// A new repository is never empty: it starts with one cloud named "0", already active and without
// points.
TEST(Repository, StartsWithOneEmptyActiveCloud) {
  TRepository repo;
  EXPECT_EQ(repo.Count(), 1);
  EXPECT_EQ(repo.ActiveIndex(), 0);
  EXPECT_EQ(repo.CloudName(0), "0");
  EXPECT_EQ(repo.PointCount(), 0);
  ExpectConsistent(repo);
}

// A new cloud is named by the count before it was added: with one cloud the next is "1", with two
// the next is "2". Adding does not move the active index.
TEST(Repository, AddedCloudsAreNamedByTheOldCount) {
  TRepository repo;
  EXPECT_TRUE(repo.AddCloud());
  EXPECT_TRUE(repo.AddCloud());
  EXPECT_EQ(Names(repo), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(repo.ActiveIndex(), 0);
  ExpectConsistent(repo);
  // After a deletion a name can repeat.
  repo.DeleteCloud(1);
  // With "0" and "2" left the count is 2, so the new cloud is named "2" a second time.
  repo.AddCloud();
  EXPECT_EQ(Names(repo), (std::vector<std::string>{"0", "2", "2"}));
}

// SetActive accepts only indices in [0, Count()); a refused index returns false and leaves the
// active cloud unchanged.
TEST(Repository, SetActive) {
  TRepository repo;
  repo.AddCloud();
  EXPECT_TRUE(repo.SetActive(1));
  EXPECT_EQ(repo.ActiveIndex(), 1);
  ExpectConsistent(repo);
  EXPECT_FALSE(repo.SetActive(2));
  EXPECT_FALSE(repo.SetActive(-1));
  EXPECT_EQ(repo.ActiveIndex(), 1);
}

// One deletion scenario: clouds to build, index to activate, index to delete, and the names and
// active name expected afterwards.
struct DeleteCase {
  int clouds;
  int active;
  int deleted;
  std::vector<std::string> namesAfter;
  const char* activeAfter;  // name of the active cloud afterwards
};

TEST(Repository, DeleteKeepsTheActiveCloudWhereItCan) {
  const DeleteCase cases[] = {
      {3, 2, 1, {"0", "2"}, "2"},       // a cloud before the active one goes
      {3, 0, 2, {"0", "1"}, "0"},       // one after it goes
      {3, 1, 1, {"0", "2"}, "2"},       // the active one: its successor takes over
      {3, 2, 2, {"0", "1"}, "1"},       // the active last one: the new last
      {3, 0, 0, {"1", "2"}, "1"},
      {3, 1, 5, {"0", "1", "2"}, "1"},  // no such cloud
      {3, 1, -1, {"0", "1", "2"}, "1"},
      {1, 0, 0, {"0"}, "0"},            // the last cloud is never deleted
  };
  for (const DeleteCase& c : cases) {
    TRepository repo;
    // The repository starts with one cloud, so clouds - 1 additions give names "0" to clouds - 1,
    // and the expected names show exactly which cloud went.
    for (int i = 1; i < c.clouds; ++i) repo.AddCloud();
    repo.SetActive(c.active);
    repo.DeleteCloud(c.deleted);
    EXPECT_EQ(Names(repo), c.namesAfter) << c.clouds << " " << c.active << " " << c.deleted;
    // The active cloud is checked by name, because deleting an earlier cloud shifts indices: in
    // the first case "2" moves from index 2 to 1 and stays active.
    EXPECT_EQ(repo.ActiveSlot->GetName(), c.activeAfter) << c.active << " " << c.deleted;
    ExpectConsistent(repo);
  }
}

TEST(Repository, CloudsStayPutWhileTheListGrowsAndShrinks) {
  // Windows read the active cloud, its lines and its single points by
  // address; other clouds coming and going must not move them.
  TRepository repo;
  repo.AddCloud();
  repo.SetActive(1);
  const TPHolder* cloud = repo.ActiveSlot;
  const TSingleSelect* singles = repo.ActiveSingles;
  const TOLines* lines = cloud->Lines.get();
  // The forty additions grow the list to 42 clouds. Deleting cloud 0 shifts the active cloud from
  // index 1 to 0, and deleting cloud 7 lies after it. The pointers taken before all this must
  // still match.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(repo.AddCloud());
  repo.DeleteCloud(0);
  repo.DeleteCloud(7);
  EXPECT_EQ(repo.ActiveIndex(), 0);
  EXPECT_EQ(repo.ActiveSlot, cloud);
  EXPECT_EQ(repo.ActiveSingles, singles);
  EXPECT_EQ(repo.ActiveSlot->Lines.get(), lines);
  ExpectConsistent(repo);
}

TEST(Repository, CloudIdsAreNeverGivenTwice) {
  TRepository repo;
  repo.AddCloud();
  repo.AddCloud();
  const uint64_t first = repo.CloudId(0), second = repo.CloudId(1), third = repo.CloudId(2);
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_NE(first, third);
  // After a deletion, the deleted cloud's id must find nullptr, and the other ids must find their
  // clouds at the shifted indices.
  repo.DeleteCloud(1);
  EXPECT_EQ(repo.CloudById(second), nullptr);
  EXPECT_EQ(repo.CloudById(first), repo.Cloud(0));
  EXPECT_EQ(repo.CloudById(third), repo.Cloud(1));
  // A new cloud may take the deleted one's address, never its number.
  repo.AddCloud();
  EXPECT_EQ(repo.CloudById(second), nullptr);
  // The new cloud's id must differ from all three earlier ids, including the one that was deleted.
  for (uint64_t id : {first, second, third}) EXPECT_NE(repo.CloudId(2), id);
  EXPECT_EQ(repo.CloudById(repo.CloudId(2)), repo.Cloud(2));
}

// Five points, the ones at odd indices selected and the last one hidden.
void FillActive(TRepository& repo) {
  TPHolder& cloud = *repo.ActiveSlot;
  cloud.SetPointCount(6);
  // Point i gets Input (i, 10 + i, 0), Display (i, -10 - i, 0) and Intensity i. Only points 1 and
  // 3 are selected and only point 5 is hidden.
  for (int i = 0; i < 6; ++i) {
    TPointRec p;
    SetVec(p.Input, i, 10 + i, 0);
    SetVec(p.Display, i, -10 - i, 0);
    p.Intensity = i;
    p.Visible = i != 5;
    p.Selected = i % 2 == 1 && i != 5;
    cloud.AddPoint(p);
  }
}

TEST(Repository, CopySelectedAndHiddenPoints) {
  TRepository repo;
  repo.AddCloud();
  FillActive(repo);
  // Copies are appended to cloud 1. The selected copy gives two points and the hidden copy adds
  // one more. A copy with nothing selected, or to a missing index, returns false and adds nothing.
  EXPECT_TRUE(repo.CopySelectedTo(1));
  TPHolder& target = *repo.Cloud(1);
  ASSERT_EQ(target.PointCount(), 2);
  EXPECT_EQ(target.Points[0].Intensity, 1);
  EXPECT_EQ(target.Points[1].Intensity, 3);
  EXPECT_TRUE(target.Points[1].Selected);  // copies keep their flags
  // (2, -12, 0) lies midway between the display coordinates of the copied points 1 and 3, (1, -11,
  // 0) and (3, -13, 0).
  EXPECT_EQ(target.HomeCamera.Target, (TVec3{2, -12, 0}));
  EXPECT_EQ(target.Camera.Target, target.HomeCamera.Target);

  EXPECT_TRUE(repo.CopyHiddenTo(1));
  ASSERT_EQ(target.PointCount(), 3);
  EXPECT_FALSE(target.Points[2].Visible);
  EXPECT_EQ(repo.ActiveSlot->PointCount(), 6);  // the source is not changed

  repo.ActiveSlot->ClearSelection();
  EXPECT_FALSE(repo.CopySelectedTo(1));
  EXPECT_EQ(target.PointCount(), 3);
  EXPECT_FALSE(repo.CopySelectedTo(7));  // no such cloud
}

// The repository-level calls act on the active cloud, here cloud 1, and leave cloud 0 empty.
// DeleteSelected removes points 1 and 3 (6 to 4), then DeleteHidden removes point 5 (4 to 3).
TEST(Repository, ForwardersReachTheActiveCloud) {
  TRepository repo;
  repo.AddCloud();
  repo.SetActive(1);
  FillActive(repo);
  EXPECT_EQ(repo.PointCount(), 6);
  TVec3 v;
  // The result is the Display coordinate, not Input: point 2 was given Display (2, -12, 0).
  repo.GetDisplayCoords(2, v);
  EXPECT_EQ(v, (TVec3{2, -12, 0}));
  repo.DeleteSelected();
  EXPECT_EQ(repo.PointCount(), 4);
  repo.DeleteHidden();
  EXPECT_EQ(repo.PointCount(), 3);
  EXPECT_EQ(repo.Cloud(0)->PointCount(), 0);
}

class RepositoryFiles : public TestFolder {
 protected:
  // The tests use Path, Read and Exists from this folder to name, read and test files inside it.
  RepositoryFiles() : TestFolder("orvana_repo_") {}
};

TEST_F(RepositoryFiles, WritersSaveTheActiveCloudAndLeaveItAlone) {
  TRepository repo;
  FillActive(repo);
  repo.AddCloud();
  // The writers are called through a const reference, so they must work on a const repository and
  // leave the points alone; the last check confirms all six are still there.
  const TRepository& source = repo;
  const TPHolder& filled = *repo.Cloud(0);
  ASSERT_TRUE(filled.SaveDat(Path("direct.dat")));
  ASSERT_TRUE(filled.ExportSelected(Path("direct.txt")));

  ASSERT_TRUE(source.SaveDat(Path("a.dat")));
  ASSERT_TRUE(source.ExportSelected(Path("a.txt")));
  // Writing through the repository must give files with exactly the same contents as writing cloud
  // 0 directly.
  EXPECT_EQ(Read(Path("a.dat")), Read(Path("direct.dat")));
  EXPECT_EQ(Read(Path("a.txt")), Read(Path("direct.txt")));
  EXPECT_EQ(repo.PointCount(), 6);

  // The empty cloud, once active, has nothing to write.
  repo.SetActive(1);
  // With an empty active cloud both writers return false and create no file.
  EXPECT_FALSE(source.SaveDat(Path("b.dat")));
  EXPECT_FALSE(source.ExportSelected(Path("b.txt")));
  EXPECT_FALSE(Exists("b.dat"));
  EXPECT_FALSE(Exists("b.txt"));
}

TEST(Repository, XyziLoadColoursByIntensityOnlyWhenItLoads) {
  TLangPack pack;
  const TLanguageGuard language(pack);
  namespace fs = std::filesystem;
  // The process id in the name keeps separate test runs from sharing the file.
  fs::path file = fs::temp_directory_path() / ("orvana_repo_" + std::to_string(::getpid()) + ".xyzi");
  std::ofstream(file) << "0 0 0 0\n1 0 0 5\n2 0 0 10\n";
  TRepository repo;
  ASSERT_TRUE(repo.LoadXyzi(file.string()));
  ASSERT_EQ(repo.PointCount(), 3);
  // Colours follow intensity over the loaded range: 0 gives (1, 1, 0), 5 gives (0, 1, 0) and 10
  // gives (1, 0, 0).
  EXPECT_EQ(repo.ActiveSlot->Points[0].Color, (TVec3{1, 1, 0}));
  EXPECT_EQ(repo.ActiveSlot->Points[1].Color, (TVec3{0, 1, 0}));
  EXPECT_EQ(repo.ActiveSlot->Points[2].Color, (TVec3{1, 0, 0}));

  // A failed load keeps the points with the colours they had.
  repo.ActiveSlot->Points[1].Color = {0, 0, 1};
  std::ofstream(file) << "7 7 7 100\n8 8 8 200\nbad\n";
  // The third line cannot be read, so the load fails. The three earlier points, their positions
  // and even the colour changed by hand must stay as they were.
  EXPECT_FALSE(repo.LoadXyzi(file.string()));
  ASSERT_EQ(repo.PointCount(), 3);
  EXPECT_EQ(repo.ActiveSlot->Points[0].Color, (TVec3{1, 1, 0}));
  EXPECT_EQ(repo.ActiveSlot->Points[1].Color, (TVec3{0, 0, 1}));
  EXPECT_EQ(repo.ActiveSlot->Points[2].Input, (TVec3{2, 0, 0}));
  fs::remove(file);
}

}  // namespace
