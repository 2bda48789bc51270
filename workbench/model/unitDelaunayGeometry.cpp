// Triangle geometry of the triangulation: vector operations, the circle
// through three points in space and the super triangle.
#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <limits>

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

// Sine of the angle below which the octant triangle counts as lying in the
// least-squares plane already: planar sets, whose two normals differ by
// rounding only, keep their triangle bit for bit.
constexpr long double PlaneTolerance = 1e-8L;

// Off-diagonal sums of a covariance below this fraction of its trace are
// rounding noise: the Jacobi rotations stop there.
constexpr long double JacobiTolerance = 1e-24L;
constexpr int JacobiSweeps = 32;

// The unit eigenvector of the smallest eigenvalue of the symmetric a, by
// cyclic Jacobi rotations (each zeroes one off-diagonal pair); the first of
// equal eigenvalues wins. False when a holds a value that is not finite.
bool SmallestEigenvector(long double (&a)[3][3], TVec3& v) {
  for (const auto& row : a)
    for (long double x : row)
      if (!std::isfinite(x)) return false;
  long double e[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // columns: eigenvectors
  const long double scale = std::fabs(a[0][0]) + std::fabs(a[1][1]) + std::fabs(a[2][2]);
  constexpr int Pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int sweep = 0; sweep < JacobiSweeps; ++sweep) {
    const long double off = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
    if (!(off > JacobiTolerance * scale)) break;
    for (const auto& pq : Pairs) {
      const int p = pq[0], q = pq[1];
      if (a[p][q] == 0) continue;
      // tan of the smaller angle that zeroes a[p][q]
      const long double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
      long double t = 1 / (std::fabs(theta) + std::sqrt(theta * theta + 1));
      if (theta < 0) t = -t;
      const long double c = 1 / std::sqrt(t * t + 1), s = t * c;
      for (int k = 0; k < 3; ++k) {
        const long double kp = a[k][p], kq = a[k][q];
        a[k][p] = c * kp - s * kq;
        a[k][q] = s * kp + c * kq;
      }
      for (int k = 0; k < 3; ++k) {
        const long double pk = a[p][k], qk = a[q][k];
        a[p][k] = c * pk - s * qk;
        a[q][k] = s * pk + c * qk;
      }
      a[p][q] = a[q][p] = 0;
      for (int k = 0; k < 3; ++k) {
        const long double kp = e[k][p], kq = e[k][q];
        e[k][p] = c * kp - s * kq;
        e[k][q] = s * kp + c * kq;
      }
    }
  }
  int smallest = 0;
  for (int k = 1; k < 3; ++k)
    if (a[k][k] < a[smallest][smallest]) smallest = k;
  VecNormalize({e[0][smallest], e[1][smallest], e[2][smallest]}, v);
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The triangle spanned by the unit direction f and g (normal to f) is turned
// into the plane normal to fit unless it lies there already: f is projected
// into that plane and g := f x fit, with fit taken on the side of the octant
// normal so that the corners keep their order. f and g stay as they are when
// fit is undefined, the triangle is degenerate, or f stands normal to the
// plane.
void IntoFittedPlane(const TVec3& octantNormal, const TVec3& fit, TVec3& f, TVec3& g) {
  TVec3 m, u, d;
  VecCross(f, g, m);
  VecNormalize(m, u);
  VecCross(u, fit, d);
  if (!(VecNorm(d) > PlaneTolerance)) return;  // one plane; not-a-number fails too
  TVec3 n = fit;
  if (VecDot(n, octantNormal) < 0) n = {-n[0], -n[1], -n[2]};
  VecScale(n, VecDot(f, n), d);
  VecSub(f, d, d);
  if (!(VecNorm(d) > SpanTolerance)) return;
  VecNormalize(d, f);
  VecCross(f, n, g);
}

// The steps of the small matrix unit (transpose, product summed from 0 in
// index order, inverse by elimination with the pivot ordering done once and
// the solution's rows put back) on fixed-size arrays: the same operations in
// the same order, so bit-equal to the unit, but without the heap. The circle
// of every new triangle runs through here.
template <std::size_t R, std::size_t C>
using Fixed = std::array<std::array<long double, C>, R>;

template <std::size_t R, std::size_t K, std::size_t C>
Fixed<R, C> Multiply(const Fixed<R, K>& a, const Fixed<K, C>& b) {
  Fixed<R, C> c{};
  for (std::size_t i = 0; i < R; ++i)
    for (std::size_t j = 0; j < C; ++j) {
      long double sum = 0;
      for (std::size_t k = 0; k < K; ++k) sum += a[i][k] * b[k][j];
      c[i][j] = sum;
    }
  return c;
}

template <std::size_t N>
Fixed<N, N> Inverse(Fixed<N, N> a) {
  Fixed<N, N> x{};
  for (std::size_t i = 0; i < N; ++i) x[i][i] = 1;
  std::array<std::size_t, N> perm;
  for (std::size_t k = 0; k < N; ++k) perm[k] = k;
  for (std::size_t k = 0; k < N; ++k) {
    long double best = 0;
    std::size_t pr = N, pc = N;
    for (std::size_t i = k; i < N; ++i)
      for (std::size_t j = k; j < N; ++j)
        if (std::fabs(a[i][j]) > best) {
          best = std::fabs(a[i][j]);
          pr = i;
          pc = j;
        }
    if (pr == N) continue;
    std::swap(a[k], a[pr]);
    std::swap(x[k], x[pr]);
    for (std::size_t i = 0; i < N; ++i) std::swap(a[i][k], a[i][pc]);
    std::swap(perm[k], perm[pc]);
  }
  for (std::size_t k = 0; k + 1 < N; ++k) {
    for (std::size_t i = k; i < N; ++i) {
      const long double p = a[i][k];
      if (p == 0) continue;
      for (std::size_t j = k; j < N; ++j) a[i][j] /= p;
      for (std::size_t j = 0; j < N; ++j) x[i][j] /= p;
    }
    if (a[k][k] == 0) {
      for (std::size_t i = k + 1; i < N; ++i)
        if (a[i][k] != 0) {
          std::swap(a[k], a[i]);
          std::swap(x[k], x[i]);
          break;
        }
    }
    for (std::size_t i = k + 1; i < N; ++i) {
      if (a[i][k] == 0) continue;
      for (std::size_t j = 0; j < N; ++j) a[i][j] -= a[k][j];
      for (std::size_t j = 0; j < N; ++j) x[i][j] -= x[k][j];
    }
  }
  for (std::size_t k = N; k-- > 0;)
    for (std::size_t s = 0; s < N; ++s) {
      long double t = x[k][s];
      for (std::size_t j = N; j-- > k + 1;) t -= a[k][j] * x[j][s];
      x[k][s] = t / a[k][k];
    }
  for (std::size_t i = 0; i < N; ++i) {
    std::size_t j = 0;
    while (j < N && perm[j] != i) ++j;
    if (j == N) continue;
    std::swap(x[i], x[j]);
    std::swap(perm[i], perm[j]);
  }
  return x;
}

}  // namespace

void IntersectParams(const TVec3& d1, const TVec3& d2, const TVec3& r, long double& s,
                     long double& t) {
  Fixed<3, 2> m;
  Fixed<3, 1> rhs;
  for (std::size_t i = 0; i < 3; ++i) {
    m[i] = {d1[i], -d2[i]};
    rhs[i] = {r[i]};
  }
  Fixed<2, 3> mt;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 2; ++j) mt[j][i] = m[i][j];
  const Fixed<2, 2> gi = Inverse(Multiply(mt, m));
  const Fixed<2, 1> x = Multiply(gi, Multiply(mt, rhs));
  s = x[0][0];
  t = x[1][0];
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
  if (std::isnan(normal[0]) && n > 0) {
    // Every octant mean lies on one line through the centroid: span the
    // plane by the farthest point's direction and the first point direction,
    // in list order, that is not parallel to it. Equal or collinear points
    // find none and keep the not-a-number normal: their super triangle stays
    // degenerate.
    const TVec3& farthest = points[static_cast<std::size_t>(far)];
    for (uint32_t j = 0; j < n; ++j)
      if (SpanNormal(centroid, farthest, points[j], normal)) break;
  }
  FitPlane(points, n);
}

void TOctantus::FitPlane(const APoints& points, uint32_t n) {
  fitNormal = {NaN, NaN, NaN};
  if (n == 0) return;
  // About the centroid, so that national grid offsets cost no digits.
  long double a[3][3] = {};
  for (uint32_t j = 0; j < n; ++j) {
    TVec3 d;
    VecSub(points[j], centroid, d);
    for (int r = 0; r < 3; ++r)
      for (int s = r; s < 3; ++s) a[r][s] += d[r] * d[s];
  }
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < r; ++s) a[r][s] = a[s][r];
  TVec3 v;
  if (SmallestEigenvector(a, v)) fitNormal = v;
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
  IntoFittedPlane(normal, fitNormal, f, g);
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
