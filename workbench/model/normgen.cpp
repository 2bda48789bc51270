/*
 * Produces approximately normal noise by summing twelve shared uniform draws.
 */
#include "normgen.h"

#include "Platform.h"

NormGenObj::NormGenObj() { RandomSeedFromClock(); }

double NormGenObj::Next() {
  double sum = 0;
  for (int i = 0; i < 12; ++i) sum += RandomUniform();
  return sum - 6;
}
