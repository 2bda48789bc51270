// The buffer of scanned points that a scan fills and a cloud appends.
#pragma once

#include <cstdint>
#include <vector>

struct TScanPoint {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

class pstore {
 public:
  explicit pstore(int32_t capacity);
  pstore(const pstore&) = delete;
  pstore& operator=(const pstore&) = delete;

  // Stores p at slot i; false (and nothing stored) when i is beyond capacity.
  bool SetItem(const TScanPoint& p, int32_t i);
  // Appends p; a full store drops it.
  void Add(const TScanPoint& p);
  int32_t Count() const { return count; }
  // Shortens the array to the stored points.
  void Trim();

  std::vector<TScanPoint> points;  // slots 0 .. count - 1 hold the points
  int32_t capacity = 0;
  int32_t count = 0;
};
