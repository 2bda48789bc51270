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
  const char* mantissaBegin = p;
  uint64_t mantissa = 0;
  int significant = 0;  // digits held in mantissa
  long shift = 0;       // decimal exponent of the mantissa's last digit
  bool exact = true;
  bool anyDigit = false;
  for (; p < limit && static_cast<unsigned char>(*p - '0') <= 9; ++p) {
    anyDigit = true;
    unsigned d = static_cast<unsigned char>(*p - '0');
    if (significant < 19) {
      mantissa = mantissa * 10 + d;
      if (mantissa != 0) ++significant;
    } else {
      ++shift;
      if (d != 0) exact = false;
    }
  }
  bool point = false;
  if (p < limit && *p == '.') {
    point = true;
    for (++p; p < limit && static_cast<unsigned char>(*p - '0') <= 9; ++p) {
      unsigned d = static_cast<unsigned char>(*p - '0');
      if (significant < 19) {
        mantissa = mantissa * 10 + d;
        if (mantissa != 0) ++significant;
        --shift;
      } else if (d != 0) {
        exact = false;
      }
    }
  }
  if (!anyDigit && !point) return p;  // a lone sign or no mantissa at all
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
  if (mantissa == 0 && exact) {
    value = negative ? -0.0L : 0.0L;
    ok = true;
    return p;
  }
  long exp10 = exponent + shift;
  if (exact && exp10 >= -MaxExactPow10 && exp10 <= MaxExactPow10) {
    const long double m = static_cast<long double>(mantissa);
    long double v = exp10 >= 0 ? m * Pow10[exp10] : m / Pow10[-exp10];
    value = negative ? -v : v;
    ok = true;
    return p;
  }
  // Every digit counts here: the fraction digits shift the exponent.
  long fraction = 0;
  for (const char* q = mantissaBegin; q < mantissaEnd; ++q)
    if (*q == '.') fraction = mantissaEnd - q - 1;
  ok = SlowConvertNumber(mantissaBegin, mantissaEnd, negative, exponent - fraction, value);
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
