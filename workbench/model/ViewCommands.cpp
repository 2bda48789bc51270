/*
 * Turns view-window input into changes of the repository's active cloud, reached through its
 * forwarders or through ActiveSlot and its Lines. The work-mode byte decides whether a click, a
 * rectangle or a colour button acts on points, single points or lines. RectFlagsOfMode turns a
 * selection-panel index into flags, and SelectRectangle applies them in order: the clear first,
 * then the change inside the rectangle.
 */
#include "ViewCommands.h"

#include "LangPack.h"
#include "LangTexts.h"
#include "SSelect.h"
#include "UnitLines.h"
#include "UnitRepository.h"
#include "UnitWorkMode.h"

void EnterWorkMode(TWorkMode& workMode, TRepository& repo, uint8_t mode) {
  workMode.SetMode(mode);
  // Reset drops any half-entered line, so the first click in either line-entry mode starts a fresh
  // line; the other modes leave the buffer as it is.
  if (mode == wmLineTwoClicks || mode == wmPolyline) repo.ActiveSlot->Lines->Buffer.Reset();
}

TClickResult ClickInView(TRepository& repo, uint8_t workMode, int32_t x, int32_t y) {
  TPHolder* cloud = repo.ActiveSlot;
  TClickResult result;
  int32_t i = 0;
  switch (workMode) {
    case wmPoints:
      repo.ToggleNearest(x, y);
      result.Repaint = true;
      break;
    case wmSinglePoint:
      if (repo.NearestPoint(x, y, i)) {
        TVec3 p{};
        repo.GetDisplayCoords(i, p);
        repo.ActiveSingles->Add(p);
        // Sets both Repaint and SinglePoints, in the order the struct declares them.
        result = {true, true};
      }
      break;
    case wmLines:
      cloud->Lines->ToggleNearest(x, y);
      result.Repaint = true;
      break;
    case wmLineTwoClicks:
    case wmPolyline:
      // The line shows at the repaint that follows every click.
      if (repo.NearestPoint(x, y, i))
        cloud->Lines->AddPoint(cloud->GetPointRec(i).Input, workMode == wmPolyline);
      break;
    default:
      break;
  }
  return result;
}

bool TargetInView(TRepository& repo, int32_t x, int32_t y, std::string& message) {
  int32_t i = 0;
  if (!repo.TargetNearest(x, y, i)) {
    message = LangText(TextNoTarget);
    return false;
  }
  // The message joins three language texts around the point's index; they are read at call time,
  // so it follows the current language.
  message = LangText(TextPoint) + " " + std::to_string(i) + " " + LangText(TextSelectedAsTarget);
  return true;
}

TRectFlags RectFlagsOfMode(int mode) {
  TRectFlags flags;
  flags.Clear = mode == smNew;
  // Example: smDelete (2) gives Select true but Value false, since 2 > smAdd; -1 or 4 give every
  // flag false.
  flags.Select = mode >= smNew && mode <= smInvert;
  flags.Value = flags.Select && mode <= smAdd;
  flags.Invert = mode == smInvert;
  return flags;
}

void SelectRectangle(TRepository& repo, uint8_t workMode, int selectionMode, int32_t top,
                     int32_t left, int32_t bottom, int32_t right) {
  const TRectFlags flags = RectFlagsOfMode(selectionMode);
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
