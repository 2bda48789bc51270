// Delaunay triangulation: the triangle and edge lists and the driver.
#include "unitDelaunay.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "LangPack.h"
#include "LangTexts.h"
#include "Platform.h"
#include "UnitRepository.h"
#include "msg.h"
#include "unitDelaunayMesh.h"

namespace {

bool SameEdge(const TEdgeRec& e, const TEdgeRec& f) {
  return (e.a == f.a && e.b == f.b) || (e.a == f.b && e.b == f.a);
}

// One key for both directions of an edge.
uint64_t EdgeKey(const TEdgeRec& e) {
  // The smaller index goes in the low 32 bits and the larger in the high 32 bits, so (3, 7) and
  // (7, 3) both give (7 << 32) | 3. The casts to uint32_t keep distinct int32_t indices distinct.
  const uint32_t lo = static_cast<uint32_t>(e.a < e.b ? e.a : e.b);
  const uint32_t hi = static_cast<uint32_t>(e.a < e.b ? e.b : e.a);
  return (static_cast<uint64_t>(hi) << 32) | lo;
}

}  // namespace

// ---------------------------------------------------------------- TTriangles

bool TTriangles::Contains(const TTriangleRec& r, const TVec3& p) {
  // Radius 0 (degenerate) and not-a-number values fail the comparison.
  return r.radius >= VecDistance(r.centre, p) + Margin;
}

// When every slot is in use, records grows by Growth and capacity follows its new length.
// points.at throws std::out_of_range for a corner index outside the list.
void TTriangles::Add(const APoints& points, int32_t a, int32_t b, int32_t c) {
  if (count >= capacity) {
    records.resize(records.size() + Growth);
    capacity = static_cast<uint32_t>(records.size());
  }
  TTriangleRec& r = records[count];
  // Resets the slot so that a reused record keeps no centre from an earlier triangle.
  r = TTriangleRec{};
  r.a = a;
  r.b = b;
  r.c = c;
  Circumcircle(points.at(static_cast<std::size_t>(a)), points.at(static_cast<std::size_t>(b)),
               points.at(static_cast<std::size_t>(c)), r.centre, r.radius);
  // Circumcircle leaves radius 0 for coinciding, collinear or not-a-number corners, so such a
  // triangle enters the list already invalid.
  r.valid = r.radius != 0;
  ++count;
}

// Marks the copy valid even when rec was invalid.
void TTriangles::AddCopy(const TTriangleRec& rec) {
  if (count >= capacity) {
    records.resize(records.size() + Growth);
    capacity = static_cast<uint32_t>(records.size());
  }
  TTriangleRec& r = records[count];
  r = rec;
  r.valid = true;
  ++count;
}

void TTriangles::AppendAll(const TTriangles& other) {
  for (uint32_t t = 0; t < other.count; ++t) AddCopy(other.records[t]);
}

void TTriangles::Clear() {
  // clear sets the length to 0, so capacity must become 0 as well. The next Add or AddCopy then
  // resizes to Growth before it writes.
  records.clear();  // keeps the allocation: the work list is cleared per point
  capacity = 0;
  count = 0;
}

bool TTriangles::HasVertex(uint32_t t, int32_t v) const {
  const TTriangleRec& r = records.at(t);
  return r.a == v || r.b == v || r.c == v;
}

long double TTriangles::LongestEdge(uint32_t t, const APoints& points) const {
  const TTriangleRec& r = records.at(t);
  const TVec3& a = points.at(static_cast<std::size_t>(r.a));
  const TVec3& b = points.at(static_cast<std::size_t>(r.b));
  const TVec3& c = points.at(static_cast<std::size_t>(r.c));
  const long double ab = VecDistance(a, b);
  const long double bc = VecDistance(b, c);
  const long double ac = VecDistance(a, c);
  // The explicit check is needed because comparisons with not-a-number are false. With ab = 1 and
  // bc NaN, m would stay at 1. Returning NaN lets RemoveLongEdges drop the triangle.
  if (std::isnan(ab) || std::isnan(bc) || std::isnan(ac)) return std::nanl("");
  long double m = ab;
  if (bc > m) m = bc;
  if (ac > m) m = ac;
  return m;
}

void TTriangles::Pack() {
  uint32_t w = 0;
  // w never passes t, so copying records[t] down to records[w] never overwrites a record not yet
  // read. Records at count and above keep stale contents.
  for (uint32_t t = 0; t < count; ++t) {
    if (!records[t].valid) continue;
    if (w != t) records[w] = records[t];
    ++w;
  }
  count = w;
}

void TTriangles::ValidateAll() {
  for (uint32_t t = 0; t < count; ++t) records[t].valid = true;
}

bool TTriangles::HasInvalid() const {
  for (uint32_t t = 0; t < count; ++t)
    if (!records[t].valid) return true;
  return false;
}

// ---------------------------------------------------------------- TTrigLines

void TTrigLines::SetCapacity(uint32_t n) { edges.resize(static_cast<std::size_t>(n) * 3); }

void TTrigLines::AddTriangle(const TTriangleRec& t) {
  // Never write past the array, whatever capacity was set.
  if (edges.size() < static_cast<std::size_t>(count) + 3) edges.resize(static_cast<std::size_t>(count) + 3);
  edges[count] = {t.a, t.b, true};
  edges[count + 1] = {t.b, t.c, true};
  edges[count + 2] = {t.c, t.a, true};
  count += 3;
}

void TTrigLines::RemoveDuplicates() {
  // The first valid copy of an edge stays; a hash of the edges already kept
  // gives the same result as comparing every pair, in linear time.
  std::unordered_set<uint64_t> kept;
  kept.reserve(edges.size());
  // Walks the whole array, not only the first count slots. Slots that SetCapacity made and no
  // triangle filled are default invalid and are skipped.
  for (TEdgeRec& e : edges)
    if (e.valid && !kept.insert(EdgeKey(e)).second) e.valid = false;
}

void TTrigLines::RemoveShared() {
  // Cavities are small: compare every pair.
  const std::size_t n = edges.size();
  // Example: edges (1,2), (2,1), (2,1) give i = 0 invalidating both later copies and then itself,
  // so none of the three stays.
  for (std::size_t i = 0; i < n; ++i) {
    if (!edges[i].valid) continue;
    bool shared = false;
    for (std::size_t j = i + 1; j < n; ++j)
      if (SameEdge(edges[i], edges[j])) {
        edges[j].valid = false;
        shared = true;
      }
    if (shared) edges[i].valid = false;
  }
}

void TTrigLines::MakeSegments(const APoints& points) {
  // Valid edges are counted first so the segments are reserved once. Returning before clear leaves
  // earlier segments in place.
  std::size_t valid = 0;
  for (const TEdgeRec& e : edges)
    if (e.valid) ++valid;
  if (valid == 0) return;
  segments.clear();
  segments.reserve(valid);
  for (const TEdgeRec& e : edges)
    if (e.valid)
      segments.push_back({points.at(static_cast<std::size_t>(e.a)), points.at(static_cast<std::size_t>(e.b))});
}

// ---------------------------------------------------------------- TDelaunay

TDelaunay::TDelaunay() = default;
TDelaunay::~TDelaunay() = default;

bool TDelaunay::LoadSelected(const TRepository& repo) {
  if (repo.ActiveSlot != nullptr) return LoadSelected(*repo.ActiveSlot);
  // Without an active slot, only the three corner slots remain and count is 0, so Triangulate
  // returns at once.
  points.assign(3, TVec3{});
  count = 0;
  return false;
}

bool TDelaunay::LoadSelected(const TPHolder& cloud) {
  int32_t last = 0;
  const int32_t selected = cloud.CountSelected(last);
  // Sized for the selected points plus the corner slots. The last output of CountSelected is not
  // read here.
  points.assign(static_cast<std::size_t>(selected) + 3, TVec3{});
  count = 0;
  const int32_t n = cloud.PointCount();
  // An empty cloud returns false with the list still sized selected + 3.
  if (n == 0) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (!cloud.IsSelected(i)) continue;
    const TVec3 p = cloud.GetInputCoords(i);
    // One such point would spoil the super triangle and with it every other.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      ++wn;
      continue;
    }
    points[count++] = p;
  }
  // Shrinks the list after skipped non-finite points, so the corners land right after the count
  // loaded points.
  points.resize(static_cast<std::size_t>(count) + 3);
  return true;
}

void TDelaunay::MakeSuperTriangle(long double superScale) {
  const uint32_t n = count;
  // TOctantus::Compute reads only the first length − 3 positions, so the list must end in exactly
  // three corner slots.
  points.resize(static_cast<std::size_t>(n) + 3);  // the corners' slots, whatever was loaded
  TVec3 a, b, c;
  TOctantus octantus;
  octantus.Compute(points, superScale, a, b, c);
  points[n] = a;
  points[n + 1] = b;
  points[n + 2] = c;
  count = n + 3;
  // The super triangle is record 0. InsertPoint relies on this when there is no mesh.
  triangles.Add(points, static_cast<int32_t>(n), static_cast<int32_t>(n + 1),
                static_cast<int32_t>(n + 2));
  mesh_ = std::make_unique<TDelaunayMesh>();
  // A null mesh_ makes every InsertPoint count the point instead of placing it.
  if (!mesh_->Start(points, n)) mesh_.reset();
}

void TDelaunay::InsertPoint(int32_t i) {
  if (!mesh_) {
    // A degenerate super triangle holds no point: the first insertion fails
    // on its degenerate new triangles, every later one finds no circle.
    if (triangles.count > 0 && !triangles.records[0].valid) {
      triangles.records[0].valid = true;
      ++wt;
    } else {
      ++wb;
    }
    return;
  }
  uint32_t cavity = 0;
  switch (mesh_->Insert(i, cavity)) {
    case TDelaunayMesh::irInserted:
      if (cavity > 2) ++wl;
      break;
    case TDelaunayMesh::irDuplicate:
      ++wb;
      break;
    case TDelaunayMesh::irNotPlaced:
      ++wt;
      break;
  }
}

void TDelaunay::RemoveSuperTriangles() {
  // The corners are the last three points, n − 3 .. n − 1. A triangle touching any of them goes.
  if (triangles.count == 0 || count <= 2) return;
  const int32_t n = static_cast<int32_t>(count);
  for (uint32_t t = 0; t < triangles.count; ++t)
    if (triangles.HasVertex(t, n - 3) || triangles.HasVertex(t, n - 2) || triangles.HasVertex(t, n - 1))
      triangles.records[t].valid = false;
  triangles.Pack();
}

void TDelaunay::RemoveLongEdges(long double maxEdge) {
  if (triangles.count == 0) return;
  for (uint32_t t = 0; t < triangles.count; ++t)
    if (!(maxEdge >= triangles.LongestEdge(t, points))) triangles.records[t].valid = false;
  triangles.Pack();
}

void TDelaunay::Triangulate(TMsg* log, bool removeSuper, bool useEdgeFilter, long double maxEdge,
                            long double superScale) {
  // With count ≤ 3 nothing is built and triangles stays empty. With 4 points, n = 4 and the
  // corners are 4..6.
  if (count <= 3) return;
  const uint32_t n = count;
  MakeSuperTriangle(superScale);
  if (log != nullptr) {
    log->Add("Delaunay:");
    log->Add(LangText(TextInserting));
  }
  // Progress lines read "0/99" … "99/99" for 100 points.
  const std::string last = std::to_string(n - 1);
  for (uint32_t i = 0; i < n; ++i) {
    if (log != nullptr) {
      std::string line = std::to_string(i);
      line += '/';
      line += last;
      log->Add(line);
    }
    ProcessMessages();
    InsertPoint(static_cast<int32_t>(i));
  }
  if (mesh_) {
    // triangles gets the mesh only here. Until then it holds just the super triangle.
    mesh_->Export(triangles);
    mesh_.reset();
  }
  // Super triangles go before the edge filter, so maxEdge is checked only on the triangles that
  // remain.
  if (removeSuper) RemoveSuperTriangles();
  if (useEdgeFilter) RemoveLongEdges(maxEdge);
  if (log != nullptr) log->Add(LangText(TextExporting));
}

void TDelaunay::BuildLines() {
  const uint32_t t = triangles.count;
  if (t == 0) return;
  // Room for 3 edges per triangle. Duplicates are invalidated, not removed, and MakeSegments skips
  // them.
  lines.SetCapacity(t);
  for (uint32_t k = 0; k < t; ++k) lines.AddTriangle(triangles.records[k]);
  lines.RemoveDuplicates();
  lines.MakeSegments(points);
}
