// What a click in the view window does, and what the colour buttons colour.
#pragma once

#include <cstdint>

enum : uint8_t {
  wmPoints = 0,         // a click toggles the nearest point's selection
  wmSinglePoint = 1,    // a click appends the nearest point to the single points
  wmLines = 2,          // a click toggles the nearest line's selection
  wmLineTwoClicks = 3,  // every second clicked point makes a line
  wmPolyline = 4,       // as 3, each line starting where the last one ended
};

class TWorkMode {
 public:
  TWorkMode() { SetMode(wmPoints); }
  void SetMode(uint8_t mode) { Mode = mode; }

  uint8_t Mode = wmPoints;
};

extern TWorkMode* workmode;
