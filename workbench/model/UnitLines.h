// The line store of a cloud: straight segments drawn over the points, each
// with its colour and selection flag. Lines come from clicks in the view
// window (single lines and polylines), from the triangulation's edges and
// from line files (*.lin). Every line keeps its ends twice, as read (input
// coordinates) and mirrored in y for the view (display coordinates); drawing
// and picking use the display ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Typesy.h"

// One line. Window positions are in pixels from the lower left of the view
// as the last projection left them; a hidden line gets (-1, -1) for all three.
struct TLineRec {
  TVec3 DisplayA{};  // (x, -y, z) of end A
  TVec3 InputA{};    // (x, y, z) of end A
  TVec3 DisplayB{};
  TVec3 InputB{};
  TVec3 Middle{};  // mean of the two display ends
  bool Selected = false;
  bool Visible = false;
  TVec3 Color{};  // r, g, b from 0 to 1
  TWinPos WinA{};
  TWinPos WinMiddle{};
  TWinPos WinB{};
};

using TLines = std::vector<TLineRec>;

// One edge of the triangulation as the store receives it: both ends in input
// coordinates.
struct TSegment {
  TVec3 A{};
  TVec3 B{};
};
using ATrigLine = std::vector<TSegment>;

// The record of a line file: 264 bytes, little-endian, 80-bit reals in the
// x87 layout, zero padding. Decoding ignores the padding and reads a flag
// byte other than 0 as true.
constexpr std::size_t LineRecSize = 264;
void EncodeLineRec(const TLineRec& line, uint8_t* out);
void DecodeLineRec(const uint8_t* in, TLineRec& line);

// The clicked points of a line being entered, in input coordinates.
class TPLineBuff {
 public:
  enum : int16_t { Complete = 0, Empty = 1, FirstHeld = 2 };

  // Empty: the first point next; first held: the second point next;
  // complete: the buffer starts afresh and the point is dropped.
  void Add(const TVec3& p);
  void Reset() { State = Empty; }

  TVec3 First{};
  TVec3 Second{};
  int16_t State = Empty;
};

// The colours window's current item, read when a clicked line is completed.
// The desktop program installs the reader; without one new lines are white,
// as with a colour list that has no chosen item.
extern std::function<int32_t()> LineColorIndexHook;

class TOLines {
 public:
  // Both stay the cloud's, which outlives the store; the store reads their
  // current values at every use and never writes them.
  TOLines(const TViewRecord* view, const long double* pickRadius);
  ~TOLines();
  TOLines(const TOLines&) = delete;
  TOLines& operator=(const TOLines&) = delete;

  int32_t Count() const;
  void Clear();

  // Line i from its ends in input coordinates: unselected, visible, display
  // ends and middle computed, window positions kept. Nothing for an i
  // outside the store.
  void SetLine(const TVec3& a, const TVec3& b, const TVec3& colour, int32_t i);
  void AddLine(const TVec3& a, const TVec3& b, const TVec3& colour);
  // Appends one line per segment, in order, all in the given colour (the
  // triangulation's edges).
  void AddSegments(const ATrigLine& segments, const TVec3& colour);

  // The visible lines into the current OpenGL context: the selected ones
  // wide first, then the others thin over them.
  void Draw() const;
  // Window positions of every line through the cloud's view record.
  void ProjectAll();

  // Picking (x, y window positions in pixels from the lower left): the
  // visible line with an end or its middle strictly nearer than the pick
  // radius; of equally near lines the lower-numbered one.
  bool NearestLine(int32_t x, int32_t y, int32_t& i);
  void ToggleNearest(int32_t x, int32_t y);
  // Visible lines with both ends inside the rectangle (edges included).
  void SelectInRect(int32_t top, int32_t left, int32_t bottom, int32_t right, bool value,
                    bool invert);

  // These act on every line, hidden ones too.
  void SelectAll();
  void ClearSelection();
  void InvertSelection();
  void DeleteSelected();  // the rest keep their order
  // Colour of the colour index (low 8 bits) for every line whose selected
  // flag equals flag.
  void SetColor(int32_t index, bool flag);

  // One clicked point (input coordinates) for the line being entered; every
  // second point makes a line, in a polyline every further one.
  void AddPoint(const TVec3& p, bool polyline);

  // Line files. Load: false with the lines untouched when there is no such
  // file or its records cannot be read (also when memory runs out); a file
  // that cannot be opened throws EInOutError (Platform.h) before anything
  // changes. Save: false without touching any file when there are no lines;
  // a file that cannot be written throws EInOutError and the old file stays.
  bool LoadFromFile(const std::string& path);
  bool SaveToFile(const std::string& path) const;

  TLines Lines;
  TPLineBuff Buffer;
  const double LineWidth = 1.0;     // pixels
  const double SelLineWidth = 3.0;  // pixels

 private:
  long double PickRadius() const { return *pickRadius_; }

  const TViewRecord* view_;
  const long double* pickRadius_;
};
