// A small dense matrix of extended reals with 1-based indices, for the few
// tiny systems of the triangulation's circle construction. It is unrelated to
// the fitting program's matrix library.
#pragma once

#include <cstdint>
#include <vector>

class Matice {
 public:
  Matice(uint16_t newRows, uint16_t newCols);  // newRows x newCols zeros
  ~Matice();

  // Re-dimensions the elements: those inside both sizes keep their values,
  // new ones are 0.
  void SetSize(uint16_t newRows, uint16_t newCols);
  // False when (i, j) lies outside 1..rows x 1..cols; v is then untouched.
  bool GetValue(int32_t i, int32_t j, long double& v) const;
  // False outside the bounds, and nothing changes.
  bool SetValue(int32_t i, int32_t j, long double v);

  uint16_t rows = 0;
  uint16_t cols = 0;
  // Element (i, j) is stored at [i-1][j-1].
  std::vector<std::vector<long double>> elements;

 private:
  bool Inside(int32_t i, int32_t j) const { return i >= 1 && i <= rows && j >= 1 && j <= cols; }
};
