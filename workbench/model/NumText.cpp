#include "NumText.h"
#include "NumTextToken.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

char DecimalSeparator = ',';

DotSeparatorScope::DotSeparatorScope() { DecimalSeparator = '.'; }
DotSeparatorScope::~DotSeparatorScope() { DecimalSeparator = ','; }

namespace {

// A non-negative decimal value d0.d1d2... x 10^exp held as digit characters.
// An empty digit string is zero.
struct DecimalDigits {
  std::string digits;
  int exp = 0;
};

// |value| to 18 significant digits, correctly rounded from the binary value.
DecimalDigits EighteenDigits(long double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
  DecimalDigits d;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
  d.exp = *p == 'e' ? std::atoi(p + 1) : 0;
  if (d.digits.find_first_not_of('0') == std::string::npos) d.digits.clear();
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the rest.
DecimalDigits RoundToDigits(const DecimalDigits& in, int keep) {
  DecimalDigits out;
  if (in.digits.empty() || keep < 0) return out;
  if (keep >= static_cast<int>(in.digits.size())) return in;
  out.exp = in.exp;
  out.digits = in.digits.substr(0, static_cast<std::size_t>(keep));
  if (in.digits[static_cast<std::size_t>(keep)] >= '5') {
    int k = keep - 1;
    while (k >= 0 && out.digits[static_cast<std::size_t>(k)] == '9') {
      out.digits[static_cast<std::size_t>(k)] = '0';
      --k;
    }
    if (k >= 0) {
      ++out.digits[static_cast<std::size_t>(k)];
    } else {  // 99..9 rounded up to 100..0
      out.digits.assign(static_cast<std::size_t>(keep > 0 ? keep : 1), '0');
      out.digits.front() = '1';
      ++out.exp;
    }
  }
  if (out.digits.find_first_not_of('0') == std::string::npos) out.digits.clear();
  return out;
}

// The digit of weight 10^power, zero outside the held digits.
char DigitOfWeight(const DecimalDigits& d, int power) {
  int k = d.exp - power;
  if (k < 0 || k >= static_cast<int>(d.digits.size())) return '0';
  return d.digits[static_cast<std::size_t>(k)];
}

std::string NonFinite(long double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// Mantissa of `digits` significant digits and "E", exponent sign only when
// asked for always, no leading zeros in the exponent.
std::string Scientific(const DecimalDigits& d, bool negative, int digits, bool trimZeros,
                       bool plusSign) {
  std::string mantissa = d.digits;
  mantissa.resize(static_cast<std::size_t>(digits), '0');
  if (trimZeros)
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  std::string s = negative ? "-" : "";
  s += mantissa[0];
  if (mantissa.size() > 1) {
    s += DecimalSeparator;
    s.append(mantissa, 1, std::string::npos);
  }
  s += 'E';
  if (d.exp < 0)
    s += '-';
  else if (plusSign)
    s += '+';
  s += std::to_string(std::abs(d.exp));
  return s;
}

}  // namespace

std::string FormatFixed(long double value, int precision) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (precision < 1) precision = 1;
  DecimalDigits d = EighteenDigits(value);
  if (d.exp + 1 > precision && !d.digits.empty()) {
    DecimalDigits r = RoundToDigits(d, precision);
    return Scientific(r, value < 0, precision, false, true);
  }
  int decimals = std::min(4, precision - 1 - d.exp);
  DecimalDigits r = RoundToDigits(d, d.exp + 1 + decimals);
  if (!r.digits.empty() && r.exp + 1 > precision)  // rounding carried a digit
    return Scientific(RoundToDigits(d, precision), value < 0, precision, false, true);
  std::string s = (value < 0 && !r.digits.empty()) ? "-" : "";
  if (r.digits.empty() || r.exp < 0) {
    s += '0';
  } else {
    for (int power = r.exp; power >= 0; --power) s += DigitOfWeight(r, power);
  }
  s += DecimalSeparator;
  for (int power = -1; power >= -4; --power) s += DigitOfWeight(r, power);
  return s;
}

std::string FormatGeneral(long double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  DecimalDigits r = RoundToDigits(EighteenDigits(value), 15);
  if (r.digits.empty()) return "0";
  bool negative = value < 0;
  if (r.exp < -4 || r.exp >= 15) return Scientific(r, negative, 15, true, false);
  while (r.digits.size() > 1 && r.digits.back() == '0') r.digits.pop_back();
  std::string s = negative ? "-" : "";
  if (r.exp < 0) {
    s += '0';
  } else {
    for (int power = r.exp; power >= 0; --power) s += DigitOfWeight(r, power);
  }
  int lastPower = r.exp - static_cast<int>(r.digits.size()) + 1;
  if (lastPower < 0) {
    s += DecimalSeparator;
    for (int power = -1; power >= lastPower; --power) s += DigitOfWeight(r, power);
  }
  return s;
}

bool SlowConvertNumber(const char* digitsBegin, const char* digitsEnd, bool negative, long exp10,
                       long double& value) {
  // Sized from the input: a caller may hand over a token of any length.
  std::string buf;
  buf.reserve(static_cast<std::size_t>(digitsEnd - digitsBegin) + 24);
  for (const char* p = digitsBegin; p < digitsEnd; ++p)
    if (*p >= '0' && *p <= '9') buf += *p;
  buf += 'e';
  buf += std::to_string(exp10);
  // The C library's conversion, correctly rounded and, through the "C"
  // locale object, independent of the program's locale; it also keeps the
  // subnormal values that std::from_chars reports as out of range.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const long double v = strtold_l(buf.c_str(), nullptr, cLocale);
  if (std::isinf(v)) return false;  // beyond the largest extended real
  value = negative ? -v : v;
  return true;
}

bool ParseNumberToken(const char* text, std::size_t length, long double& value) {
  bool ok = false;
  long double v = 0;
  const char* stop = ParsePrefix(text, text + length, v, ok);
  if (!ok || stop != text + length) return false;
  value = v;
  return true;
}
