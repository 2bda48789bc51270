// The mesh under the triangulation's insertion: triangles that know their
// neighbours, all counter-clockwise in the projection of the points onto the
// super triangle's plane, the points' least-squares plane.
//
// The circle test stays in space (the circle through a triangle's three
// corners, the margin of TTriangles::Contains), but where a new point goes is
// decided in that projection: the cavity grows from the triangle under the
// point, through neighbours whose circles hold the point, and only as far as
// it stays a disk whose border the point sees strictly from inside (star
// shaped). Joining that border to the point then tiles the cavity exactly, so
// the mesh stays one planar triangulation of the super triangle: no triangle
// overlaps another in the projection, whatever the surface does in space.
//
// The projection is rounded to integers of 2^-48 of the super triangle's
// extent, so the orientation of three points is computed exactly (128-bit
// products) and the walk and the star test never contradict each other.
// Points that fall on one integer point are the same point to the mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "unitDelaunay.h"

class TDelaunayMesh {
 public:
  struct TFace {
    int32_t v[3];  // corners, counter-clockwise in the projection; v[0] < 0: free slot
    int32_t n[3];  // n[k]: the face across the edge opposite v[k]; -1: none
    TVec3 centre;  // of the circle through the corners in space
    long double radius;
  };

  enum TInsertResult { irInserted, irDuplicate, irNotPlaced };

  // Points 0 .. n-1 are to be inserted, n .. n+2 are the super triangle's
  // corners, which make the first face. False (and no mesh) when the super
  // triangle is degenerate: a corner not finite, no circle, or no area in
  // its own plane.
  bool Start(const APoints& points, uint32_t n);
  // Inserts point i. irDuplicate: it falls on a point of the mesh in the
  // projection; irNotPlaced: it is not finite, lies outside the super
  // triangle, or every cavity that the rules allow leaves a degenerate new
  // triangle. cavity: the faces the insertion replaced (0 unless inserted).
  TInsertResult Insert(int32_t i, uint32_t& cavity);
  // The faces in use, in slot order, as valid records with their circles.
  void Export(TTriangles& out) const;

 private:
  struct TPlanePoint {
    int64_t x = 0, y = 0;
  };
  // The cavity's border: edge a -> b with the cavity on its left, and the
  // face on its right (-1: none).
  struct TBorderEdge {
    int32_t a, b, outside;
    TVec3 centre;
    long double radius;
  };

  int Orient(const TPlanePoint& a, const TPlanePoint& b, const TPlanePoint& c) const;
  int32_t StartFace(const TPlanePoint& q) const;
  int32_t Locate(const TPlanePoint& q);
  void AddToCavity(int32_t f);
  bool TryGrow(int32_t g, int32_t a, int32_t b, bool needCircle, int32_t i);
  void CollectBorder(int32_t i);
  void Apply(int32_t i);
  int32_t NewFace();
  void Remember(const TPlanePoint& q, int32_t f);

  const APoints* points_ = nullptr;
  std::vector<TPlanePoint> plane_;   // projection of every point
  std::vector<uint8_t> placeable_;   // finite projection
  std::vector<TFace> faces_;
  std::vector<int32_t> free_;        // slots of removed faces, reused first
  std::vector<uint32_t> faceMark_;   // == stamp_: in this insertion's cavity
  std::vector<uint32_t> faceSeen_;   // == stamp_: already tested this insertion
  std::vector<uint32_t> vertexMark_; // == stamp_: a corner of the cavity
  std::vector<int32_t> startsAt_;    // the new face whose border edge starts at a vertex
  std::vector<int32_t> endsAt_;      // ... and ends there
  std::vector<int32_t> cavity_;
  std::vector<TBorderEdge> border_;
  struct TGrowStep {
    int32_t g, a, b;
  };
  std::vector<TGrowStep> grow_;
  uint32_t stamp_ = 0;
  int32_t last_ = -1;     // a face made by the last insertion
  uint32_t random_ = 2463534242u;

  // Where to start the walk: levels of square grids over the points' box,
  // 1, 2x2, 4x4 .. cells, each cell holding a face made by the last insertion
  // that fell in it; the finest level that knows a live face is taken.
  int64_t minX_ = 0, minY_ = 0, spanX_ = 1, spanY_ = 1;
  int levels_ = 0;
  std::vector<int32_t> grid_;
};
