// The line store of a cloud. Only what the cloud itself needs is here yet:
// creation with the cloud's view record and pick radius, and the whole-store
// selection operations and drawing that the cloud's operations call.
#pragma once

#include <cstdint>
#include <vector>

#include "Typesy.h"

// One edge of the triangulation as the store receives it: both ends in input
// coordinates.
struct TSegment {
  TVec3 A{};
  TVec3 B{};
};
using ATrigLine = std::vector<TSegment>;

class TOLines {
 public:
  // Both references stay owned by the cloud, which outlives the store.
  TOLines(TViewRecord* view, long double* pickRadius);
  ~TOLines();
  TOLines(const TOLines&) = delete;
  TOLines& operator=(const TOLines&) = delete;

  int32_t Count() const;
  void Clear();
  void SelectAll();
  void ClearSelection();
  void InvertSelection();
  void Draw();  // the visible lines, into the current OpenGL context
  // Appends one line per segment, in order, all in the given colour (the
  // triangulation's edges). Until the line records come, only counted.
  void AddSegments(const ATrigLine& segments, const TVec3& colour);

  // What the view window and the colours window call; the lines themselves
  // come later, so these do nothing yet.
  void ToggleNearest(int32_t x, int32_t y);
  void SelectInRect(int32_t top, int32_t left, int32_t bottom, int32_t right, bool value,
                    bool invert);
  void SetColor(int32_t index, bool flag);
  void AddPoint(const TVec3& p, bool polyline);

 private:
  [[maybe_unused]] TViewRecord* view_;
  [[maybe_unused]] long double* pickRadius_;
  int32_t count_ = 0;
};
