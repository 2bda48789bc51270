#include "Ext80.h"

#include <cstring>

// On x86-64 a long double occupies 16 bytes of which the first 10 are the x87
// register image in exactly the file's order; the rest is padding.
static_assert(sizeof(long double) >= Ext80Size);

void EncodeExt80(long double value, uint8_t* out) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof bytes);
  std::memcpy(out, bytes, Ext80Size);
}

long double DecodeExt80(const uint8_t* in) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, in, Ext80Size);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
