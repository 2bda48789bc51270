// The commands of the view window and its panels, apart from the windows:
// what a click, a middle-button pick, a dragged rectangle (in the selection
// panel's rectangle mode) or a colour button does to the active cloud in each
// work mode. Positions are window pixels, x from the left, y from the bottom.
#pragma once

#include <cstdint>
#include <string>

class TRepository;
class TWorkMode;

// A work-mode button: entering either line-entry mode starts a fresh line;
// the other modes leave a half-entered one waiting.
void EnterWorkMode(TWorkMode& workMode, TRepository& repo, uint8_t mode);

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

// What a click changed, for the window to show.
struct TClickResult {
  bool Repaint = false;       // the view shows something else now
  bool SinglePoints = false;  // a point was added to the active single points
  bool operator==(const TClickResult&) const = default;
};

// A left click: in the point mode the nearest point's selection toggles; in
// the single-point mode the nearest point is added to the single points; in
// the line mode the nearest line's selection toggles; in the two line-entry
// modes the nearest point goes to the line being entered (the polyline mode
// starting each line where the last one ended).
TClickResult ClickInView(TRepository& repo, uint8_t workMode, int32_t x, int32_t y);

// The middle button: the nearest point becomes the camera's target. True when
// one did; message is the log line either way.
bool TargetInView(TRepository& repo, int32_t x, int32_t y, std::string& message);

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
