// The repository panel's grid: one row per cloud under a heading.
#include "UnitRepositoryGrid.h"

#include "LangPack.h"
#include "LangTexts.h"
#include "UnitRepository.h"

const std::string& TGridText::Cell(int32_t col, int32_t row) const {
  static const std::string empty;
  if (row < 0 || row >= RowCount()) return empty;
  const std::vector<std::string>& cells = Cells[static_cast<std::size_t>(row)];
  if (col < 0 || static_cast<std::size_t>(col) >= cells.size()) return empty;
  return cells[static_cast<std::size_t>(col)];
}

void TRepository::FillGrid(TGridText& grid) const {
  grid.ColCount = 5;
  grid.FixedRows = 1;
  grid.FixedCols = 0;
  grid.ColWidths = {50, 250, 100, 100, 100};
  grid.DefaultRowHeight = 18;
  grid.Cells.assign(static_cast<std::size_t>(Count()) + 1, {});
  // Read at the time of filling, so a language switch shows at the next fill.
  for (std::size_t c = 0; c < 5; ++c) grid.Cells[0].push_back(LangText(TextGridActive + c));
  for (int32_t i = 0; i < Count(); ++i) {
    const TPHolder* cloud = clouds_[static_cast<std::size_t>(i)].get();
    int32_t total = 0, visible = 0, selected = 0;
    TVec3 max{}, min{};
    cloud->Statistics(total, visible, selected, max, min);
    grid.Cells[static_cast<std::size_t>(i) + 1] = {
        LangText(i == activeIndex_ ? TextYes : TextNo), cloud->GetName(), std::to_string(total),
        std::to_string(selected), std::to_string(total - visible)};
  }
}
