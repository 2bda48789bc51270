// Triangle geometry of the triangulation: vector operations, the circle
// through three points in space and the super triangle.
#include <algorithm>
#include <cmath>
#include <limits>

#include "JPPM_new.h"
#include "unitDelaunay.h"

namespace {

// Both tolerances of the circle construction, metres (absolute).
constexpr long double CircleTolerance = 1e-10L;

constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();

// Sine of the angle below which two unit directions count as parallel when
// they are to span the mean plane. Rounding leaves about 1e-19 on directions
// that are exactly opposite; anything this small gives a normal that points
// anywhere.
constexpr long double SpanTolerance = 1e-9L;

// The unit normal of the plane spanned by the directions from c to p and to
// q. False, and normal left alone, when either direction is undefined or the
// two are (nearly) parallel or opposite.
bool SpanNormal(const TVec3& c, const TVec3& p, const TVec3& q, TVec3& normal) {
  TVec3 d, u, v, n;
  VecSub(p, c, d);
  VecNormalize(d, u);
  VecSub(q, c, d);
  VecNormalize(d, v);
  VecCross(u, v, n);
  if (!(VecNorm(n) > SpanTolerance)) return false;  // not-a-number fails too
  VecNormalize(n, normal);
  return true;
}

}  // namespace

void IntersectParams(const TVec3& d1, const TVec3& d2, const TVec3& r, long double& s,
                     long double& t) {
  PMatice m = MatNew(3, 2);
  PMatice rhs = MatNew(3, 1);
  for (int i = 1; i <= 3; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    m->SetValue(i, 1, d1[k]);
    m->SetValue(i, 2, -d2[k]);
    rhs->SetValue(i, 1, r[k]);
  }
  PMatice mt = MatTranspose(*m);
  PMatice g = MatMultiply(*mt, *m);
  PMatice gi = MatInverse(*g);
  PMatice h = MatMultiply(*mt, *rhs);
  PMatice x = gi ? MatMultiply(*gi, *h) : nullptr;
  s = NaN;
  t = NaN;
  if (x) {
    x->GetValue(1, 1, s);
    x->GetValue(2, 1, t);
  }
}

void Circumcircle(const TVec3& a, const TVec3& b, const TVec3& c, TVec3& centre,
                  long double& radius) {
  TVec3 d, u, v, n;
  VecSub(a, b, d);
  VecNormalize(d, u);
  VecSub(b, c, d);
  VecNormalize(d, v);
  VecCross(u, v, n);
  // |n| is the sine of the angle at b; not-a-number fails the test too.
  if (!(VecNorm(n) > CircleTolerance)) {
    radius = 0;
    return;
  }
  TVec3 p1, p2, m1, m2, r;
  VecCross(u, n, d);
  VecNormalize(d, p1);
  VecCross(v, n, d);
  VecNormalize(d, p2);
  VecMid(a, b, m1);
  VecMid(b, c, m2);
  VecSub(m2, m1, r);
  long double s = 0, t = 0;
  IntersectParams(p1, p2, r, s, t);
  TVec3 q1, q2;
  VecScale(p1, s, d);
  VecAdd(m1, d, q1);
  VecScale(p2, t, d);
  VecAdd(m2, d, q2);
  if (VecDistance(q1, q2) < CircleTolerance) {
    VecMid(q1, q2, centre);
    radius = (VecDistance(centre, a) + VecDistance(centre, b) + VecDistance(centre, c)) / 3;
  } else {
    radius = 0;
  }
}

// ---------------------------------------------------------------- TOctantus

int TOctantus::OctantOf(const TVec3& p) const {
  const bool x = p[0] > centroid[0];
  const bool y = p[1] > centroid[1];
  const bool z = p[2] > centroid[2];
  if (x && y && z) return 0;
  if (x && y) return 1;
  if (x && z) return 2;
  if (y && z) return 3;
  if (x) return 4;
  if (y) return 5;
  if (z) return 6;
  return 7;
}

void TOctantus::MakeCentroid(const APoints& points, uint32_t n) {
  if (n <= 3) return;
  TVec3 sum{};
  for (uint32_t j = 0; j < n; ++j) VecAdd(sum, points[j], sum);
  centroid = {sum[0] / n, sum[1] / n, sum[2] / n};
}

void TOctantus::Classify(const APoints& points, uint32_t n) {
  if (n <= 3) return;
  for (uint32_t j = 0; j < n; ++j) {
    TOctant& o = octants[OctantOf(points[j])];
    VecAdd(o.sum, points[j], o.sum);
    ++o.count;
  }
}

void TOctantus::MakeMeans() {
  // An empty octant divides 0 by 0: its mean is not a number.
  for (TOctant& o : octants) {
    const long double n = o.count;
    o.sum = {o.sum[0] / n, o.sum[1] / n, o.sum[2] / n};
  }
}

void TOctantus::Farthest(const APoints& points, uint32_t n) {
  largest = 0;
  far = 0;
  for (uint32_t j = 0; j < n; ++j) {
    const long double d = VecDistance(centroid, points[j]);
    if (!(largest >= d)) {
      largest = d;
      far = static_cast<int32_t>(j);
    }
  }
}

void TOctantus::PlaneNormal() {
  int o1 = 1, o2 = 0;
  if (octants[0].count > octants[1].count) {
    o1 = 0;
    o2 = 1;
  }
  for (int k = 2; k < 8; ++k) {
    if (octants[k].count > octants[o1].count) {
      o2 = o1;
      o1 = k;
    } else if (octants[k].count > octants[o2].count) {
      o2 = k;
    }
  }
  if (SpanNormal(centroid, octants[o1].sum, octants[o2].sum, normal)) return;
  // The two mean directions are opposite or undefined. That is not only the
  // case of equal or collinear points: a set symmetric about its centroid
  // (a square or a hexagon with its centre) can put the two fullest octants'
  // means on opposite sides. Try the other pairs of populated
  // octants, ranked by count (most first, ties by octant number), in the
  // order (1st, 2nd), (1st, 3rd) .. (1st, last), (2nd, 3rd) ..; the pair
  // already tried is skipped.
  int ranked[8];
  int populated = 0;
  for (int k = 0; k < 8; ++k)
    if (octants[k].count > 0) ranked[populated++] = k;
  std::stable_sort(ranked, ranked + populated,
                   [this](int a, int b) { return octants[a].count > octants[b].count; });
  for (int i = 0; i < populated; ++i)
    for (int j = i + 1; j < populated; ++j) {
      const int a = ranked[i], b = ranked[j];
      if ((a == o1 && b == o2) || (a == o2 && b == o1)) continue;
      if (SpanNormal(centroid, octants[a].sum, octants[b].sum, normal)) return;
    }
  // No usable pair: left to Prepare, which knows the points.
  normal = {NaN, NaN, NaN};
}

void TOctantus::Prepare(const APoints& points, uint32_t n) {
  Farthest(points, n);
  PlaneNormal();
  if (!std::isnan(normal[0]) || n == 0) return;
  // Every octant mean lies on one line through the centroid: span the plane
  // by the farthest point's direction and the first point direction, in list
  // order, that is not parallel to it. Equal or collinear points find none
  // and keep the not-a-number normal: their super triangle stays degenerate.
  const TVec3& farthest = points[static_cast<std::size_t>(far)];
  for (uint32_t j = 0; j < n; ++j)
    if (SpanNormal(centroid, farthest, points[j], normal)) return;
}

void TOctantus::Directions(const APoints& points, uint32_t n, TVec3& dA, TVec3& dB,
                           TVec3& dC) const {
  TVec3 f{NaN, NaN, NaN};
  if (n > 0) {
    TVec3 d;
    VecSub(points[static_cast<std::size_t>(far)], centroid, d);
    VecNormalize(d, f);
  }
  TVec3 g, d;
  VecCross(f, normal, g);
  dA = f;
  d = {-f[0] + g[0], -f[1] + g[1], -f[2] + g[2]};
  VecNormalize(d, dB);
  d = {-f[0] - g[0], -f[1] - g[1], -f[2] - g[2]};
  VecNormalize(d, dC);
}

void TOctantus::Compute(const APoints& points, long double superScale, TVec3& A, TVec3& B,
                        TVec3& C) {
  const uint32_t n = points.size() >= 3 ? static_cast<uint32_t>(points.size() - 3) : 0;
  MakeCentroid(points, n);
  Classify(points, n);
  MakeMeans();
  Prepare(points, n);
  TVec3 dA, dB, dC, d;
  Directions(points, n, dA, dB, dC);
  const long double r = superScale * largest;
  VecScale(dA, r, d);
  VecAdd(centroid, d, A);
  VecScale(dB, r, d);
  VecAdd(centroid, d, B);
  VecScale(dC, r, d);
  VecAdd(centroid, d, C);
}
