// The buffer of scanned points that a scan fills and a cloud appends.
#pragma once

#include <cstdint>
#include <vector>

// One measured point in world coordinates (the input coordinates of the cloud
// that receives it), metres.
struct TScanPoint {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

class pstore {
 public:
  // capacity zeroed slots; a capacity below 0 counts as 0.
  explicit pstore(int32_t capacity);
  pstore(const pstore&) = delete;
  pstore& operator=(const pstore&) = delete;

  // Stores p at slot i; false (and nothing stored) when i is outside the
  // capacity.
  bool SetItem(const TScanPoint& p, int32_t i);
  // Appends p; a full store drops it.
  void Add(const TScanPoint& p);
  int32_t Count() const { return count; }
  // Shortens the array to the stored points; the capacity shrinks with it, so
  // a later Add finds the store full instead of writing past the array.
  void Trim();

  std::vector<TScanPoint> points;  // slots 0 .. count - 1 hold the points
  int32_t capacity = 0;
  int32_t count = 0;
};
