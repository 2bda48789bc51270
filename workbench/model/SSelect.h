// The single points of a cloud: a numbered list of points picked in the view
// window, drawn over the 3-D picture as small crosses with their numbers and
// listed in the single-points window's grid.
#pragma once

#include <cstdint>
#include <string>

#include "Typesy.h"

struct TGridText;  // UnitRepositoryGrid.h

// The 2-D window graphics the crosses and numbers are drawn with: a canvas
// over the view window, y counted from the top. Colours are window-system
// colour values, red in the lowest byte.
class TCanvas2D {
 public:
  virtual ~TCanvas2D() = default;
  virtual int32_t ClientHeight() const = 0;  // pixels
  virtual void SetFontColor(uint32_t colour) = 0;
  virtual void SetPenColor(uint32_t colour) = 0;
  virtual void SetBrushColor(uint32_t colour) = 0;  // the background of texts
  virtual void SetFontSize(int32_t points) = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  // A stroke from the pen position to (x, y) without its end pixel, which
  // becomes the pen position.
  virtual void LineTo(int32_t x, int32_t y) = 0;
  // Text with its top left corner at (x, y) on the brush colour.
  virtual void TextOut(int32_t x, int32_t y, const std::string& text) = 0;
};

class TSingleSelect {
 public:
  // An empty list with the default look and no view record.
  TSingleSelect();
  // The view record stays the cloud's, which outlives the list; the list
  // only reads it.
  explicit TSingleSelect(const TViewRecord* view);
  ~TSingleSelect();
  TSingleSelect(const TSingleSelect&) = delete;
  TSingleSelect& operator=(const TSingleSelect&) = delete;

  // Points are display coordinates, numbered by their place from 0.
  void Add(const TVec3& p);
  int32_t Count() const;
  void Clear();
  const APoints& Points() const { return points_; }
  // False, with nothing changed, for positions outside the list.
  bool Delete(int32_t i);
  bool Exchange(int32_t i, int32_t j);

  // Look of the crosses and numbers; the settings window sets them.
  void SetColor(uint32_t color) { color_ = color; }  // red in the low byte
  void SetCrossSize(uint8_t size) { crossSize_ = size; }
  void SetFontSize(uint8_t size) { fontSize_ = size; }
  uint32_t Color() const { return color_; }
  uint8_t CrossSize() const { return crossSize_; }
  uint8_t FontSize() const { return fontSize_; }

  // Crosses and numbers over the picture, projected with the list's own
  // view record, or with the given one.
  void Draw(TCanvas2D& form) const;
  void DrawWithView(TCanvas2D& form, TViewRecord view) const;

  // The grid of the single-points window: a heading row, then per point its
  // number and x, y, z (display coordinates) with 4 decimals.
  void FillGrid(TGridText& grid) const;

  // Unique among every list of the run, so a window can tell which list it
  // shows even after that list was freed and another took its address.
  uint64_t Serial() const { return serial_; }

 private:
  static uint64_t NextSerial();
  const uint64_t serial_ = NextSerial();
  APoints points_;
  uint8_t crossSize_ = 2;  // half an arm, in pixels
  uint32_t color_ = 255;   // pure red
  uint8_t fontSize_ = 10;  // points
  const TViewRecord* view_ = nullptr;
};
