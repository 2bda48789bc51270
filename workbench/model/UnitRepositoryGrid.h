// The text and layout of a string grid as the model fills it; the desktop
// program copies it into a window's grid. Rows and columns count from 0 as
// in the window's grid; row 0 is the heading when FixedRows is 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TGridText {
  int32_t ColCount = 0;
  int32_t FixedRows = 0;
  int32_t FixedCols = 0;
  int32_t DefaultRowHeight = 0;
  std::vector<int32_t> ColWidths;              // pixels, one per column
  std::vector<std::vector<std::string>> Cells;  // Cells[row][col]

  int32_t RowCount() const { return static_cast<int32_t>(Cells.size()); }
  // Empty outside the grid.
  const std::string& Cell(int32_t col, int32_t row) const;
};
