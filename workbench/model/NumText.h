// Numbers as text, independent of the C and Qt locales: the program-wide
// decimal separator, the Fixed and General forms, and the strict number-token
// reader of the point-file loaders.
#pragma once

#include <cstddef>
#include <string>

// Program-wide decimal separator of number texts; ',' unless a writer of
// text files has set '.' for the time it writes.
extern char DecimalSeparator;

// Sets the separator to '.' for its lifetime and back to ',' afterwards, on
// every path out of the scope.
class DotSeparatorScope {
 public:
  DotSeparatorScope();
  ~DotSeparatorScope();
  DotSeparatorScope(const DotSeparatorScope&) = delete;
  DotSeparatorScope& operator=(const DotSeparatorScope&) = delete;
};

// Both forms round the value first to 18 significant decimal digits, then half
// away from zero to the digits they show.
//
// Fixed: at most `precision` significant digits and at most 4 decimals,
// written with exactly 4 decimals; scientific ("d.dddE+dd") when the integer
// part has more than `precision` digits.
std::string FormatFixed(long double value, int precision);
// General: at most 15 significant digits, no trailing zeros; fixed notation
// for 0.0001 <= |value| < 1e15 and for 0, otherwise mantissa "E" exponent.
std::string FormatGeneral(long double value);

// One token of a point file: an optional sign, digits, optionally "." and
// digits (either digit run may be empty, not both together with the point
// missing), optionally "E" or "e", an optional sign and at least one digit.
// Returns false for anything else ("1,5", "inf", "0x1p3", a lone sign).
bool ParseNumberToken(const char* text, std::size_t length, long double& value);

// Longest token the loaders take; a longer run is cut and its rest is read as
// the next token.
constexpr std::size_t MaxTokenLength = 64;
