// The line store of a cloud. Only what the cloud itself needs is here yet:
// creation with the cloud's view record and pick radius, and the whole-store
// selection operations and drawing that the cloud's operations call.
#pragma once

#include <cstdint>

#include "Typesy.h"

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

 private:
  [[maybe_unused]] TViewRecord* view_;
  [[maybe_unused]] long double* pickRadius_;
  int32_t count_ = 0;
};
