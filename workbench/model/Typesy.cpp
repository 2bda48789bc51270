/*
 * Turns colour components or a colour index into a TVec3; ColorOfIndex takes one of seven triples
 * of 0 and 1, and white for any index past 6.
 */
#include "Typesy.h"

void MakeColorTriple(uint8_t r, uint8_t g, uint8_t b, TVec3& colour) {
  colour = {static_cast<long double>(r), static_cast<long double>(g), static_cast<long double>(b)};
}

void ColorOfIndex(uint8_t index, TVec3& colour) {
  static constexpr uint8_t table[7][3] = {
      {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
  const uint8_t* c = index < 7 ? table[index] : table[0];
  MakeColorTriple(c[0], c[1], c[2], colour);
}
