// The triangulation's mesh: projection, walk to the point, cavity, new faces.
#include "unitDelaunayMesh.h"

#include <algorithm>
#include <cmath>

namespace {

// Corner k+1 and k+2 of a face: the edge opposite corner k, counter-clockwise.
constexpr int Next[3] = {1, 2, 0};
constexpr int Prev[3] = {2, 0, 1};

// Integer coordinates run to +-2^48: differences below 2^50, their products
// below 2^100, well inside 128 bits.
constexpr long double PlaneUnits = 281474976710656.0L;  // 2^48

// Steps a walk may take before it is given up. A walk over a valid planar
// triangulation with exact orientations always ends; this only guards the
// program against a broken mesh.
constexpr uint64_t WalkGuard = 1u << 26;

// Rounds a degenerate border at most this many times by taking in the face
// across the edge whose new triangle has no circle.
constexpr int DegenerateRepairs = 8;

}  // namespace

int TDelaunayMesh::Orient(const TPlanePoint& a, const TPlanePoint& b, const TPlanePoint& c) const {
  const __int128 d = static_cast<__int128>(b.x - a.x) * (c.y - a.y) -
                     static_cast<__int128>(b.y - a.y) * (c.x - a.x);
  return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

bool TDelaunayMesh::Start(const APoints& points, uint32_t n) {
  points_ = &points;
  const TVec3& A = points[n];
  const TVec3& B = points[n + 1];
  const TVec3& C = points[n + 2];
  TVec3 centre;
  long double radius = 0;
  Circumcircle(A, B, C, centre, radius);
  if (!(radius != 0)) return false;
  // A frame in the super triangle's plane: e1 along A -> B, e2 towards C.
  TVec3 ab, ac, nrm, e1, e2, d;
  VecSub(B, A, ab);
  VecSub(C, A, ac);
  VecCross(ab, ac, d);
  VecNormalize(d, nrm);
  VecNormalize(ab, e1);
  VecCross(nrm, e1, e2);
  const std::size_t total = static_cast<std::size_t>(n) + 3;
  std::vector<long double> u(total), v(total);
  long double extent = 0;
  for (std::size_t j = 0; j < total; ++j) {
    VecSub(points[j], centre, d);
    u[j] = VecDot(d, e1);
    v[j] = VecDot(d, e2);
    if (std::isfinite(u[j]) && std::isfinite(v[j]))
      extent = std::max({extent, std::fabs(u[j]), std::fabs(v[j])});
  }
  if (!(extent > 0) || !std::isfinite(extent)) return false;
  const long double scale = PlaneUnits / extent;
  plane_.assign(total, TPlanePoint{});
  placeable_.assign(total, 0);
  for (std::size_t j = 0; j < total; ++j) {
    if (!std::isfinite(u[j]) || !std::isfinite(v[j])) continue;
    plane_[j] = {std::llround(u[j] * scale), std::llround(v[j] * scale)};
    placeable_[j] = 1;
  }
  for (uint32_t k = n; k < n + 3; ++k)
    if (!placeable_[k]) return false;
  if (Orient(plane_[n], plane_[n + 1], plane_[n + 2]) <= 0) return false;

  vertexMark_.assign(total, 0);
  startsAt_.assign(total, -1);
  endsAt_.assign(total, -1);
  faces_.clear();
  faceMark_.clear();
  faceSeen_.clear();
  free_.clear();
  faces_.reserve(2 * static_cast<std::size_t>(n) + 8);
  faceMark_.reserve(faces_.capacity());
  faceSeen_.reserve(faces_.capacity());
  const int32_t s = static_cast<int32_t>(n);
  const int32_t f = NewFace();
  faces_[static_cast<std::size_t>(f)] = {{s, s + 1, s + 2}, {-1, -1, -1}, centre, radius};
  last_ = f;

  // The walk's grid covers the box of the points to insert, about two points
  // per cell at the finest level.
  int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool any = false;
  for (uint32_t j = 0; j < n; ++j) {
    if (!placeable_[j]) continue;
    const TPlanePoint& p = plane_[j];
    if (!any) {
      x0 = x1 = p.x;
      y0 = y1 = p.y;
      any = true;
    }
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  minX_ = x0;
  minY_ = y0;
  spanX_ = x1 - x0 + 1;
  spanY_ = y1 - y0 + 1;
  levels_ = 1;
  while (levels_ < 16 && (uint64_t{1} << (2 * levels_)) * 2 <= n) ++levels_;
  std::size_t cells = 0;
  for (int k = 0; k < levels_; ++k) cells += std::size_t{1} << (2 * k);
  grid_.assign(cells, -1);
  return true;
}

int32_t TDelaunayMesh::NewFace() {
  if (!free_.empty()) {
    const int32_t f = free_.back();
    free_.pop_back();
    return f;
  }
  faces_.push_back(TFace{});
  faceMark_.push_back(0);
  faceSeen_.push_back(0);
  return static_cast<int32_t>(faces_.size() - 1);
}

void TDelaunayMesh::Remember(const TPlanePoint& q, int32_t f) {
  if (q.x < minX_ || q.y < minY_ || q.x - minX_ >= spanX_ || q.y - minY_ >= spanY_) return;
  std::size_t offset = 0;
  for (int k = 0; k < levels_; ++k) {
    const __int128 side = __int128{1} << k;
    const auto cx = static_cast<std::size_t>(static_cast<__int128>(q.x - minX_) * side / spanX_);
    const auto cy = static_cast<std::size_t>(static_cast<__int128>(q.y - minY_) * side / spanY_);
    grid_[offset + cy * (std::size_t{1} << k) + cx] = f;
    offset += std::size_t{1} << (2 * k);
  }
}

int32_t TDelaunayMesh::StartFace(const TPlanePoint& q) const {
  int32_t best = -1;
  if (q.x >= minX_ && q.y >= minY_ && q.x - minX_ < spanX_ && q.y - minY_ < spanY_) {
    std::size_t offset = 0;
    for (int k = 0; k < levels_; ++k) {
      const __int128 side = __int128{1} << k;
      const auto cx = static_cast<std::size_t>(static_cast<__int128>(q.x - minX_) * side / spanX_);
      const auto cy = static_cast<std::size_t>(static_cast<__int128>(q.y - minY_) * side / spanY_);
      const int32_t f = grid_[offset + cy * (std::size_t{1} << k) + cx];
      if (f >= 0 && faces_[static_cast<std::size_t>(f)].v[0] >= 0) best = f;
      offset += std::size_t{1} << (2 * k);
    }
  }
  if (best < 0) return last_;
  // Scanned clouds come in order: the last insertion's face is often nearer.
  auto far = [this, &q](int32_t f) {
    const TFace& t = faces_[static_cast<std::size_t>(f)];
    long double dx = 0, dy = 0;
    for (int32_t c : t.v) {
      dx += static_cast<long double>(plane_[static_cast<std::size_t>(c)].x - q.x);
      dy += static_cast<long double>(plane_[static_cast<std::size_t>(c)].y - q.y);
    }
    return dx * dx + dy * dy;
  };
  if (last_ >= 0 && faces_[static_cast<std::size_t>(last_)].v[0] >= 0 && far(last_) < far(best))
    return last_;
  return best;
}

int32_t TDelaunayMesh::Locate(const TPlanePoint& q) {
  int32_t f = StartFace(q);
  // A walk that tries the edges in a random order at each face cannot circle
  // for ever (a fixed order can, in meshes that are not Delaunay in the
  // plane).
  for (uint64_t steps = 0; steps < WalkGuard; ++steps) {
    const TFace& t = faces_[static_cast<std::size_t>(f)];
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    const int r = static_cast<int>(random_ % 3);
    int32_t next = f;
    for (int j = 0; j < 3; ++j) {
      const int k = (r + j) % 3;
      const TPlanePoint& a = plane_[static_cast<std::size_t>(t.v[Next[k]])];
      const TPlanePoint& b = plane_[static_cast<std::size_t>(t.v[Prev[k]])];
      if (Orient(a, b, q) < 0) {
        next = t.n[k];
        break;
      }
    }
    if (next == f) return f;
    if (next < 0) return -1;  // outside the super triangle
    f = next;
  }
  return -1;
}

void TDelaunayMesh::AddToCavity(int32_t f) {
  cavity_.push_back(f);
  faceMark_[static_cast<std::size_t>(f)] = stamp_;
  faceSeen_[static_cast<std::size_t>(f)] = stamp_;
  const TFace& t = faces_[static_cast<std::size_t>(f)];
  for (int k = 0; k < 3; ++k) {
    vertexMark_[static_cast<std::size_t>(t.v[k])] = stamp_;
    grow_.push_back({t.n[k], t.v[Next[k]], t.v[Prev[k]]});
  }
}

// Face g lies across the cavity's border edge a -> b. It joins the cavity
// when (unless needCircle is false) its circle holds point i, its third
// corner w is not yet a corner of the cavity (which keeps the cavity a disk
// with every corner on its border), and the point sees the two new border
// edges a -> w and w -> b strictly from inside.
bool TDelaunayMesh::TryGrow(int32_t g, int32_t a, int32_t b, bool needCircle, int32_t i) {
  if (g < 0) return false;
  const auto gs = static_cast<std::size_t>(g);
  if (faceMark_[gs] == stamp_) return false;
  if (needCircle && faceSeen_[gs] == stamp_) return false;
  faceSeen_[gs] = stamp_;
  const TFace& t = faces_[gs];
  if (needCircle) {
    TTriangleRec r;
    r.centre = t.centre;
    r.radius = t.radius;
    if (!TTriangles::Contains(r, (*points_)[static_cast<std::size_t>(i)])) return false;
  }
  int32_t w = -1;
  for (int32_t c : t.v)
    if (c != a && c != b) w = c;
  if (w < 0 || vertexMark_[static_cast<std::size_t>(w)] == stamp_) return false;
  const TPlanePoint& q = plane_[static_cast<std::size_t>(i)];
  const TPlanePoint& pw = plane_[static_cast<std::size_t>(w)];
  if (Orient(plane_[static_cast<std::size_t>(a)], pw, q) <= 0) return false;
  if (Orient(pw, plane_[static_cast<std::size_t>(b)], q) <= 0) return false;
  AddToCavity(g);
  return true;
}

void TDelaunayMesh::CollectBorder(int32_t i) {
  border_.clear();
  for (int32_t f : cavity_) {
    const TFace& t = faces_[static_cast<std::size_t>(f)];
    for (int k = 0; k < 3; ++k) {
      const int32_t g = t.n[k];
      if (g >= 0 && faceMark_[static_cast<std::size_t>(g)] == stamp_) continue;
      TBorderEdge e{t.v[Next[k]], t.v[Prev[k]], g, {}, 0};
      Circumcircle((*points_)[static_cast<std::size_t>(e.a)], (*points_)[static_cast<std::size_t>(e.b)],
                   (*points_)[static_cast<std::size_t>(i)], e.centre, e.radius);
      border_.push_back(e);
    }
  }
}

TDelaunayMesh::TInsertResult TDelaunayMesh::Insert(int32_t i, uint32_t& cavity) {
  cavity = 0;
  const auto is = static_cast<std::size_t>(i);
  if (!placeable_[is]) return irNotPlaced;
  const TPlanePoint q = plane_[is];
  const int32_t f = Locate(q);
  if (f < 0) return irNotPlaced;
  const TFace& t = faces_[static_cast<std::size_t>(f)];
  int zeros = 0, onEdge = -1;
  for (int k = 0; k < 3; ++k)
    if (Orient(plane_[static_cast<std::size_t>(t.v[Next[k]])], plane_[static_cast<std::size_t>(t.v[Prev[k]])], q) ==
        0) {
      ++zeros;
      onEdge = k;
    }
  if (zeros >= 2) return irDuplicate;  // on a corner

  // The face under the point always goes (and on an edge, both faces at it):
  // the new triangles then cover the point, whatever the circles say.
  ++stamp_;
  cavity_.clear();
  grow_.clear();
  AddToCavity(f);
  if (onEdge >= 0) {
    const int32_t g = faces_[static_cast<std::size_t>(f)].n[onEdge];
    if (g < 0) return irNotPlaced;
    AddToCavity(g);
  }
  while (!grow_.empty()) {
    const TGrowStep s = grow_.back();
    grow_.pop_back();
    TryGrow(s.g, s.a, s.b, true, i);
  }
  CollectBorder(i);

  // A new triangle without a circle (the point in line with a border edge in
  // space) cannot stay: take in the face behind that edge, if the rules
  // allow, and look again.
  for (int round = 0; round < DegenerateRepairs; ++round) {
    bool degenerate = false, grown = false;
    for (const TBorderEdge& e : border_) {
      if (e.radius != 0) continue;
      degenerate = true;
      grow_.clear();
      if (TryGrow(e.outside, e.a, e.b, false, i)) grown = true;
    }
    if (!degenerate) break;
    if (!grown) return irNotPlaced;
    grow_.clear();
    CollectBorder(i);
  }
  for (const TBorderEdge& e : border_)
    if (e.radius == 0) return irNotPlaced;

  cavity = static_cast<uint32_t>(cavity_.size());
  Apply(i);
  Remember(q, last_);
  return irInserted;
}

void TDelaunayMesh::Apply(int32_t i) {
  for (int32_t f : cavity_) {
    faces_[static_cast<std::size_t>(f)].v[0] = -1;
    free_.push_back(f);
  }
  // New face (a, b, i) for every border edge a -> b: counter-clockwise, as
  // the point lies strictly left of the edge.
  for (const TBorderEdge& e : border_) {
    const int32_t f = NewFace();
    TFace& t = faces_[static_cast<std::size_t>(f)];
    t.v[0] = e.a;
    t.v[1] = e.b;
    t.v[2] = i;
    t.n[2] = e.outside;
    t.centre = e.centre;
    t.radius = e.radius;
    startsAt_[static_cast<std::size_t>(e.a)] = f;
    endsAt_[static_cast<std::size_t>(e.b)] = f;
    if (e.outside >= 0) {
      TFace& o = faces_[static_cast<std::size_t>(e.outside)];
      for (int k = 0; k < 3; ++k)
        if (o.v[k] != e.a && o.v[k] != e.b) o.n[k] = f;
    }
    last_ = f;
  }
  // Around the point the border is one loop: the face of edge a -> b meets
  // the face that starts at b across b -> i, and the one that ends at a
  // across i -> a.
  for (const TBorderEdge& e : border_) {
    TFace& t = faces_[static_cast<std::size_t>(startsAt_[static_cast<std::size_t>(e.a)])];
    t.n[0] = startsAt_[static_cast<std::size_t>(e.b)];
    t.n[1] = endsAt_[static_cast<std::size_t>(e.a)];
  }
}

void TDelaunayMesh::Export(TTriangles& out) const {
  out.Clear();
  std::size_t live = 0;
  for (const TFace& t : faces_) live += t.v[0] >= 0 ? 1 : 0;
  out.records.reserve(live);
  for (const TFace& t : faces_) {
    if (t.v[0] < 0) continue;
    TTriangleRec r;
    r.a = t.v[0];
    r.b = t.v[1];
    r.c = t.v[2];
    r.centre = t.centre;
    r.radius = t.radius;
    r.valid = true;
    out.AddCopy(r);
  }
}
