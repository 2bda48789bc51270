/*
 * Turns a selection-panel mode into rectangle flags, then sends a dragged rectangle or a colour
 * button either to the points or to the lines of the active cloud, depending on the work mode.
 */
#include "SelectionCommands.h"

#include "UnitLines.h"
#include "UnitRepository.h"
#include "UnitWorkMode.h"

// For example, smAdd gives Select and Value, smDelete gives Select alone, smInvert gives Select
// and Invert, and -1 or 7 gives all false.
TRectFlags RectFlagsOfMode(int mode) {
  TRectFlags flags;
  flags.Clear = mode == smNew;
  flags.Select = mode >= smNew && mode <= smInvert;
  flags.Value = flags.Select && mode <= smAdd;
  flags.Invert = mode == smInvert;
  return flags;
}

void SelectRectangle(TRepository& repo, uint8_t workMode, int selectionMode, int32_t top,
                     int32_t left, int32_t bottom, int32_t right) {
  const TRectFlags flags = RectFlagsOfMode(selectionMode);
  // Clearing comes before the work-mode test, so "new" empties the selection in every work mode.
  if (flags.Clear) repo.ClearSelection();
  if (!flags.Select) return;
  if (workMode == wmPoints)
    repo.SelectInRect(top, left, bottom, right, flags.Value, flags.Invert);
  else if (workMode == wmLines)
    repo.ActiveSlot->Lines->SelectInRect(top, left, bottom, right, flags.Value, flags.Invert);
}

void ColorBySelection(TRepository& repo, uint8_t workMode, bool selected, uint8_t colorIndex) {
  if (workMode == wmPoints)
    repo.SetColor(selected, true, colorIndex);
  else if (workMode == wmLines)
    repo.ActiveSlot->Lines->SetColor(colorIndex, selected);
}
