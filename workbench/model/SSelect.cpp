#include "SSelect.h"

TSingleSelect::TSingleSelect(TViewRecord* view) : view_(view) {}

TSingleSelect::~TSingleSelect() = default;

int32_t TSingleSelect::Count() const { return count_; }

void TSingleSelect::Add(const TVec3&) {}
