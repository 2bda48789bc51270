#include "NumText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

namespace {

// Powers of ten that an 80-bit real holds exactly (5^27 < 2^64): one
// multiplication or division by them rounds only once.
constexpr int MaxExactPow10 = 27;
const long double* Pow10Table() {
  static const auto table = [] {
    static long double t[MaxExactPow10 + 1];
    t[0] = 1.0L;
    for (int i = 1; i <= MaxExactPow10; ++i) t[i] = t[i - 1] * 10.0L;
    return t;
  }();
  return table;
}

// Exact conversion for the rare tokens the fast path cannot do exactly: all
// significant digits as an integer mantissa with a decimal exponent.
bool SlowConvert(const char* digitsBegin, const char* digitsEnd, bool negative, long exp10,
                 long double& value) {
  char buf[2 * MaxTokenLength + 32];
  std::size_t n = 0;
  for (const char* p = digitsBegin; p < digitsEnd; ++p)
    if (*p >= '0' && *p <= '9') buf[n++] = *p;
  int written = std::snprintf(buf + n, sizeof buf - n, "e%ld", exp10);
  long double v = 0;
  auto res = std::from_chars(buf, buf + n + static_cast<std::size_t>(written), v,
                             std::chars_format::scientific);
  if (res.ec == std::errc::result_out_of_range) {
    if (exp10 > 0) return false;  // beyond the largest extended real
    v = 0;                        // below the smallest: reads as zero
  } else if (res.ec != std::errc()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

bool ParseNumberToken(const char* text, std::size_t length, long double& value) {
  const char* p = text;
  const char* end = text + length;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* mantissaBegin = p;
  uint64_t mantissa = 0;
  int significant = 0;  // digits held in mantissa
  long shift = 0;       // decimal exponent of the mantissa's last digit
  bool exact = true;
  bool anyDigit = false;
  for (; p < end && static_cast<unsigned char>(*p - '0') <= 9; ++p) {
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
  if (p < end && *p == '.') {
    point = true;
    for (++p; p < end && static_cast<unsigned char>(*p - '0') <= 9; ++p) {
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
  if (!anyDigit && !point) return false;  // a lone sign or no mantissa at all
  const char* mantissaEnd = p;
  long exponent = 0;
  if (p < end && (*p == 'E' || *p == 'e')) {
    ++p;
    bool expNegative = false;
    if (p < end && (*p == '+' || *p == '-')) {
      expNegative = *p == '-';
      ++p;
    }
    const char* expBegin = p;
    for (; p < end && static_cast<unsigned char>(*p - '0') <= 9; ++p)
      if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
    if (p == expBegin) return false;
    if (expNegative) exponent = -exponent;
  }
  if (p != end) return false;
  if (mantissa == 0 && exact) {
    value = negative ? -0.0L : 0.0L;
    return true;
  }
  long exp10 = exponent + shift;
  if (exact && exp10 >= -MaxExactPow10 && exp10 <= MaxExactPow10) {
    const long double m = static_cast<long double>(mantissa);
    long double v = exp10 >= 0 ? m * Pow10Table()[exp10] : m / Pow10Table()[-exp10];
    value = negative ? -v : v;
    return true;
  }
  // Every digit counts here: the fraction digits shift the exponent.
  long fraction = 0;
  for (const char* q = mantissaBegin; q < mantissaEnd; ++q)
    if (*q == '.') fraction = mantissaEnd - q - 1;
  return SlowConvert(mantissaBegin, mantissaEnd, negative, exponent - fraction, value);
}
