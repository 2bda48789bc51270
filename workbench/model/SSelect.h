// The single-point list of a cloud. Only its life cycle with the cloud is
// here yet.
#pragma once

#include <cstdint>

#include "Typesy.h"

class TSingleSelect {
 public:
  explicit TSingleSelect(TViewRecord* view);
  ~TSingleSelect();
  TSingleSelect(const TSingleSelect&) = delete;
  TSingleSelect& operator=(const TSingleSelect&) = delete;

  int32_t Count() const;
  // Appends a clicked point (display coordinates); the list comes later, so
  // this does nothing yet.
  void Add(const TVec3& p);

 private:
  [[maybe_unused]] TViewRecord* view_;
  int32_t count_ = 0;
};
