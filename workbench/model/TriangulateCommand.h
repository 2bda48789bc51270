// The main window's triangulation command without the window: triangulate the
// selected points of one cloud, append the edges to that cloud's lines and
// log what happened.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Typesy.h"

class TMsg;
class TRepository;

// The settings the command runs the triangulation with: the triangles at the
// super triangle go, no long-edge filter (so the 3 m limit does nothing), a
// super triangle ten times the points' extent.
constexpr bool TriangulateRemoveSuper = true;
constexpr bool TriangulateEdgeFilter = false;
constexpr long double TriangulateMaxEdge = 3.0L;
constexpr long double TriangulateSuperScale = 10.0L;

// Triangulates the selected points of the cloud numbered cloudId
// (TRepository::CloudId, taken when the command starts), appends every edge
// to that cloud's lines in colour, then logs "Points not used: non-finite: "
// with its count when a point was skipped for a non-finite coordinate,
// "... wt: ", "... wb: ", "... wl: " with their counts and "... Done ...".
// The view is not repainted.
//
// The triangulation lets window messages run between points, at most once
// every TPumpPace::Interval, with the log's window refresh held in between
// (every line is still logged). Whatever they do, the edges go to this
// cloud: another cloud may become active meanwhile; when this one is deleted
// meanwhile, its edges are dropped with it and the log reads as ever. A cloud
// already gone at the start is triangulated as an empty one.
//
// Returns the number of edges appended.
std::size_t TriangulateSelected(TRepository& repo, uint64_t cloudId, const TVec3& colour,
                                TMsg& log);
