#include "UnitLines.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "Ext80.h"
#include "Platform.h"
#include "PointHolder.h"

std::function<int32_t()> LineColorIndexHook;

namespace {

// Byte offsets of the fields in a line-file record.
enum : std::size_t {
  OffDisplayA = 0,
  OffInputA = 32,
  OffDisplayB = 64,
  OffInputB = 96,
  OffMiddle = 128,
  OffSelected = 158,
  OffVisible = 159,
  OffColor = 160,
  OffWinA = 192,
  OffWinMiddle = 216,
  OffWinB = 240,
};

void PutVec(const TVec3& v, uint8_t* out) {
  for (std::size_t k = 0; k < 3; ++k) EncodeExt80(v[k], out + k * Ext80Size);
}

void GetVec(const uint8_t* in, TVec3& v) {
  for (std::size_t k = 0; k < 3; ++k) v[k] = DecodeExt80(in + k * Ext80Size);
}

void PutWin(const TWinPos& w, uint8_t* out) {
  EncodeExt80(w.x, out);
  EncodeExt80(w.y, out + Ext80Size);
}

void GetWin(const uint8_t* in, TWinPos& w) {
  w.x = DecodeExt80(in);
  w.y = DecodeExt80(in + Ext80Size);
}

// Display coordinates mirror y, as for points.
TVec3 DisplayOf(const TVec3& p) { return {p[0], -p[1], p[2]}; }

// Window position of display coordinates through the cloud's view record.
// A point that has no position on the screen (in the eye's plane or behind
// it) gets the points' far-away position, so it is never picked, as a point
// there would not be.
TWinPos WinOf(const TViewRecord& view, const TVec3& p) {
  TWinPos w;
  long double z = 0;
  TPHolder::ProjectPoint(view, p, w.x, w.y, z);
  return w;
}

// Records read from or written to a file at a time, so a large file needs
// no second copy of itself in memory.
constexpr std::size_t RecordsPerBlock = 4096;

}  // namespace

void EncodeLineRec(const TLineRec& line, uint8_t* out) {
  std::memset(out, 0, LineRecSize);
  PutVec(line.DisplayA, out + OffDisplayA);
  PutVec(line.InputA, out + OffInputA);
  PutVec(line.DisplayB, out + OffDisplayB);
  PutVec(line.InputB, out + OffInputB);
  PutVec(line.Middle, out + OffMiddle);
  out[OffSelected] = line.Selected ? 1 : 0;
  out[OffVisible] = line.Visible ? 1 : 0;
  PutVec(line.Color, out + OffColor);
  PutWin(line.WinA, out + OffWinA);
  PutWin(line.WinMiddle, out + OffWinMiddle);
  PutWin(line.WinB, out + OffWinB);
}

void DecodeLineRec(const uint8_t* in, TLineRec& line) {
  GetVec(in + OffDisplayA, line.DisplayA);
  GetVec(in + OffInputA, line.InputA);
  GetVec(in + OffDisplayB, line.DisplayB);
  GetVec(in + OffInputB, line.InputB);
  GetVec(in + OffMiddle, line.Middle);
  line.Selected = in[OffSelected] != 0;
  line.Visible = in[OffVisible] != 0;
  GetVec(in + OffColor, line.Color);
  GetWin(in + OffWinA, line.WinA);
  GetWin(in + OffWinMiddle, line.WinMiddle);
  GetWin(in + OffWinB, line.WinB);
}

// ---------------------------------------------------------------- TPLineBuff

void TPLineBuff::Add(const TVec3& p) {
  switch (State) {
    case Empty:
      First = p;
      State = FirstHeld;
      break;
    case FirstHeld:
      Second = p;
      State = Complete;
      break;
    default:
      Reset();
      break;
  }
}

// ---------------------------------------------------------------- TOLines

TOLines::TOLines(const TViewRecord* view, const long double* pickRadius)
    : view_(view), pickRadius_(pickRadius) {
  Buffer.Reset();
}

TOLines::~TOLines() = default;

int32_t TOLines::Count() const { return static_cast<int32_t>(Lines.size()); }

void TOLines::Clear() { Lines.clear(); }

void TOLines::SetLine(const TVec3& a, const TVec3& b, const TVec3& colour, int32_t i) {
  if (i < 0 || i >= Count()) return;
  TLineRec& line = Lines[static_cast<std::size_t>(i)];
  line.InputA = a;
  line.InputB = b;
  line.Color = colour;
  line.Selected = false;
  line.Visible = true;
  line.DisplayA = DisplayOf(a);
  line.DisplayB = DisplayOf(b);
  for (std::size_t k = 0; k < 3; ++k) line.Middle[k] = (line.DisplayA[k] + line.DisplayB[k]) / 2;
}

void TOLines::AddLine(const TVec3& a, const TVec3& b, const TVec3& colour) {
  Lines.emplace_back();
  SetLine(a, b, colour, Count() - 1);
}

void TOLines::AddSegments(const ATrigLine& segments, const TVec3& colour) {
  if (segments.empty()) return;
  const int32_t m = Count();
  Lines.resize(Lines.size() + segments.size());
  for (std::size_t k = 0; k < segments.size(); ++k)
    SetLine(segments[k].A, segments[k].B, colour, m + static_cast<int32_t>(k));
}

// Two passes so that the wide selected lines lie under the thin ones; a
// selected line differs only by its width.
void TOLines::Draw() const {
  if (Lines.empty()) return;
  const auto pass = [this](bool selected, double width) {
    glLineWidth(static_cast<GLfloat>(width));
    glBegin(GL_LINES);
    for (const TLineRec& line : Lines) {
      if (!line.Visible || line.Selected != selected) continue;
      glColor3f(static_cast<GLfloat>(line.Color[0]), static_cast<GLfloat>(line.Color[1]),
                static_cast<GLfloat>(line.Color[2]));
      glVertex3f(static_cast<GLfloat>(line.DisplayA[0]), static_cast<GLfloat>(line.DisplayA[1]),
                 static_cast<GLfloat>(line.DisplayA[2]));
      glVertex3f(static_cast<GLfloat>(line.DisplayB[0]), static_cast<GLfloat>(line.DisplayB[1]),
                 static_cast<GLfloat>(line.DisplayB[2]));
    }
    glEnd();
  };
  pass(true, SelLineWidth);
  pass(false, LineWidth);
}

void TOLines::ProjectAll() {
  // A copy: the record must not change under the pass.
  const TViewRecord view = *view_;
  for (TLineRec& line : Lines) {
    if (line.Visible) {
      line.WinA = WinOf(view, line.DisplayA);
      line.WinMiddle = WinOf(view, line.Middle);
      line.WinB = WinOf(view, line.DisplayB);
    } else {
      line.WinA = line.WinMiddle = line.WinB = TWinPos{-1, -1};
    }
  }
}

bool TOLines::NearestLine(int32_t x, int32_t y, int32_t& i) {
  if (Lines.empty()) return false;
  ProjectAll();
  const TWinPos click{static_cast<long double>(x), static_cast<long double>(y)};
  long double best = PickRadius();
  bool found = false;
  for (std::size_t k = 0; k < Lines.size(); ++k) {
    const TLineRec& line = Lines[k];
    if (!line.Visible) continue;
    const long double d = std::min({WindowDistance(line.WinA, click),
                                    WindowDistance(line.WinMiddle, click),
                                    WindowDistance(line.WinB, click)});
    if (d < best) {
      i = static_cast<int32_t>(k);
      best = d;
      found = true;
    }
  }
  return found;
}

void TOLines::ToggleNearest(int32_t x, int32_t y) {
  int32_t i = 0;
  if (NearestLine(x, y, i)) {
    TLineRec& line = Lines[static_cast<std::size_t>(i)];
    line.Selected = !line.Selected;
  }
}

void TOLines::SelectInRect(int32_t top, int32_t left, int32_t bottom, int32_t right, bool value,
                           bool invert) {
  if (Lines.empty()) return;
  ProjectAll();
  const auto inside = [&](const TWinPos& w) {
    return left <= w.x && w.x <= right && bottom <= w.y && w.y <= top;
  };
  for (TLineRec& line : Lines) {
    if (!line.Visible || !inside(line.WinA) || !inside(line.WinB)) continue;
    line.Selected = invert ? !line.Selected : value;
  }
}

void TOLines::SelectAll() {
  for (TLineRec& line : Lines) line.Selected = true;
}

void TOLines::ClearSelection() {
  for (TLineRec& line : Lines) line.Selected = false;
}

void TOLines::InvertSelection() {
  for (TLineRec& line : Lines) line.Selected = !line.Selected;
}

void TOLines::DeleteSelected() {
  std::erase_if(Lines, [](const TLineRec& line) { return line.Selected; });
}

void TOLines::SetColor(int32_t index, bool flag) {
  TVec3 colour{};
  ColorOfIndex(static_cast<uint8_t>(index & 0xFF), colour);
  for (TLineRec& line : Lines)
    if (line.Selected == flag) line.Color = colour;
}

void TOLines::AddPoint(const TVec3& p, bool polyline) {
  Buffer.Add(p);
  if (Buffer.State != TPLineBuff::Complete) return;
  // The colour is the one chosen when the line is completed.
  const int32_t index = LineColorIndexHook ? LineColorIndexHook() : -1;
  TVec3 colour{};
  ColorOfIndex(static_cast<uint8_t>(index & 0xFF), colour);
  if (Buffer.First == Buffer.Second) {
    // A second click on the same point makes no line of length zero; the
    // first point stays held, so the next click goes on from it.
    Buffer.State = TPLineBuff::FirstHeld;
    return;
  }
  AddLine(Buffer.First, Buffer.Second, colour);
  if (polyline) {
    Buffer.First = Buffer.Second;
    Buffer.State = TPLineBuff::FirstHeld;
  } else {
    Buffer.Reset();
  }
}

bool TOLines::LoadFromFile(const std::string& path) {
  if (!FileIsRegular(path)) return false;
  TFileReader file(path);
  // A path that stopped being a regular file in between counts as missing.
  if (!file.IsRegular()) return false;
  // Read into new storage and swap only when the whole file is in: a failed
  // load leaves the user's lines as they were. The file is read to its end in
  // blocks rather than sized from the reported length (a sparse or special
  // file may report anything); bytes after the last whole record are ignored.
  TLines loaded;
  try {
    std::vector<uint8_t> block(RecordsPerBlock * LineRecSize);
    for (;;) {
      const long long got = file.ReadFull(block.data(), block.size());
      if (got < 0) return false;
      const std::size_t records = static_cast<std::size_t>(got) / LineRecSize;
      for (std::size_t k = 0; k < records; ++k) {
        TLineRec line;
        DecodeLineRec(block.data() + k * LineRecSize, line);
        loaded.push_back(line);
      }
      if (static_cast<std::size_t>(got) < block.size()) break;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  Lines.swap(loaded);
  return true;
}

bool TOLines::SaveToFile(const std::string& path) const {
  if (Lines.empty()) return false;
  std::string data(Lines.size() * LineRecSize, '\0');
  auto* out = reinterpret_cast<uint8_t*>(data.data());
  for (std::size_t k = 0; k < Lines.size(); ++k) EncodeLineRec(Lines[k], out + k * LineRecSize);
  WriteFileReplacing(path, data);
  return true;
}
