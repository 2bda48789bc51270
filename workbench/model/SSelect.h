// The single-point list of a cloud. Only its life cycle with the cloud is
// here yet.
#pragma once

#include <cstdint>

#include "Typesy.h"

class TSingleSelect {
 public:
  explicit TSingleSelect(TViewRecord* view);
  ~TSingleSelect();
  TSingleSelect(const TSingleSelect&) = delete;
  TSingleSelect& operator=(const TSingleSelect&) = delete;

  int32_t Count() const;
  // Appends a clicked point (display coordinates); the list comes later, so
  // this does nothing yet.
  void Add(const TVec3& p);

  // Look of the crosses and numbers; the settings window sets them.
  void SetColor(uint32_t color) { color_ = color; }  // red in the low byte
  void SetCrossSize(uint8_t size) { crossSize_ = size; }
  void SetFontSize(uint8_t size) { fontSize_ = size; }
  uint32_t Color() const { return color_; }
  uint8_t CrossSize() const { return crossSize_; }
  uint8_t FontSize() const { return fontSize_; }

 private:
  [[maybe_unused]] TViewRecord* view_;
  int32_t count_ = 0;
  uint8_t crossSize_ = 2;  // half an arm, in pixels
  uint32_t color_ = 255;   // pure red
  uint8_t fontSize_ = 10;  // points
};
