/*
 * Keeps scanned points in a fixed array whose slots past count stay unused; Add writes through
 * SetItem at index count.
 */
#include "pointstore.h"

pstore::pstore(int32_t cap)
    : points(static_cast<std::size_t>(cap > 0 ? cap : 0)), capacity(cap > 0 ? cap : 0) {}

bool pstore::SetItem(const TScanPoint& p, int32_t i) {
  if (i < 0 || i >= capacity) return false;
  points[static_cast<std::size_t>(i)] = p;
  return true;
}

void pstore::Add(const TScanPoint& p) {
  if (SetItem(p, count)) ++count;
}

void pstore::Trim() {
  points.resize(static_cast<std::size_t>(count));
  points.shrink_to_fit();
  capacity = count;
}
