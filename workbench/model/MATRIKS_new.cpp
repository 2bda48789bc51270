/*
 * Gives the 1-based matrix its storage and checked access: SetSize sizes every row vector, and
 * GetValue and SetValue refuse indices outside Inside before mapping (i, j) to [i-1][j-1].
 */
#include "MATRIKS_new.h"

Matice::Matice(uint16_t newRows, uint16_t newCols) { SetSize(newRows, newCols); }

Matice::~Matice() { SetSize(0, 0); }

void Matice::SetSize(uint16_t newRows, uint16_t newCols) {
  elements.resize(newRows);
  // Every row, old or new, is resized, so added rows also get newCols zeros.
  for (std::vector<long double>& row : elements) row.resize(newCols, 0.0L);
  rows = newRows;
  cols = newCols;
}

bool Matice::GetValue(int32_t i, int32_t j, long double& v) const {
  if (!Inside(i, j)) return false;
  v = elements[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
  return true;
}

bool Matice::SetValue(int32_t i, int32_t j, long double v) {
  if (!Inside(i, j)) return false;
  elements[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = v;
  return true;
}
