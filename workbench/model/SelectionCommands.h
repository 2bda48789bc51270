// The selection and colour commands of the view and colours windows, apart
// from the windows: what the selection panel's rectangle mode and the work
// mode make a dragged rectangle or a colour button do to the active cloud.
#pragma once

#include <cstdint>

class TRepository;

// The rectangle modes, in the order of the selection panel's items.
enum TSelectionMode : int { smNew = 0, smAdd = 1, smDelete = 2, smInvert = 3 };

// What a dragged rectangle does in one rectangle mode.
struct TRectFlags {
  bool Clear = false;   // the whole selection is cleared first
  bool Select = false;  // the rectangle changes what lies in it
  bool Value = false;   // what it lies in becomes selected (true) or not
  bool Invert = false;  // what lies in it is inverted instead
  bool operator==(const TRectFlags&) const = default;
};

// Flags of mode; no mode (-1) or an unknown one selects nothing.
TRectFlags RectFlagsOfMode(int mode);

// A rectangle dragged in the view (window pixels, y from the bottom): the
// points of the active cloud in the point work mode, its lines in the line
// mode, nothing in the other modes; the mode "new" clears the selection in
// every work mode.
void SelectRectangle(TRepository& repo, uint8_t workMode, int selectionMode, int32_t top,
                     int32_t left, int32_t bottom, int32_t right);

// A colour button: the selected (or unselected) visible points in the point
// work mode, the selected (or unselected) lines in the line mode, nothing in
// the other modes.
void ColorBySelection(TRepository& repo, uint8_t workMode, bool selected, uint8_t colorIndex);
