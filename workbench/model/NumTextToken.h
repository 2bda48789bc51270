// The number-token reader inline, for the loaders' inner loop. Internal to
// the model: other code calls ParseNumberToken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NumText.h"

// Powers of ten that an 80-bit real holds exactly (5^27 < 2^64): one
// multiplication or division by them rounds only once.
constexpr int MaxExactPow10 = 27;
inline constexpr long double Pow10[MaxExactPow10 + 1] = {
    1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L,
    1e7L, 1e8L, 1e9L, 1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
    1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L,
};

// Exact conversion for the rare tokens the fast path cannot do exactly: all
// significant digits as an integer mantissa with a decimal exponent.
bool SlowConvertNumber(const char* digitsBegin, const char* digitsEnd, bool negative, long exp10,
                       long double& value);

// Reads the longest prefix of [p, limit) that the number grammar can take and
// returns where it stopped; ok tells whether that prefix is a whole number.
inline const char* ParsePrefix(const char* p, const char* limit, long double& value, bool& ok) {
  ok = false;
  bool negative = false;
  if (p < limit && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // Up to 19 digits fit a 64-bit integer exactly; longer mantissas wrap here
  // and take the slow path below.
  const char* mantissaBegin = p;
  uint64_t mantissa = 0;
  for (; p < limit && static_cast<unsigned char>(*p - '0') <= 9; ++p)
    mantissa = mantissa * 10 + static_cast<unsigned char>(*p - '0');
  const long intDigits = p - mantissaBegin;
  long fracDigits = 0;
  bool point = false;
  if (p < limit && *p == '.') {
    point = true;
    const char* fracBegin = ++p;
    for (; p < limit && static_cast<unsigned char>(*p - '0') <= 9; ++p)
      mantissa = mantissa * 10 + static_cast<unsigned char>(*p - '0');
    fracDigits = p - fracBegin;
  }
  if (intDigits == 0 && !point) return p;  // a lone sign or no mantissa at all
  const char* mantissaEnd = p;
  long exponent = 0;
  if (p < limit && (*p == 'E' || *p == 'e')) {
    ++p;
    bool expNegative = false;
    if (p < limit && (*p == '+' || *p == '-')) {
      expNegative = *p == '-';
      ++p;
    }
    const char* expBegin = p;
    for (; p < limit && static_cast<unsigned char>(*p - '0') <= 9; ++p)
      if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
    if (p == expBegin) return p;
    if (expNegative) exponent = -exponent;
  }
  const long exp10 = exponent - fracDigits;
  if (intDigits + fracDigits <= 19) {
    if (mantissa == 0) {
      value = negative ? -0.0L : 0.0L;
      ok = true;
      return p;
    }
    if (exp10 >= -MaxExactPow10 && exp10 <= MaxExactPow10) {
      const long double m = static_cast<long double>(mantissa);
      const long double v = exp10 >= 0 ? m * Pow10[exp10] : m / Pow10[-exp10];
      value = negative ? -v : v;
      ok = true;
      return p;
    }
  }
  ok = SlowConvertNumber(mantissaBegin, mantissaEnd, negative, exp10, value);
  return p;
}


// Reads the token that starts at text (a character above blank) and ends at
// the next character of code 32 or less, at `end`, or after MaxTokenLength
// characters. Returns where the token ended; ok is false for a bad token, and
// then the returned position means nothing.
inline const char* ReadNumberToken(const char* text, const char* end, long double& value,
                                   bool& ok) {
  const char* limit =
      static_cast<std::size_t>(end - text) > MaxTokenLength ? text + MaxTokenLength : end;
  const char* stop = ParsePrefix(text, limit, value, ok);
  if (stop < limit && static_cast<unsigned char>(*stop) > 32) ok = false;  // more of the token
  return stop;
}
