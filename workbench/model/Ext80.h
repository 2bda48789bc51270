// The 10-byte little-endian form of an 80-bit extended real in binary files:
// 64-bit significand with its explicit integer bit, then 16 bits of sign and
// exponent.
#pragma once

#include <cstdint>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "the 10-byte record form needs the x87 extended type");

constexpr int Ext80Size = 10;

void EncodeExt80(long double value, uint8_t* out);
long double DecodeExt80(const uint8_t* in);
