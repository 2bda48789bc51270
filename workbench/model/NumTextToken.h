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

// The general reader out of line, so the fast path below stays small enough to
// inline into the loaders' loop.
[[gnu::noinline, gnu::cold]] inline const char* ReadNumberTokenOutOfLine(const char* text,
                                                                        const char* end,
                                                                        long double& value,
                                                                        bool& ok) {
  return ReadNumberToken(text, end, value, ok);
}

// Number of leading decimal digits in the 8 bytes of x (the first byte the
// lowest, as x86 loads them).
inline int LeadingDigits(uint64_t x) {
  constexpr uint64_t High = 0xF0F0F0F0F0F0F0F0u, Zeros = 0x3030303030303030u;
  // A byte is a digit when its high nibble is 3 both before and after adding
  // 6; a carry out of a non-digit byte only spoils the bytes behind it.
  const uint64_t nonDigit = ((x & High) ^ Zeros) | (((x + 0x0606060606060606u) & High) ^ Zeros);
  return nonDigit == 0 ? 8 : __builtin_ctzll(nonDigit) / 8;
}

// The value of the first k (1..8) bytes of x, all digits, as one integer.
inline uint64_t DigitsValue(uint64_t x, int k) {
  uint64_t v = (x - 0x3030303030303030u) << (8 * (8 - k));  // leading zero digits
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
  return (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;
}

inline constexpr uint64_t Pow10Int[9] = {1,      10,      100,      1000,     10000,
                                         100000, 1000000, 10000000, 100000000};

inline uint64_t Load8(const char* p) {
  uint64_t x;
  __builtin_memcpy(&x, p, sizeof x);
  return x;
}

// Reciprocals of 5^k, k = 1 .. 8: ceil(2^(127 + b) / 5^k) with b the bit
// length of 5^k, so each lies in [2^127, 2^128).
struct TFivePowerInverse {
  unsigned __int128 inverse;
  int bits;  // b
};
constexpr TFivePowerInverse MakeFivePowerInverse(int k) {
  uint64_t d = 1;
  for (int i = 0; i < k; ++i) d *= 5;
  int b = 0;
  while ((d >> b) != 0) ++b;
  // Long division of 2^(127 + b) by d, one bit at a time.
  unsigned __int128 q = 0;
  uint64_t r = 0;
  for (int bit = 127 + b; bit >= 0; --bit) {
    r = r * 2 + (bit == 127 + b ? 1 : 0);
    q = q * 2;
    if (r >= d) {
      r -= d;
      q += 1;
    }
  }
  return {r != 0 ? q + 1 : q, b};
}
inline constexpr TFivePowerInverse FivePowerInverse[9] = {
    {0, 0},
    MakeFivePowerInverse(1), MakeFivePowerInverse(2), MakeFivePowerInverse(3),
    MakeFivePowerInverse(4), MakeFivePowerInverse(5), MakeFivePowerInverse(6),
    MakeFivePowerInverse(7), MakeFivePowerInverse(8)};

// The extended real with this sign, 64-bit significand (integer bit set) and
// unbiased exponent.
inline long double MakeExtended(bool negative, uint64_t significand, int exponent) {
  long double v = 0;
  const auto signExponent = static_cast<uint16_t>((negative ? 0x8000 : 0) | (exponent + 16383));
  __builtin_memcpy(&v, &significand, sizeof significand);
  __builtin_memcpy(reinterpret_cast<char*>(&v) + sizeof significand, &signExponent,
                   sizeof signExponent);
  return v;
}

// m / 10^k for k = 0 .. 8, correctly rounded to the extended format (the
// value m / Pow10[k] gives), in integer arithmetic. m / 5^k is formed with
// a 128-bit reciprocal whose error stays far below 2^-60 of a unit in the
// last place, while an inexact quotient of a divisor of at most 17 bits lies
// at least 2^-18 of a unit away from every rounding boundary: the rounded
// result is exact, ties cannot occur.
inline long double DecimalToExtended(uint64_t m, int k, bool negative) {
  if (m == 0) return negative ? -0.0L : 0.0L;
  if (k == 0) {
    const int z = __builtin_clzll(m);
    return MakeExtended(negative, m << z, 63 - z);
  }
  using u128 = unsigned __int128;
  const TFivePowerInverse& inv = FivePowerInverse[k];
  const u128 lo = static_cast<u128>(m) * static_cast<uint64_t>(inv.inverse);
  const u128 hi = static_cast<u128>(m) * static_cast<uint64_t>(inv.inverse >> 64);
  const u128 mid = (lo >> 64) + static_cast<uint64_t>(hi);
  const uint64_t p0 = static_cast<uint64_t>(lo);
  const uint64_t p1 = static_cast<uint64_t>(mid);
  const uint64_t p2 = static_cast<uint64_t>(hi >> 64) + static_cast<uint64_t>(mid >> 64);
  // The product is at least 2^127: its top 64 bits and the next one.
  uint64_t significand, round;
  int length;
  if (p2 == 0) {
    significand = p1;
    round = p0 >> 63;
    length = 128;
  } else {
    const int z = __builtin_clzll(p2);
    const u128 top = ((static_cast<u128>(p2) << 64 | p1) << z) | (z != 0 ? p0 >> (64 - z) : 0);
    significand = static_cast<uint64_t>(top >> 64);
    round = (static_cast<uint64_t>(top) >> 63) & 1;
    length = 192 - z;
  }
  significand += round;
  if (significand == 0) {  // rounded up to the next power of two
    significand = uint64_t{1} << 63;
    ++length;
  }
  return MakeExtended(negative, significand, length - 1 - 127 - inv.bits - k);
}

// ReadNumberToken for the loaders, over a buffer that holds at least
// NumberTokenPadding readable bytes from `end` on, the first of them of code
// 32 or less. The common token (sign, at most 7 + 7 digits around the point,
// no exponent) is read without a loop; any other token takes ReadNumberToken.
constexpr std::size_t NumberTokenPadding = 64;
[[gnu::always_inline]] inline const char* ReadNumberTokenPadded(const char* text,
                                                                const char* end,
                                                                long double& value, bool& ok) {
  const char* p = text;
  const bool negative = *p == '-';
  p += (*p == '-' || *p == '+');
  // Any 8 bytes from here are readable: a token ends at `end` at the latest.
  uint64_t x = Load8(p);
  const int intDigits = LeadingDigits(x);
  uint64_t mantissa = intDigits > 0 ? DigitsValue(x, intDigits) : 0;
  p += intDigits;
  int fracDigits = 0;
  if (*p == '.') {
    x = Load8(++p);
    fracDigits = LeadingDigits(x);
    if (fracDigits > 0) mantissa = mantissa * Pow10Int[fracDigits] + DigitsValue(x, fracDigits);
    p += fracDigits;
  } else if (intDigits == 0) {
    return ReadNumberTokenOutOfLine(text, end, value, ok);
  }
  // Longer digit runs, an exponent or a bad character: the general reader.
  if (intDigits == 8 || fracDigits == 8 || static_cast<unsigned char>(*p) > 32)
    return ReadNumberTokenOutOfLine(text, end, value, ok);
  value = DecimalToExtended(mantissa, fracDigits, negative);
  ok = true;
  return p;
}

