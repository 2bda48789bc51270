#include "unitDelaunay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DelaunayReference.h"
#include "DelaunayScenes.h"
#include "LangPack.h"
#include "LanguageGuard.h"
#include "ModelTestSupport.h"
#include "Platform.h"
#include "UnitRepository.h"
#include "msg.h"

namespace {

using Points = std::vector<TVec3>;

// A triangulation of pts as the main window runs it, but with the options
// given; the points go in directly, with the three slots of the super
// triangle behind them.
std::unique_ptr<TDelaunay> Triangulated(const Points& pts, bool removeSuper = true, bool useEdgeFilter = false,
                               long double maxEdge = 3.0L, TMsg* log = nullptr) {
  auto d = std::make_unique<TDelaunay>();
  d->points = pts;
  d->points.resize(pts.size() + 3);
  d->count = static_cast<uint32_t>(pts.size());
  d->Triangulate(log, removeSuper, useEdgeFilter, maxEdge, 10.0L);
  d->BuildLines();
  return d;
}

// A small linear congruential generator: the same points on every machine.
struct Lcg {
  uint32_t s;
  long double Next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<long double>(s) / 4294967296.0L;
  }
};

Points Grid(int nx, int ny, long double step, const TVec3& origin = {0, 0, 0}) {
  Points pts;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) pts.push_back({origin[0] + i * step, origin[1] + j * step, origin[2]});
  return pts;
}

Points RandomPlanar(int n, uint32_t seed) {
  Lcg g{seed};
  Points pts;
  for (int i = 0; i < n; ++i) pts.push_back({100 * g.Next(), 100 * g.Next(), 0});
  return pts;
}

Points RandomTerrain(int n, uint32_t seed, const TVec3& origin = {0, 0, 0}) {
  Lcg g{seed};
  Points pts;
  for (int i = 0; i < n; ++i) {
    const long double x = 100 * g.Next(), y = 100 * g.Next();
    pts.push_back({origin[0] + x, origin[1] + y,
                   origin[2] + 3 * std::sin(x / 15) * std::cos(y / 20) + 0.2L * g.Next()});
  }
  return pts;
}

using Edge = std::pair<int32_t, int32_t>;
Edge Key(int32_t a, int32_t b) { return a < b ? Edge{a, b} : Edge{b, a}; }

std::set<Edge> DistinctEdges(const TTriangles& t) {
  std::set<Edge> edges;
  for (uint32_t k = 0; k < t.count; ++k) {
    const TTriangleRec& r = t.records[k];
    edges.insert(Key(r.a, r.b));
    edges.insert(Key(r.b, r.c));
    edges.insert(Key(r.c, r.a));
  }
  return edges;
}

std::set<int32_t> Vertices(const TTriangles& t) {
  std::set<int32_t> v;
  for (uint32_t k = 0; k < t.count; ++k) v.insert({t.records[k].a, t.records[k].b, t.records[k].c});
  return v;
}

// No point of pts lies inside the circle of any triangle of the mesh by more
// than the margin; returns the number of offending pairs.
int CircleViolations(const TDelaunay& d, const Points& pts) {
  int bad = 0;
  for (uint32_t k = 0; k < d.triangles.count; ++k) {
    const TTriangleRec& r = d.triangles.records[k];
    const TVec3 c = AnalyticCentre(d.points[r.a], d.points[r.b], d.points[r.c]);
    const long double radius = VecDistance(c, d.points[r.a]);
    for (const TVec3& p : pts)
      if (VecDistance(c, p) < radius - TTriangles::Margin - 1e-9L) ++bad;
  }
  return bad;
}

// Euler's formula for a triangulated disk: V - E + T = 1.
void ExpectTriangulatedDisk(const TDelaunay& d) {
  const long double v = static_cast<long double>(Vertices(d.triangles).size());
  const long double e = static_cast<long double>(DistinctEdges(d.triangles).size());
  EXPECT_EQ(v - e + d.triangles.count, 1) << "V " << v << ", E " << e << ", T " << d.triangles.count;
}

// ---------------------------------------------------------------- edge list

TEdgeRec E(int32_t a, int32_t b) { return {a, b, true}; }

std::vector<Edge> ValidEdges(const TTrigLines& l) {
  std::vector<Edge> v;
  for (const TEdgeRec& e : l.edges)
    if (e.valid) v.push_back({e.a, e.b});
  return v;
}

TEST(TTrigLines, RemovalOfRepeatedEdges) {
  struct Case {
    const char* name;
    std::vector<TEdgeRec> in;
    std::vector<Edge> duplicatesRemoved, sharedRemoved;
  };
  const Case cases[] = {
      {"all different", {E(0, 1), E(1, 2), E(2, 0)}, {{0, 1}, {1, 2}, {2, 0}}, {{0, 1}, {1, 2}, {2, 0}}},
      {"reversed copy", {E(0, 1), E(1, 2), E(1, 0)}, {{0, 1}, {1, 2}}, {{1, 2}}},
      {"three copies", {E(3, 4), E(4, 3), E(5, 6), E(3, 4)}, {{3, 4}, {5, 6}}, {{5, 6}}},
      {"invalid first copy", {{7, 8, false}, E(8, 7), E(7, 8)}, {{8, 7}}, {}},
      {"nothing valid", {{1, 2, false}}, {}, {}},
  };
  for (const Case& c : cases) {
    TTrigLines dup, shared;
    dup.edges = shared.edges = c.in;
    dup.RemoveDuplicates();
    shared.RemoveShared();
    EXPECT_EQ(ValidEdges(dup), c.duplicatesRemoved) << c.name;
    EXPECT_EQ(ValidEdges(shared), c.sharedRemoved) << c.name;
  }
}

TEST(TTrigLines, TrianglesGiveEdgesAndSegmentsInOrder) {
  const APoints pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  TTrigLines l;
  l.SetCapacity(2);
  TTriangleRec t1, t2;
  t1.a = 0, t1.b = 1, t1.c = 2;
  t2.a = 1, t2.b = 3, t2.c = 2;
  l.AddTriangle(t1);
  l.AddTriangle(t2);
  EXPECT_EQ(l.count, 6u);
  l.RemoveDuplicates();
  l.MakeSegments(pts);
  EXPECT_EQ(ValidEdges(l), (std::vector<Edge>{{0, 1}, {1, 2}, {2, 0}, {1, 3}, {3, 2}}));
  ASSERT_EQ(l.segments.size(), 5u);
  EXPECT_EQ(l.segments[3].A, pts[1]);
  EXPECT_EQ(l.segments[3].B, pts[3]);

  // a triangle beyond the capacity set is still kept, not written past the end
  l.AddTriangle(t1);
  EXPECT_EQ(l.edges.size(), 9u);

  // with no valid edge the segments stay as they are
  for (TEdgeRec& e : l.edges) e.valid = false;
  l.MakeSegments(pts);
  EXPECT_EQ(l.segments.size(), 5u);
}

// ---------------------------------------------------------------- triangle list

TEST(TTriangles, InCircleTestKeepsAMarginOutside) {
  const APoints pts = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  TTriangles t;
  t.Add(pts, 0, 1, 2);  // circle about (1, 1, 0), radius sqrt 2
  ASSERT_TRUE(t.records[0].valid);
  const long double r = std::sqrt(2.0L);
  struct Case {
    long double distance;
    bool inside;
  };
  const Case cases[] = {{0, true},         {r - 2e-5L, true}, {r - 0.5e-5L, false},
                        {r, false},        {r + 1, false}};
  for (const Case& c : cases) {
    const TVec3 p{1 + c.distance, 1, 0};
    EXPECT_EQ(TTriangles::Contains(t.records[0], p), c.inside) << static_cast<double>(c.distance);
  }
  // a point above the plane but within the sphere counts too: the test is 3-D
  EXPECT_TRUE(TTriangles::Contains(t.records[0], {1, 1, 1}));

  TTriangles degenerate;
  degenerate.Add({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0, 1, 2);
  EXPECT_FALSE(degenerate.records[0].valid);
  EXPECT_FALSE(TTriangles::Contains(degenerate.records[0], {1, 0, 0}));
}

TEST(TTriangles, GrowsByAThousandAndPacksInOrder) {
  const APoints pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  TTriangles t;
  EXPECT_FALSE(t.HasInvalid());
  for (int k = 0; k < 1001; ++k) t.Add(pts, 0, 1, 2);
  EXPECT_EQ(t.count, 1001u);
  EXPECT_EQ(t.capacity, 2000u);
  for (uint32_t k = 0; k < t.count; ++k) t.records[k].a = static_cast<int32_t>(k);
  for (uint32_t k = 0; k < t.count; k += 2) t.records[k].valid = false;
  EXPECT_TRUE(t.HasInvalid());
  t.Pack();
  ASSERT_EQ(t.count, 500u);
  for (uint32_t k = 0; k < t.count; ++k) EXPECT_EQ(t.records[k].a, static_cast<int32_t>(2 * k + 1));
  EXPECT_FALSE(t.HasInvalid());
  t.Clear();
  EXPECT_EQ(t.count, 0u);
  EXPECT_EQ(t.capacity, 0u);
}

TEST(TTriangles, LongestEdge) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const APoints pts = {{0, 0, 0}, {3, 0, 0}, {1.5L, 2, 0}, {nan, 0, 0}};
  TTriangles t;
  t.Add(pts, 0, 1, 2);
  t.Add(pts, 0, 1, 3);
  EXPECT_EQ(t.LongestEdge(0, pts), 3);
  EXPECT_TRUE(std::isnan(t.LongestEdge(1, pts)));
  EXPECT_TRUE(t.HasVertex(0, 2));
  EXPECT_FALSE(t.HasVertex(0, 3));
}

// The first-built cavity (kept as the tests' reference): a fan of four
// triangles around point 4 of a square, and one more triangle beyond its
// right side.
struct FanFixture {
  APoints pts = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}, {4, 1, 0}, {1, 1, 0.5L}};
  DelaunayReference::Triangles mesh;
  FanFixture() {
    mesh.Add(pts, 0, 1, 4);
    mesh.Add(pts, 1, 2, 4);
    mesh.Add(pts, 2, 3, 4);
    mesh.Add(pts, 3, 0, 4);
    mesh.Add(pts, 1, 5, 2);
  }
};

bool HasVertex(const DelaunayReference::Triangle& t, int32_t v) { return t.a == v || t.b == v || t.c == v; }

TEST(ReferenceCavity, JoinedTrianglesAreADiskJoinedToThePoint) {
  FanFixture f;
  f.mesh.records[0].valid = f.mesh.records[1].valid = false;  // two neighbours
  DelaunayReference::Triangles work;
  uint32_t wl = 0;
  EXPECT_TRUE(f.mesh.BuildCavity(f.pts, work, 6, wl));
  EXPECT_EQ(work.records.size(), 4u);  // k + 2 boundary edges
  EXPECT_EQ(wl, 0u);
  for (const auto& t : work.records) EXPECT_TRUE(HasVertex(t, 6));
}

TEST(ReferenceCavity, KeepsOnlyThePatchNearestToThePoint) {
  FanFixture f;
  // a patch under the point and a separate triangle far off to the right
  f.mesh.records[2].valid = f.mesh.records[3].valid = false;
  f.mesh.records[4].valid = false;
  DelaunayReference::Triangles work;
  uint32_t wl = 0;
  EXPECT_TRUE(f.mesh.BuildCavity(f.pts, work, 6, wl));
  EXPECT_TRUE(f.mesh.records[4].valid) << "the far triangle is left in the mesh";
  EXPECT_FALSE(f.mesh.records[2].valid);
  EXPECT_FALSE(f.mesh.records[3].valid);
  EXPECT_EQ(work.records.size(), 4u);
  EXPECT_EQ(wl, 0u);  // two triangles remain in the cavity
}

TEST(ReferenceCavity, AroundAMeshVertexIsRefused) {
  FanFixture f;
  // the whole fan: its boundary, the square, has 4 edges and not 6, because
  // vertex 4 lies inside the cavity and would be lost from the mesh
  for (std::size_t t = 0; t < 4; ++t) f.mesh.records[t].valid = false;
  DelaunayReference::Triangles work;
  uint32_t wl = 0;
  EXPECT_FALSE(f.mesh.BuildCavity(f.pts, work, 6, wl));
  EXPECT_EQ(wl, 1u);
}

// ---------------------------------------------------------------- triangulation

TEST(TDelaunay, ThreePointsMakeNoTriangleAndNoLogLine) {
  TMsg log(10);
  auto d = Triangulated({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true, false, 3, &log);
  EXPECT_EQ(d->triangles.count, 0u);
  EXPECT_TRUE(d->lines.segments.empty());
  EXPECT_EQ(d->wt + d->wb + d->wl, 0u);
  EXPECT_EQ(log.Cell(0), "");
}

TEST(TDelaunay, SquareWithAndWithoutTheSuperTriangle) {
  const Points square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  auto d = Triangulated(square);
  EXPECT_EQ(d->triangles.count, 2u);
  EXPECT_EQ(d->lines.segments.size(), 5u);
  EXPECT_EQ(d->wt + d->wb + d->wl, 0u);

  auto whole = Triangulated(square, false);
  EXPECT_EQ(whole->triangles.count, 9u);
  EXPECT_EQ(whole->lines.segments.size(), 15u);
  for (uint32_t k = 0; k < whole->triangles.count; ++k) EXPECT_NE(whole->triangles.records[k].radius, 0);
}

TEST(TDelaunay, LogsItsProgressAndLetsMessagesRunBeforeEachPoint) {
  TLangPack pack;
  const TLanguageGuard language(pack);
  int pumped = 0;
  ProcessMessagesHook = [&pumped] { ++pumped; };
  TMsg log(20);
  Triangulated(Grid(3, 4, 1), true, false, 3, &log);
  ProcessMessagesHook = nullptr;
  EXPECT_EQ(pumped, 12);
  const std::vector<std::string> want = {"Exporting lines.", "11/11", "10/11", "9/11", "8/11", "7/11",
                                         "6/11", "5/11", "4/11", "3/11", "2/11", "1/11", "0/11",
                                         "Inserting points.", "Delaunay:"};
  for (std::size_t r = 0; r < want.size(); ++r) EXPECT_EQ(log.Cell(static_cast<int32_t>(r)), want[r]);
}

TEST(TDelaunay, RepeatedPointChangesNothing) {
  Points pts = Grid(3, 3, 2);
  pts.insert(pts.begin() + 5, pts[1]);  // a later copy of point 1
  auto d = Triangulated(pts);
  EXPECT_EQ(d->wb, 1u);
  EXPECT_EQ(d->wt, 0u);
  EXPECT_FALSE(Vertices(d->triangles).count(5));
  EXPECT_EQ(d->triangles.count, 8u);
}

TEST(TDelaunay, PointsThatCannotBeTriangulated) {
  struct Case {
    const char* name;
    Points pts;
  };
  // The super triangle cannot be formed: the first insertion is undone and
  // no later point lies in its (zero) circle.
  const Case cases[] = {
      {"all equal", Points(6, TVec3{5, 6, 7})},
      {"one line along an axis", {{0, 4, 1}, {1, 4, 1}, {2, 4, 1}, {3, 4, 1}, {4, 4, 1}, {5, 4, 1}}},
      {"one oblique line", {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {3, 6, 9}, {4, 8, 12}, {5, 10, 15}}},
      {"one oblique line about a point in its middle",
       {{-2, 1, 0.3L}, {2, -1, -0.3L}, {0, 0, 0}, {1, -0.5L, -0.15L}, {-1, 0.5L, 0.15L}}},
  };
  for (const Case& c : cases) {
    auto d = Triangulated(c.pts);
    const uint32_t n = static_cast<uint32_t>(c.pts.size());
    EXPECT_EQ(d->triangles.count, 0u) << c.name;
    EXPECT_TRUE(d->lines.segments.empty()) << c.name;
    EXPECT_EQ(d->wt, 1u) << c.name;
    EXPECT_EQ(d->wb, n - 1) << c.name;
    EXPECT_EQ(d->wl, 0u) << c.name;
  }
}

TEST(TDelaunay, LongEdgeFilterKeepsAnEdgeOfExactlyTheLimit) {
  // ABC has its longest side AB exactly 3 m; D far below joins only by long edges
  const Points pts = {{0, 0, 0}, {3, 0, 0}, {1.5L, 2, 0}, {1.5L, -10, 0}};
  auto unfiltered = Triangulated(pts);
  EXPECT_EQ(unfiltered->triangles.count, 2u);
  auto d = Triangulated(pts, true, true, 3.0L);
  ASSERT_EQ(d->triangles.count, 1u);
  EXPECT_EQ(Vertices(d->triangles), (std::set<int32_t>{0, 1, 2}));
  EXPECT_EQ(d->lines.segments.size(), 3u);
  auto tighter = Triangulated(pts, true, true, 2.999L);
  EXPECT_EQ(tighter->triangles.count, 0u);
}

TEST(TDelaunay, GridsAreFullyTriangulated) {
  struct Case {
    const char* name;
    int nx, ny;
    long double step;
    TVec3 origin;
  };
  const Case cases[] = {
      {"4 x 3 at the origin", 4, 3, 1, {0, 0, 0}},
      {"7 x 5, 0.5 m", 7, 5, 0.5L, {0, 0, 0}},
      {"10 x 10 at national grid coordinates", 10, 10, 2, {1234567.25L, 987654.5L, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Points pts = Grid(c.nx, c.ny, c.step, c.origin);
    auto d = Triangulated(pts);
    const uint32_t cells = static_cast<uint32_t>((c.nx - 1) * (c.ny - 1));
    EXPECT_EQ(d->triangles.count, 2 * cells);
    const std::size_t edges = static_cast<std::size_t>((c.nx - 1) * c.ny + c.nx * (c.ny - 1)) + cells;
    EXPECT_EQ(d->lines.segments.size(), edges);
    EXPECT_EQ(Vertices(d->triangles).size(), pts.size());
    EXPECT_EQ(d->wt + d->wb, 0u);
    EXPECT_EQ(CircleViolations(*d, pts), 0);
  }
}

// A regular hexagon of radius r about the origin in the plane spanned by the
// unit vectors p and q, corners at start, start + 60, .. degrees: the centre
// first, then each corner followed by the opposite one, so the centroid
// comes out exactly at the origin.
Points HexagonWithCentre(const long double (&cosSin)[3][2], long double r, const TVec3& p,
                         const TVec3& q) {
  Points pts = {{0, 0, 0}};
  for (const auto& cs : cosSin) {
    TVec3 v;
    for (int k = 0; k < 3; ++k) v[k] = r * (cs[0] * p[k] + cs[1] * q[k]);
    pts.push_back(v);
    pts.push_back({-v[0], -v[1], -v[2]});
  }
  return pts;
}

// Sets symmetric about their centroid, where the two fullest octants can lie
// on opposite sides of it: the mean plane must still be found and the convex
// set triangulated whole, 2N - h - 2 triangles and 3N - h - 3 edges for N
// points, h of them on the boundary.
TEST(TDelaunay, SymmetricPlanarSetsAreFullyTriangulated) {
  const long double h3 = std::sqrt(3.0L) / 2;
  const long double at30[3][2] = {{h3, 0.5L}, {0, 1}, {-h3, 0.5L}};
  long double at15[3][2];
  for (int k = 0; k < 3; ++k) {
    const long double a = (15 + 60 * k) * std::numbers::pi_v<long double> / 180;
    at15[k][0] = std::cos(a);
    at15[k][1] = std::sin(a);
  }
  const long double r3 = 1 / std::sqrt(3.0L), r2 = 1 / std::sqrt(2.0L);
  struct Case {
    const char* name;
    Points pts;
    uint32_t boundary;
  };
  const Case cases[] = {
      // the fullest octants' means are exactly opposite
      {"square with its centre", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}}, 4},
      {"5 x 5 grid about its middle point", Grid(5, 5, 1, {-2, -2, 0}), 16},
      {"hexagon with its centre, turned by 15 degrees",
       HexagonWithCentre(at15, 3, {1, 0, 0}, {0, 1, 0}), 6},
      {"hexagon with its centre in an oblique plane",
       HexagonWithCentre(at30, 3, {r3, r3, r3}, {r2, -r2, 0}), 6},
      // only two octants hold points: the plane comes from the points
      {"rectangle along the diagonal with its centre",
       {{1, 2, 0}, {2, 1, 0}, {-1, -2, 0}, {-2, -1, 0}, {0, 0, 0}},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Triangulated(c.pts);
    const uint32_t n = static_cast<uint32_t>(c.pts.size());
    EXPECT_EQ(d->triangles.count, 2 * n - c.boundary - 2);
    EXPECT_EQ(d->lines.segments.size(), std::size_t{3 * n - c.boundary - 3});
    EXPECT_EQ(DistinctEdges(d->triangles).size(), d->lines.segments.size());
    EXPECT_EQ(Vertices(d->triangles).size(), c.pts.size());
    EXPECT_EQ(d->wt + d->wb, 0u);
    EXPECT_EQ(CircleViolations(*d, c.pts), 0);
    ExpectTriangulatedDisk(*d);
  }
}

TEST(TDelaunay, RandomPointSetsGiveEmptyCirclesAndOneSegmentPerEdge) {
  struct Case {
    const char* name;
    Points pts;
    bool planar;
  };
  const Case cases[] = {
      {"planar, 300 points", RandomPlanar(300, 7), true},
      {"terrain, 400 points", RandomTerrain(400, 11), false},
      {"terrain at national grid coordinates", RandomTerrain(300, 13, {600000, 5400000, 300}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Triangulated(c.pts);
    EXPECT_EQ(d->wt, 0u);
    EXPECT_EQ(Vertices(d->triangles).size(), c.pts.size());
    // In the plane the circles are empty. Over a surface the circle in space
    // is only near to that: a cavity's new triangles may reach over a point
    // inserted earlier, rarely and shallowly.
    if (c.planar)
      EXPECT_EQ(CircleViolations(*d, c.pts), 0);
    else
      EXPECT_LE(CircleViolations(*d, c.pts), static_cast<int>(d->triangles.count / 100));
    const std::set<Edge> edges = DistinctEdges(d->triangles);
    ASSERT_EQ(d->lines.segments.size(), edges.size());
    // every segment joins the input points of one mesh edge
    std::set<Edge> seen;
    for (const TSegment& s : d->lines.segments) {
      const auto a = std::find(c.pts.begin(), c.pts.end(), s.A) - c.pts.begin();
      const auto b = std::find(c.pts.begin(), c.pts.end(), s.B) - c.pts.begin();
      EXPECT_TRUE(edges.count(Key(static_cast<int32_t>(a), static_cast<int32_t>(b))));
      seen.insert(Key(static_cast<int32_t>(a), static_cast<int32_t>(b)));
    }
    EXPECT_EQ(seen.size(), edges.size());
    for (uint32_t k = 0; k < d->triangles.count; ++k) EXPECT_NE(d->triangles.records[k].radius, 0);
    ExpectTriangulatedDisk(*d);
  }
}

// Rough ground (a tenth of the point spacing as noise): the circles in space
// mark separate patches now and then. The mesh must stay one surface: each
// edge in at most two triangles, Euler's formula of a disk, two triangles
// more per inserted point, and only a few points left out.
TEST(TDelaunay, RoughTerrainStaysOneSurface) {
  Lcg g{20261212};
  Points pts;
  for (int i = 0; i < 1500; ++i) {
    const long double x = 77 * g.Next(), y = 77 * g.Next();
    pts.push_back({600000 + x, 5400000 + y, 300 + 4 * std::sin(x / 25) * std::cos(y / 30) + 0.2L * g.Next()});
  }
  auto d = Triangulated(pts, false);
  std::map<Edge, int> uses;
  for (uint32_t k = 0; k < d->triangles.count; ++k) {
    const TTriangleRec& r = d->triangles.records[k];
    ++uses[Key(r.a, r.b)];
    ++uses[Key(r.b, r.c)];
    ++uses[Key(r.c, r.a)];
  }
  int overused = 0;
  for (const auto& [edge, n] : uses) overused += n > 2 ? 1 : 0;
  EXPECT_EQ(overused, 0);
  ExpectTriangulatedDisk(*d);
  const uint32_t inserted = static_cast<uint32_t>(pts.size()) - d->wt - d->wb;
  EXPECT_EQ(d->triangles.count, 1 + 2 * inserted);
  EXPECT_LT(d->wt, pts.size() / 100);
}

TEST(TDelaunay, LoadsTheSelectedPointsOfTheActiveCloud) {
  TRepository repo;
  TDelaunay empty;
  EXPECT_FALSE(empty.LoadSelected(repo));
  EXPECT_EQ(empty.count, 0u);

  TPHolder& cloud = *repo.ActiveSlot;
  const Points all = Grid(3, 3, 1);
  cloud.SetPointCount(static_cast<int32_t>(all.size()));
  for (std::size_t i = 0; i < all.size(); ++i) {
    TPointRec p;
    p.Input = all[i];
    p.Display = {all[i][0], -all[i][1], all[i][2]};
    p.Visible = true;
    p.Selected = i != 4;  // all but the centre
    cloud.AddPoint(p);
  }
  TDelaunay d;
  ASSERT_TRUE(d.LoadSelected(repo));
  EXPECT_EQ(d.count, 8u);
  ASSERT_EQ(d.points.size(), 11u);
  EXPECT_EQ(d.points[4], all[5]);  // input coordinates, cloud order, centre skipped
  EXPECT_EQ(d.points[8], (TVec3{0, 0, 0}));
  cloud.Clear();  // the triangulation works on its own copy
  d.Triangulate(nullptr, true, false, 3, 10);
  d.BuildLines();
  EXPECT_EQ(d.triangles.count, 6u);  // a ring of 8 points around the empty centre
  EXPECT_EQ(d.lines.segments.size(), 13u);

  // the main window hands the edges to the active cloud's line store
  TVec3 red;
  ColorOfIndex(1, red);
  cloud.Lines->AddSegments(d.lines.segments, red);
  EXPECT_EQ(cloud.Lines->Count(), 13);
}

// ---------------------------------------------------------------- sound meshes

// The scanner's own scans (default settings, with their noise), terrain and
// noisy planes at national grid coordinates: in the projection onto the
// super triangle's plane no edge is folded or in more than two triangles,
// the triangles of the real points cover no more than their convex hull, and
// no point is left out. A sphere scanned from inside folds over itself in
// that projection: its mesh must still not overlap, and every point that is
// not in it is counted.
TEST(TDelaunay, SoundMeshOnScansTerrainAndPlanes) {
  namespace S = DelaunayScenes;
  const long double r = 1 / std::sqrt(2.0L);
  struct Case {
    const char* name;
    S::Points pts;
    bool oneSided;
  };
  const Case cases[] = {
      {"default plane scan", S::Scan(skPlane), true},
      {"plane scan by 1 gon without noise", S::Scan(skPlane, "1,0", false), true},
      {"plane scan by 2 gon", S::Scan(skPlane, "2,0"), true},
      {"terrain with 5 cm noise at national grid coordinates", S::Terrain(4000, 5, {600000, 5400000, 300}), true},
      {"plane tilted by 50 gon, 2 cm noise, national grid",
       S::RandomInPlane(3000, 9, 60, {1234567, 987654, 250}, {r, 0, r}, {0, 1, 0}, 0.02L), true},
      {"wall with 5 mm noise, national grid",
       S::RandomInPlane(3000, 11, 40, {600000, 5400000, 300}, {0.6L, 0.8L, 0}, {0, 0, 1}, 0.005L), true},
      // the default sphere scan's 160 by 60 gon, by 1 gon to keep the test short
      {"sphere scan by 1 gon", S::Scan(skSphere, "1,0"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = c.pts.size();
    ASSERT_GT(n, 1000u);
    const auto d = S::Triangulated(c.pts, false);
    const S::TMeshReport whole = S::CheckMesh(*d);
    EXPECT_EQ(whole.folds, 0);
    EXPECT_EQ(whole.overused, 0);
    std::vector<TTriangleRec> real;
    for (uint32_t k = 0; k < d->triangles.count; ++k) {
      const TTriangleRec& t = d->triangles.records[k];
      if (static_cast<std::size_t>(std::max({t.a, t.b, t.c})) < n) real.push_back(t);
    }
    const S::TMeshReport inner = S::CheckMesh(d->points, n, real);
    EXPECT_LE(inner.area, inner.hullArea * (1 + 1e-9L));
    EXPECT_EQ(whole.vertices + d->wt + d->wb, n) << "every point left out is counted";
    if (c.oneSided) {
      EXPECT_EQ(d->wt, 0u);
      EXPECT_EQ(d->wb, 0u);
      EXPECT_EQ(whole.vertices, n);
    }
  }
}

// Terrain z = 3 sin(x / 10) with 5 cm of noise, seen from above: along the
// points' mean normal no edge is folded (its two triangles on one side of
// it) or in more than two triangles, and no point is left out. The super
// triangle lies in the points' least-squares plane. Several of these sets
// put the plane of their two fullest octants 35 to 60 degrees off the
// ground, others a few degrees; both kinds folded, all but the one so
// named. A noisy tilted plane must stay as sound.
TEST(TDelaunay, TerrainSeenAlongItsMeanNormalHasNoFold) {
  namespace S = DelaunayScenes;
  const TVec3 national{600000, 5400000, 300};
  const long double r = 1 / std::sqrt(2.0L);
  struct Case {
    const char* name;
    S::Points pts;
  };
  const Case cases[] = {
      {"2,000 points, octant plane 45 degrees off", S::Terrain(2000, 9)},
      {"2,000 points, octant plane 59 degrees off", S::Terrain(2000, 22)},
      {"2,000 points, octant plane 2 degrees off", S::Terrain(2000, 19)},
      {"2,000 points that never folded", S::Terrain(2000, 1)},
      {"400 points, octant plane 8 degrees off", S::Terrain(400, 9)},
      {"2,000 points at national grid coordinates, 38 degrees off", S::Terrain(2000, 16, national)},
      {"1,000 points at national grid coordinates, 49 degrees off", S::Terrain(1000, 5, national)},
      {"plane tilted by 50 gon, 2 cm noise, national grid",
       S::RandomInPlane(1000, 9, 60, {1234567, 987654, 250}, {r, 0, r}, {0, 1, 0}, 0.02L)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = c.pts.size();
    const auto d = S::Triangulated(c.pts);
    const S::TMeshReport seen = S::CheckMeshAlongMeanNormal(*d);
    EXPECT_EQ(seen.folds, 0);
    EXPECT_EQ(seen.overused, 0);
    EXPECT_EQ(seen.vertices, n);
    EXPECT_EQ(d->wt + d->wb, 0u);

    const TVec3 mean = S::MeanNormal(d->points, n);
    TVec3 ab, ac, normal, tilt;
    VecSub(d->points[n + 1], d->points[n], ab);
    VecSub(d->points[n + 2], d->points[n], ac);
    VecCross(ab, ac, tilt);
    VecNormalize(tilt, normal);
    VecCross(normal, mean, tilt);
    EXPECT_LT(VecNorm(tilt), 1e-12L) << "sine of the super triangle's tilt";
  }
}

// A super triangle of 1 times the largest point distance leaves points
// outside it: they are counted in wt, and the mesh of the others is sound.
TEST(TDelaunay, PointsOutsideASmallSuperTriangleAreCounted) {
  namespace S = DelaunayScenes;
  const S::Points pts = S::RandomInPlane(500, 21, 100, {600000, 5400000, 300});
  TDelaunay d;
  d.points = pts;
  d.points.resize(pts.size() + 3);
  d.count = static_cast<uint32_t>(pts.size());
  d.Triangulate(nullptr, false, false, 3, 1.0L);
  const S::TMeshReport r = S::CheckMesh(d);
  EXPECT_EQ(r.folds, 0);
  EXPECT_EQ(r.overused, 0);
  EXPECT_GT(d.wt, 0u);
  EXPECT_EQ(r.vertices + d.wt + d.wb, pts.size());
}

// Where the first-built triangulation is right, on planar sets in general
// position, the triangles are exactly its triangles, the super triangle's
// included, and so are the counters.
TEST(TDelaunay, SameTrianglesAsTheFirstBuiltOnPlanarSets) {
  namespace S = DelaunayScenes;
  const long double r = 1 / std::sqrt(3.0L), q = 1 / std::sqrt(2.0L);
  struct Case {
    const char* name;
    S::Points pts;
  };
  const Case cases[] = {
      {"400 random points", S::RandomInPlane(400, 3, 100, {0, 0, 0})},
      {"400 random points at national grid coordinates", S::RandomInPlane(400, 4, 100, {1234567.5L, 987654.25L, 250})},
      {"300 random points in an oblique plane at national grid coordinates",
       S::RandomInPlane(300, 5, 50, {600000, 5400000, 300}, {r, r, r}, {q, -q, 0})},
      {"vertical wall", S::RandomInPlane(300, 6, 30, {10, 20, 0}, {0, 1, 0}, {0, 0, 1})},
      {"12 x 9 grid", S::Grid(12, 9, 1)},
      {"15 x 15 grid of 2 m at national grid coordinates", S::Grid(15, 15, 2, {1234567.25L, 987654.5L, 250})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = S::Triangulated(c.pts, false);
    DelaunayReference::Delaunay ref;
    APoints withSlots = c.pts;
    withSlots.resize(c.pts.size() + 3);
    ref.Triangulate(withSlots, false, 10.0L);
    std::set<S::Corners> ours, theirs;
    for (uint32_t k = 0; k < d->triangles.count; ++k) {
      const TTriangleRec& t = d->triangles.records[k];
      ours.insert(S::Sorted(t.a, t.b, t.c));
    }
    for (const DelaunayReference::Triangle& t : ref.triangles.records) theirs.insert(S::Sorted(t.a, t.b, t.c));
    EXPECT_EQ(d->triangles.count, ref.triangles.records.size());
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(d->wt, ref.wt);
    EXPECT_EQ(d->wb, ref.wb);
    EXPECT_EQ(d->wl, ref.wl);
  }
}

// A selected point with a coordinate that is not a number or infinite is
// skipped and counted; the others are triangulated as if it were not there.
TEST(TDelaunay, NonFinitePointsAreSkippedAndCounted) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double inf = std::numeric_limits<long double>::infinity();
  const Points grid = Grid(4, 4, 1);
  std::vector<TPointRec> recs;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    recs.push_back(InputPoint(grid[i][0], grid[i][1], grid[i][2]));
    if (i == 5) recs.push_back(InputPoint(nan, 1, 1));
    if (i == 9) recs.push_back(InputPoint(2, -inf, 0));
  }
  for (TPointRec& p : recs) p.Selected = true;
  TRepository repo;
  FillCloud(*repo.ActiveSlot, recs);
  TDelaunay d;
  ASSERT_TRUE(d.LoadSelected(repo));
  EXPECT_EQ(d.wn, 2u);
  ASSERT_EQ(d.count, 16u);
  EXPECT_EQ(d.points[6], grid[6]);
  d.Triangulate(nullptr, true, false, 3, 10);
  d.BuildLines();
  const auto clean = Triangulated(grid);
  EXPECT_EQ(d.triangles.count, 18u);
  EXPECT_EQ(d.lines.segments.size(), clean->lines.segments.size());
  EXPECT_EQ(d.wt + d.wb, 0u);
}

}  // namespace
