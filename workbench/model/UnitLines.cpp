#include "UnitLines.h"

TOLines::TOLines(TViewRecord* view, long double* pickRadius) : view_(view), pickRadius_(pickRadius) {}

TOLines::~TOLines() = default;

int32_t TOLines::Count() const { return count_; }
void TOLines::Clear() { count_ = 0; }
void TOLines::SelectAll() {}
void TOLines::ClearSelection() {}
void TOLines::InvertSelection() {}
void TOLines::Draw() {}
void TOLines::AddSegments(const ATrigLine& segments, const TVec3&) {
  count_ += static_cast<int32_t>(segments.size());
}
void TOLines::ToggleNearest(int32_t, int32_t) {}
void TOLines::SelectInRect(int32_t, int32_t, int32_t, int32_t, bool, bool) {}
void TOLines::SetColor(int32_t, bool) {}
void TOLines::AddPoint(const TVec3&, bool) {}
