// The triangulation as it was first built, kept for the tests only: every
// insertion marks every triangle whose circle (in space) holds the point,
// keeps the marked patch nearest to it and joins the patch's border to the
// point; the insertion is undone when a new triangle is degenerate or the
// patch is no disk. Quadratic in the number of points. The model's
// triangulation must give exactly its triangles wherever this is right:
// planar point sets in general position.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "unitDelaunay.h"

namespace DelaunayReference {

struct Triangle {
  int32_t a = 0, b = 0, c = 0;
  TVec3 centre{};
  long double radius = 0;
  bool valid = false;
};

struct Edge {
  int32_t a = 0, b = 0;
  bool valid = false;
};

inline bool SameEdge(const Edge& e, const Edge& f) {
  return (e.a == f.a && e.b == f.b) || (e.a == f.b && e.b == f.a);
}

// Every valid edge that has an equal later edge becomes invalid with all of
// them: only edges that occur once stay.
inline void RemoveShared(std::vector<Edge>& edges) {
  const std::size_t n = edges.size();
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

// True when the valid edges are exactly n and form one closed loop through
// distinct vertices.
inline bool IsOneLoop(const std::vector<Edge>& border, uint32_t n) {
  std::vector<const Edge*> loop;
  for (const Edge& e : border)
    if (e.valid) loop.push_back(&e);
  if (loop.size() != n) return false;
  for (const Edge* e : loop) {
    int met = 0;
    for (const Edge* f : loop) met += (f->a == e->a || f->b == e->a) ? 1 : 0;
    if (met != 2) return false;
  }
  std::vector<bool> used(loop.size(), false);
  used[0] = true;
  int32_t start = loop[0]->a, at = loop[0]->b;
  std::size_t walked = 1;
  while (at != start) {
    std::size_t next = loop.size();
    for (std::size_t j = 0; j < loop.size(); ++j)
      if (!used[j] && (loop[j]->a == at || loop[j]->b == at)) {
        next = j;
        break;
      }
    if (next == loop.size()) return false;
    used[next] = true;
    at = loop[next]->a == at ? loop[next]->b : loop[next]->a;
    ++walked;
  }
  return walked == loop.size();
}

class Triangles {
 public:
  void Add(const APoints& points, int32_t a, int32_t b, int32_t c) {
    Triangle r;
    r.a = a;
    r.b = b;
    r.c = c;
    Circumcircle(points.at(static_cast<std::size_t>(a)), points.at(static_cast<std::size_t>(b)),
                 points.at(static_cast<std::size_t>(c)), r.centre, r.radius);
    r.valid = r.radius != 0;
    records.push_back(r);
  }
  static bool Contains(const Triangle& r, const TVec3& p) {
    return r.radius >= VecDistance(r.centre, p) + TTriangles::Margin;
  }
  void MarkContaining(const APoints& points, int32_t i) {
    const TVec3& p = points.at(static_cast<std::size_t>(i));
    for (Triangle& r : records)
      if (Contains(r, p)) r.valid = false;
  }
  // Of the marked records keeps the patch (joined by shared edges) that
  // holds the triangle whose centroid is nearest to point i.
  void KeepNearestPatch(const APoints& points, int32_t i, std::vector<uint32_t>& marked) {
    const TVec3& p = points.at(static_cast<std::size_t>(i));
    const std::size_t k = marked.size();
    if (k < 2) return;
    std::vector<std::size_t> root(k);
    for (std::size_t j = 0; j < k; ++j) root[j] = j;
    auto find = [&root](std::size_t j) {
      while (root[j] != j) j = root[j] = root[root[j]];
      return j;
    };
    auto shareEdge = [](const Triangle& x, const Triangle& y) {
      int common = 0;
      for (int32_t u : {x.a, x.b, x.c}) common += (u == y.a || u == y.b || u == y.c) ? 1 : 0;
      return common >= 2;
    };
    for (std::size_t j = 0; j < k; ++j)
      for (std::size_t m = j + 1; m < k; ++m)
        if (shareEdge(records[marked[j]], records[marked[m]])) root[find(j)] = find(m);
    std::size_t nearest = 0;
    long double best = std::numeric_limits<long double>::infinity();
    for (std::size_t j = 0; j < k; ++j) {
      const Triangle& r = records[marked[j]];
      const TVec3& a = points.at(static_cast<std::size_t>(r.a));
      const TVec3& b = points.at(static_cast<std::size_t>(r.b));
      const TVec3& c = points.at(static_cast<std::size_t>(r.c));
      const TVec3 g{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
      const long double d = VecDistance(g, p);
      if (d < best) {
        best = d;
        nearest = j;
      }
    }
    const std::size_t keep = find(nearest);
    std::vector<uint32_t> kept;
    for (std::size_t j = 0; j < k; ++j) {
      if (find(j) == keep)
        kept.push_back(marked[j]);
      else
        records[marked[j]].valid = true;
    }
    marked.swap(kept);
  }
  // The new triangles of inserting point i into work; false when the kept
  // patch is no disk.
  bool BuildCavity(const APoints& points, Triangles& work, int32_t i, uint32_t& wl) {
    work.records.clear();
    std::vector<uint32_t> marked;
    for (uint32_t t = 0; t < records.size(); ++t)
      if (!records[t].valid) marked.push_back(t);
    if (marked.empty()) return true;
    KeepNearestPatch(points, i, marked);
    const uint32_t k = static_cast<uint32_t>(marked.size());
    if (k > 2) ++wl;
    std::vector<Edge> border;
    for (uint32_t t : marked) {
      const Triangle& r = records[t];
      border.push_back({r.a, r.b, true});
      border.push_back({r.b, r.c, true});
      border.push_back({r.c, r.a, true});
    }
    RemoveShared(border);
    for (const Edge& e : border)
      if (e.valid) work.Add(points, e.a, e.b, i);
    return IsOneLoop(border, k + 2);
  }
  bool HasInvalid() const {
    for (const Triangle& r : records)
      if (!r.valid) return true;
    return false;
  }
  void ValidateAll() {
    for (Triangle& r : records) r.valid = true;
  }
  void Pack() {
    std::vector<Triangle> kept;
    for (const Triangle& r : records)
      if (r.valid) kept.push_back(r);
    records.swap(kept);
  }

  std::vector<Triangle> records;
};

// The whole triangulation of points (N real points and three slots behind
// them), without log, long-edge filter or segments.
class Delaunay {
 public:
  void Triangulate(const APoints& pts, bool removeSuper, long double superScale) {
    points = pts;
    const uint32_t n = static_cast<uint32_t>(points.size() - 3);
    if (n <= 3) return;
    TVec3 a, b, c;
    TOctantus octantus;
    octantus.Compute(points, superScale, a, b, c);
    points[n] = a;
    points[n + 1] = b;
    points[n + 2] = c;
    triangles.Add(points, static_cast<int32_t>(n), static_cast<int32_t>(n + 1),
                  static_cast<int32_t>(n + 2));
    for (uint32_t i = 0; i < n; ++i) InsertPoint(static_cast<int32_t>(i));
    if (removeSuper) {
      const int32_t first = static_cast<int32_t>(n);
      for (Triangle& r : triangles.records)
        if (r.a >= first || r.b >= first || r.c >= first) r.valid = false;
      triangles.Pack();
    }
  }
  void InsertPoint(int32_t i) {
    triangles.MarkContaining(points, i);
    const bool disk = triangles.BuildCavity(points, work, i, wl);
    if (work.records.empty()) ++wb;
    if (!disk || work.HasInvalid()) {
      triangles.ValidateAll();
      ++wt;
    } else {
      triangles.Pack();
      for (Triangle r : work.records) {
        r.valid = true;
        triangles.records.push_back(r);
      }
    }
    work.records.clear();
  }

  APoints points;
  Triangles triangles;
  Triangles work;
  uint32_t wt = 0, wb = 0, wl = 0;
};

}  // namespace DelaunayReference
