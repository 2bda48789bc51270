// Delaunay triangulation of the selected points of the active cloud, and the
// triangle geometry under it.
//
// Bowyer-Watson insertion in three dimensions: the circle of a triangle is the
// circle through its three corners in space, and a point lies inside it when
// its 3-D distance from the centre is smaller than the radius by more than a
// margin (1e-5 m). Each inserted point removes the triangles whose circles
// hold it and joins the border of that cavity to itself. The first triangle
// is a "super triangle" whose circle holds every point; its corners come from
// the point statistics (TOctantus) and the triangles that touch them go at
// the end.
//
// The cavity is grown in the projection onto the super triangle's plane, the
// points' least-squares plane (unitDelaunayMesh.h): from the triangle under
// the point, through neighbours whose circles hold it, as far as it stays
// star-shaped from the point. So the result is one triangulation of that
// projection, with no two triangles over one another: a triangulated surface
// for points seen from one side (terrain, a wall, a plane); a surface that
// folds over itself in the projection (a sphere scanned from inside) is
// joined across the fold.
//
// Lengths are metres. The absolute tolerances (1e-10 for the circle
// construction, 1e-5 for the in-circle margin) rely on 80-bit extended
// arithmetic: coordinates may be national grid values near 10^6 m.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Typesy.h"
#include "UnitLines.h"

class TDelaunayMesh;
class TMsg;
class TPHolder;
class TRepository;

// ---------------------------------------------------------------- geometry
// Vector operations; exact x87 extended arithmetic in the order written, so
// equal inputs give bit-equal results everywhere. Inline: the in-circle test
// of every triangle at every insertion runs through VecDistance.
inline long double VecDot(const TVec3& a, const TVec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void VecScale(const TVec3& a, long double s, TVec3& r) { r = {s * a[0], s * a[1], s * a[2]}; }
inline void VecAdd(const TVec3& a, const TVec3& b, TVec3& r) {
  r = {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline void VecSub(const TVec3& a, const TVec3& b, TVec3& r) {
  r = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline void VecMid(const TVec3& a, const TVec3& b, TVec3& r) {
  r = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}
inline void VecCross(const TVec3& a, const TVec3& b, TVec3& r) {
  r = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline long double VecNorm(const TVec3& a) { return std::sqrt(VecDot(a, a)); }
// A zero vector gives not-a-number components, without error.
inline void VecNormalize(const TVec3& a, TVec3& r) {
  const long double n = VecNorm(a);
  r = {a[0] / n, a[1] / n, a[2] / n};
}
inline long double VecDistance(const TVec3& a, const TVec3& b) {
  TVec3 d;
  VecSub(a, b, d);
  return VecNorm(d);
}

// The numbers s, t that bring s d1 - t d2 closest to r, by the normal
// equations of the 3x2 least-squares system [d1 -d2] (s t)' = r. Parallel d1
// and d2 make the 2x2 system singular: s and t are then not finite.
void IntersectParams(const TVec3& d1, const TVec3& d2, const TVec3& r, long double& s,
                     long double& t);

// The circle through three points in space. Its centre is where the
// perpendicular bisectors of the sides a-b and b-c, drawn in the triangle's
// plane, meet; they are intersected in the least-squares sense and must come
// closer than 1e-10 m. The radius is the mean distance of the centre from
// the three corners. Radius 0 (centre untouched) when the corners do not
// define a circle: coinciding or collinear corners (the sine of the angle at
// b not above 1e-10), not-a-number corners, or bisectors that miss.
void Circumcircle(const TVec3& a, const TVec3& b, const TVec3& c, TVec3& centre,
                  long double& radius);

// The super triangle: three corners on a circle of superScale times the
// largest point distance about the centroid, in the points' least-squares
// plane; the first corner lies in the direction of the farthest point, as
// seen in that plane. The triangle is first built in the plane of the mean
// directions of the two most populated octants about the centroid; when that
// plane is not the least-squares plane (terrain, whose octant plane can
// stand tens of degrees off the ground) it is turned into it. Planar sets
// keep the octant triangle exactly. All points equal, or all on one line,
// give a degenerate triangle (not-a-number corners or a circle of radius 0).
class TOctantus {
 public:
  struct TOctant {
    TVec3 sum{};  // the sum of the octant's points, after MakeMeans their mean
    uint32_t count = 0;
  };

  // The list holds N real points and then three slots for the corners: only
  // positions 0 .. N-1 are read (N = length - 3). The triangulation calls it
  // with N > 3; smaller sets give not-a-number corners.
  void Compute(const APoints& points, long double superScale, TVec3& A, TVec3& B, TVec3& C);

  // Octant of p about the centroid: 0 .. 7, see Classify.
  int OctantOf(const TVec3& p) const;

  TOctant octants[8]{};
  TVec3 centroid{};
  TVec3 normal{};     // of the octant plane
  TVec3 fitNormal{};  // of the least-squares plane; not a number when undefined
  long double largest = 0;  // largest distance of a point from the centroid
  int32_t far = 0;          // the first point at that distance

  // The steps of Compute, in this order; n is the number of real points.
  void MakeCentroid(const APoints& points, uint32_t n);
  void Classify(const APoints& points, uint32_t n);
  void MakeMeans();
  // Farthest, PlaneNormal, then FitPlane.
  void Prepare(const APoints& points, uint32_t n);
  void Farthest(const APoints& points, uint32_t n);
  void PlaneNormal();
  // fitNormal: the eigenvector of the smallest eigenvalue of the points'
  // covariance about the centroid (long double, Jacobi rotations).
  void FitPlane(const APoints& points, uint32_t n);
  // The unit directions of the three corners from the centroid.
  void Directions(const APoints& points, uint32_t n, TVec3& dA, TVec3& dB, TVec3& dC) const;
};

// ---------------------------------------------------------------- triangles
struct TTriangleRec {
  int32_t a = 0, b = 0, c = 0;  // corners: positions in the point list
  TVec3 centre{};               // of the circle through the corners
  long double radius = 0;       // 0: degenerate, the centre means nothing
  bool valid = false;           // false: degenerate, or marked for removal
};

// A growable list of triangles; the records array grows by 1000 at a time and
// its length is the capacity.
class TTriangles {
 public:
  static constexpr uint32_t Growth = 1000;
  // A point lies inside a circle only when it is nearer to the centre than
  // the radius by at least this much (metres): points on or near a circle
  // count as outside, so cocircular points (a square grid) are tied sensibly.
  static constexpr long double Margin = 1e-5L;

  // Appends a triangle with its circle; valid := radius <> 0.
  void Add(const APoints& points, int32_t a, int32_t b, int32_t c);
  void AddCopy(const TTriangleRec& rec);  // corners, centre and radius; valid
  void AppendAll(const TTriangles& other);
  void Clear();
  bool HasVertex(uint32_t t, int32_t v) const;
  // The largest of the 3-D lengths a-b, b-c, a-c; not a number when any is.
  long double LongestEdge(uint32_t t, const APoints& points) const;
  void Pack();  // drops the invalid records, keeping the order of the rest
  void ValidateAll();
  bool HasInvalid() const;

  // True when point p lies inside the circle of r (see Margin).
  static bool Contains(const TTriangleRec& r, const TVec3& p);

  std::vector<TTriangleRec> records;  // length = capacity
  uint32_t capacity = 0;
  uint32_t count = 0;  // records in use
};

// ---------------------------------------------------------------- edges
struct TEdgeRec {
  int32_t a = 0, b = 0;  // point positions; equal edges join the same two, in
  bool valid = false;    // either order
};
using AIntLine = std::vector<TEdgeRec>;

// The edges of a set of triangles and the segments made of them.
class TTrigLines {
 public:
  void SetCapacity(uint32_t n);           // room for the edges of n triangles
  void AddTriangle(const TTriangleRec& t);  // (a, b), (b, c), (c, a), valid
  // Of every group of equal valid edges only the first stays valid.
  void RemoveDuplicates();
  // Every valid edge that has an equal later edge becomes invalid with all
  // of them: only edges that occur once stay.
  void RemoveShared();
  // One segment per valid edge, in edge order, ends taken from points; when
  // no edge is valid the segments stay as they are.
  void MakeSegments(const APoints& points);

  ATrigLine segments;
  AIntLine edges;
  uint32_t count = 0;  // edges appended so far
};

// ---------------------------------------------------------------- driver
// Used once: create, LoadSelected, Triangulate, BuildLines, read lines.segments
// and the counters wt, wb, wl, wn, free.
class TDelaunay {
 public:
  TDelaunay();
  ~TDelaunay();
  TDelaunay(const TDelaunay&) = delete;
  TDelaunay& operator=(const TDelaunay&) = delete;

  // Copies the input coordinates of the active cloud's selected points, in
  // cloud order, but skips (and counts in wn) a point with a coordinate that
  // is not a finite number; false when the active cloud has no points at all.
  bool LoadSelected(const TRepository& repo);
  // The same from a given cloud, whichever is active; points with a
  // non-finite coordinate are skipped and counted in wn.
  bool LoadSelected(const TPHolder& cloud);
  // Builds the mesh; with 3 or fewer points it does nothing. Writes its
  // progress to log (when given) and lets pending window messages run before
  // each point it inserts.
  void Triangulate(TMsg* log, bool removeSuper, bool useEdgeFilter, long double maxEdge,
                   long double superScale);
  // One segment per distinct edge of the mesh, in the direction and order of
  // its first occurrence, ends in input coordinates.
  void BuildLines();

  // Makes the corners and the first triangle, and starts the mesh on them.
  void MakeSuperTriangle(long double superScale);
  // Inserts point i into the mesh; triangles gets the mesh at the end of
  // Triangulate.
  void InsertPoint(int32_t i);
  void RemoveSuperTriangles();
  void RemoveLongEdges(long double maxEdge);

  APoints points;      // N points, then the super triangle's three corners
  uint32_t count = 0;  // points loaded; + 3 once the super triangle is made
  TTriangles triangles;  // the mesh
  uint32_t wt = 0;  // points not placed: the super triangle is degenerate (its
                    // first point), a new triangle would be degenerate, or the
                    // point lies outside the super triangle
  uint32_t wb = 0;  // points that changed nothing: they fall on a point of the
                    // mesh in the projection (a repeated point, or one over
                    // another), or the super triangle is degenerate
  uint32_t wl = 0;  // insertions whose cavity held more than two triangles
  uint32_t wn = 0;  // points skipped for a non-finite coordinate
  TTrigLines lines;

 private:
  std::unique_ptr<TDelaunayMesh> mesh_;  // null when the super triangle is degenerate
};
