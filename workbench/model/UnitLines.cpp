#include "UnitLines.h"

TOLines::TOLines(TViewRecord* view, long double* pickRadius) : view_(view), pickRadius_(pickRadius) {}

TOLines::~TOLines() = default;

int32_t TOLines::Count() const { return count_; }
void TOLines::Clear() { count_ = 0; }
void TOLines::SelectAll() {}
void TOLines::ClearSelection() {}
void TOLines::InvertSelection() {}
void TOLines::Draw() {}
