// Approximately standard normal numbers for the scanner's noise, drawn from the
// program's one uniform generator (Platform.h).
#pragma once

class NormGenObj {
 public:
  // Reseeds the shared uniform generator from the clock, so every scanner
  // engine gets a fresh noise sequence.
  NormGenObj();
  // The sum of 12 uniform values from [0, 1), drawn one after the other,
  // minus 6: mean 0, variance 1, values in [-6, 6).
  double Next();
};
