// Point sets for the triangulation's tests and benchmark, and the checks of a
// sound mesh: scans made by the program's own scanner with the scanner
// dialog's default settings, terrain, planes at national grid coordinates;
// folded edges, edges in more than two triangles, area against the convex
// hull, in the projection onto the super triangle's plane or along the
// points' mean normal.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "Platform.h"
#include "ScanSetup.h"
#include "skener.h"
#include "unitDelaunay.h"

namespace DelaunayScenes {

using Points = std::vector<TVec3>;

// A small linear congruential generator: the same points on every machine.
struct Lcg {
  uint32_t s;
  long double Next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<long double>(s) / 4294967296.0L;
  }
  // Normally distributed (Box-Muller), standard deviation 1.
  long double Normal() {
    const long double u = 1 - Next(), v = Next();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi_v<long double> * v);
  }
};

inline std::vector<std::string> Values(const TValueRows& rows) {
  std::vector<std::string> v;
  for (const TValueRow& r : rows) v.push_back(r.value);
  return v;
}

// What the scanner dialog scans with its default values for a plane or a
// sphere (kind), with the angular steps (gon, both axes) and noise switched
// as asked: the default plane scan has 23,793 points, the default sphere scan
// 38,841. The steps are those of the dialog's scan, but the noise generator
// is reseeded after the engine seeded it from the clock: the same points on
// every run.
inline Points Scan(int kind, const char* step = nullptr, bool noise = true, uint32_t seed = 14) {
  std::vector<std::string> scanner = Values(ScannerRows());
  std::vector<std::string> scanning = Values(ScanningRows());
  if (!noise)
    for (std::size_t r = 1; r < scanner.size(); ++r) scanner[r] = "0,000";
  if (step != nullptr) scanning[5] = scanning[8] = step;
  TScannerParams s;
  TScanningParams g;
  TSurfaceParams f;
  if (!ReadScannerParams(scanner, s) || !ReadScanningParams(scanning, g) ||
      !ReadSurfaceParams(Values(SurfaceRows(kind)), kind, f))
    return {};
  TSkener engine(s.range);
  RandomSeed(seed);
  engine.SetScan(g.position, g.hz, g.zenith, s.range, f.maxH);
  engine.SetAccuracy(s.hzPointing, s.zenithPointing, s.hzMeasuring, s.zenithMeasuring, s.distance);
  engine.SetAngles(f.alfa, f.beta, f.gama);
  engine.Prepare();
  const std::unique_ptr<pstore> store =
      kind == skPlane ? engine.ScanPlane(f.p[0], f.p[1], f.p[2], f.p[3]) : engine.ScanSphere(f.p[0]);
  Points pts;
  for (int32_t i = 0; i < store->Count(); ++i) {
    const TScanPoint& p = store->points[static_cast<std::size_t>(i)];
    pts.push_back({p.X, p.Y, p.Z});
  }
  return pts;
}

// z = 3 sin(x / 10) with 5 cm of normal noise, over a square of about 4 m2
// per point.
inline Points Terrain(int n, uint32_t seed = 20261212, const TVec3& origin = {0, 0, 0}) {
  Lcg g{seed};
  const long double side = 2 * std::sqrt(static_cast<long double>(n));
  Points pts;
  for (int i = 0; i < n; ++i) {
    const long double x = side * g.Next(), y = side * g.Next();
    pts.push_back({origin[0] + x, origin[1] + y, origin[2] + 3 * std::sin(x / 10) + 0.05L * g.Normal()});
  }
  return pts;
}

// n random points in a square of side metres in the plane through origin
// spanned by the unit vectors p and q, each moved off it by noise (normal,
// metres) along their normal.
inline Points RandomInPlane(int n, uint32_t seed, long double side, const TVec3& origin,
                            const TVec3& p = {1, 0, 0}, const TVec3& q = {0, 1, 0},
                            long double noise = 0) {
  Lcg g{seed};
  TVec3 normal;
  VecCross(p, q, normal);
  Points pts;
  for (int i = 0; i < n; ++i) {
    const long double s = side * g.Next(), t = side * g.Next();
    const long double h = noise != 0 ? noise * g.Normal() : 0;
    pts.push_back({origin[0] + s * p[0] + t * q[0] + h * normal[0],
                   origin[1] + s * p[1] + t * q[1] + h * normal[1],
                   origin[2] + s * p[2] + t * q[2] + h * normal[2]});
  }
  return pts;
}

inline Points Grid(int nx, int ny, long double step, const TVec3& origin = {0, 0, 0}) {
  Points pts;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) pts.push_back({origin[0] + i * step, origin[1] + j * step, origin[2]});
  return pts;
}

// The triangulation of pts as the main window runs it, with the option
// given; the points go in directly, with the three slots of the super
// triangle behind them.
inline std::unique_ptr<TDelaunay> Triangulated(const Points& pts, bool removeSuper = true) {
  auto d = std::make_unique<TDelaunay>();
  d->points = pts;
  d->points.resize(pts.size() + 3);
  d->count = static_cast<uint32_t>(pts.size());
  d->Triangulate(nullptr, removeSuper, false, 3.0L, 10.0L);
  return d;
}

// A triangle as its sorted corners, for comparing meshes whatever the order.
using Corners = std::array<int32_t, 3>;
inline Corners Sorted(int32_t a, int32_t b, int32_t c) {
  Corners k{a, b, c};
  std::sort(k.begin(), k.end());
  return k;
}

// What makes a mesh sound, seen in a projection (by default onto the plane
// of the super triangle, the last three points of the list).
struct TMeshReport {
  int folds = 0;       // edges whose two triangles lie on the same side of it
  int overused = 0;    // edges in more than two triangles
  long double area = 0;      // the triangles' projected areas, summed
  long double hullArea = 0;  // of the projected real points
  std::size_t vertices = 0;  // real points that are corners of a triangle
};

// The unit normal of the plane that fits points 0 .. n-1 best (least squares):
// the eigenvector of the smallest eigenvalue of their covariance, here by the
// closed form of a symmetric 3 x 3 eigenproblem (trigonometric eigenvalues,
// then the cross product of two rows of A - lambda I).
inline TVec3 MeanNormal(const APoints& points, std::size_t n) {
  TVec3 c{};
  for (std::size_t j = 0; j < n; ++j) VecAdd(c, points[j], c);
  c = {c[0] / n, c[1] / n, c[2] / n};
  long double a[3][3] = {};
  for (std::size_t j = 0; j < n; ++j) {
    TVec3 d;
    VecSub(points[j], c, d);
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s) a[r][s] += d[r] * d[s];
  }
  const long double q = (a[0][0] + a[1][1] + a[2][2]) / 3;
  const long double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
  const long double p = std::sqrt(((a[0][0] - q) * (a[0][0] - q) + (a[1][1] - q) * (a[1][1] - q) +
                                   (a[2][2] - q) * (a[2][2] - q) + 2 * off) / 6);
  long double b[3][3];
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 3; ++s) b[r][s] = (a[r][s] - (r == s ? q : 0)) / p;
  const long double det = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                          b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                          b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
  const long double phi = std::acos(std::clamp(det / 2, -1.0L, 1.0L)) / 3;
  const long double smallest = q + 2 * p * std::cos(phi + 2 * std::numbers::pi_v<long double> / 3);
  TVec3 rows[3];
  for (int r = 0; r < 3; ++r) {
    rows[r] = {a[r][0], a[r][1], a[r][2]};
    rows[r][r] -= smallest;
  }
  TVec3 best{}, x;
  for (int r = 0; r < 3; ++r) {
    VecCross(rows[r], rows[(r + 1) % 3], x);
    if (VecNorm(x) > VecNorm(best)) best = x;
  }
  TVec3 normal;
  VecNormalize(best, normal);
  return normal;
}

// The mesh projected onto the plane spanned by the orthonormal e1, e2.
template <class Triangle>
TMeshReport CheckMeshInPlane(const APoints& points, std::size_t n, const std::vector<Triangle>& triangles,
                             const TVec3& e1, const TVec3& e2) {
  TVec3 d;
  // Projected relative to the first point, so that national grid offsets
  // cost no digits.
  std::vector<std::pair<long double, long double>> uv(points.size());
  for (std::size_t j = 0; j < points.size(); ++j) {
    VecSub(points[j], points[0], d);
    uv[j] = {VecDot(d, e1), VecDot(d, e2)};
  }
  auto orient = [&uv](int32_t a, int32_t b, int32_t c) {
    const auto &pa = uv[static_cast<std::size_t>(a)], &pb = uv[static_cast<std::size_t>(b)],
               &pc = uv[static_cast<std::size_t>(c)];
    return (pb.first - pa.first) * (pc.second - pa.second) - (pb.second - pa.second) * (pc.first - pa.first);
  };
  TMeshReport r;
  // Every edge with the corner opposite it, sorted by edge: the triangles at
  // one edge come together.
  struct Side {
    uint64_t edge;
    int32_t apex;
    bool operator<(const Side& o) const { return edge < o.edge; }
  };
  std::vector<Side> sides;
  sides.reserve(3 * triangles.size());
  std::vector<bool> corner(n, false);
  for (const Triangle& t : triangles) {
    r.area += std::fabs(orient(t.a, t.b, t.c)) / 2;
    const int32_t v[3] = {t.a, t.b, t.c};
    for (int k = 0; k < 3; ++k) {
      const auto a = static_cast<uint32_t>(v[(k + 1) % 3]), b = static_cast<uint32_t>(v[(k + 2) % 3]);
      sides.push_back({(static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b), v[k]});
      if (static_cast<std::size_t>(v[k]) < n) corner[static_cast<std::size_t>(v[k])] = true;
    }
  }
  std::sort(sides.begin(), sides.end());
  for (std::size_t i = 0; i < sides.size();) {
    std::size_t j = i;
    while (j < sides.size() && sides[j].edge == sides[i].edge) ++j;
    const auto a = static_cast<int32_t>(sides[i].edge >> 32), b = static_cast<int32_t>(sides[i].edge & 0xffffffffu);
    if (j - i > 2) ++r.overused;
    if (j - i == 2 && orient(a, b, sides[i].apex) * orient(a, b, sides[i + 1].apex) > 0) ++r.folds;
    i = j;
  }
  r.vertices = static_cast<std::size_t>(std::count(corner.begin(), corner.end(), true));
  // Convex hull of the real points (monotone chain).
  std::vector<std::pair<long double, long double>> p(uv.begin(), uv.begin() + static_cast<std::ptrdiff_t>(n));
  std::sort(p.begin(), p.end());
  p.erase(std::unique(p.begin(), p.end()), p.end());
  auto cross = [](const auto& o, const auto& a, const auto& b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  std::vector<std::pair<long double, long double>> hull(2 * p.size() + 1);
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  for (std::size_t i = 0; i + 1 < k; ++i)
    r.hullArea += (hull[i].first * hull[i + 1].second - hull[i + 1].first * hull[i].second) / 2;
  return r;
}

// Seen along the super triangle's normal.
template <class Triangle>
TMeshReport CheckMesh(const APoints& points, std::size_t n, const std::vector<Triangle>& triangles) {
  const TVec3 &A = points[n], &B = points[n + 1], &C = points[n + 2];
  TVec3 ab, ac, d, normal, e1, e2;
  VecSub(B, A, ab);
  VecSub(C, A, ac);
  VecCross(ab, ac, d);
  VecNormalize(d, normal);
  VecNormalize(ab, e1);
  VecCross(normal, e1, e2);
  return CheckMeshInPlane(points, n, triangles, e1, e2);
}

// Seen along the unit vector normal.
template <class Triangle>
TMeshReport CheckMeshAlong(const APoints& points, std::size_t n, const std::vector<Triangle>& triangles,
                           const TVec3& normal) {
  const TVec3 axis = std::fabs(normal[0]) < 0.6L ? TVec3{1, 0, 0} : TVec3{0, 1, 0};
  TVec3 d, e1, e2;
  VecCross(normal, axis, d);
  VecNormalize(d, e1);
  VecCross(normal, e1, e2);
  return CheckMeshInPlane(points, n, triangles, e1, e2);
}

inline TMeshReport CheckMesh(const TDelaunay& d) {
  const std::vector<TTriangleRec> t(d.triangles.records.begin(),
                                    d.triangles.records.begin() + d.triangles.count);
  return CheckMesh(d.points, d.points.size() - 3, t);
}

// Seen along the real points' mean normal.
inline TMeshReport CheckMeshAlongMeanNormal(const TDelaunay& d) {
  const std::vector<TTriangleRec> t(d.triangles.records.begin(),
                                    d.triangles.records.begin() + d.triangles.count);
  const std::size_t n = d.points.size() - 3;
  return CheckMeshAlong(d.points, n, t, MeanNormal(d.points, n));
}

}  // namespace DelaunayScenes
