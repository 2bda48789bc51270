/*
 * Tests the number text routines: ParseNumberToken reads a token of a given length into a long
 * double and reports whether the whole token has the accepted form, and FormatFixed and
 * FormatGeneral turn a long double back into text. The formatting cases run inside a
 * DotSeparatorScope so their expected texts use a dot. The separator test checks that the
 * program-wide DecimalSeparator is a comma otherwise and comes back when a scope ends, also by an
 * exception.
 */
#include "NumText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// One token, whether it must be accepted, and the value expected then; the value is not checked
// for a rejected token.
struct TokenCase {
  const char* token;
  bool ok;
  long double value;
};

TEST(NumberToken, ReadsTheLoadersTokenRule) {
  const TokenCase cases[] = {
      {"1", true, 1.0L},
      {"-2.5", true, -2.5L},
      {"+3", true, 3.0L},
      {"1e2", true, 100.0L},
      {"-2.5E-1", true, -0.25L},
      {"1.5e+3", true, 1500.0L},
      {"5.", true, 5.0L},
      {".5", true, 0.5L},
      {".", true, 0.0L},  // both digit runs may be empty
      {"-.", true, 0.0L},
      {"007", true, 7.0L},
      {"0.000", true, 0.0L},
      {"1,5", false, 0},  // decimal comma
      {"abc", false, 0},
      {"+", false, 0},  // a lone sign
      {"-", false, 0},
      {"e5", false, 0},  // no mantissa
      {"1e", false, 0},  // exponent without digits
      {"1e+", false, 0},
      {"1.2.3", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"0x1p3", false, 0},
      {"1x", false, 0},
      {"\xEF\xBB\xBF" "1", false, 0},  // a UTF-8 byte order mark is not blank
      {"1e99999", false, 0},           // beyond every extended real
  };
  for (const TokenCase& c : cases) {
    long double v = -99;
    bool ok = ParseNumberToken(c.token, std::char_traits<char>::length(c.token), v);
    EXPECT_EQ(ok, c.ok) << c.token;
    if (c.ok) {
      // Exact equality: the parse must give the very value of the long double literal.
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
}

// Several tokens lie outside double's range, such as 1e-4940 and 1.18e4932, so a conversion
// through double could not match strtold on them.
TEST(NumberToken, ConvertsToTheNearestExtendedReal) {
  // Compared with the library's correctly rounded conversion.
  const char* tokens[] = {"0.1", "259.03344706", "1234567.123456", "-0.000123456789",
                          "12345678901234567890123", "3.14159265358979323846264338",
                          "1e-30", "4.9406564584124654e-324", "1.7976931348623157e308",
                          "123456789012345678.9e-10", "0.30000000000000000000001",
                          "1e-4940", "-3e-4951", "1.18e4932", "0.00000000000000000000000001"};
  for (const char* t : tokens) {
    long double v = 0;
    ASSERT_TRUE(ParseNumberToken(t, std::char_traits<char>::length(t), v)) << t;
    EXPECT_EQ(v, std::strtold(t, nullptr)) << t;
  }
}

// 300 integer digits and 400 fraction digits check that a long token is still rounded like strtold
// rounds it.
TEST(NumberToken, AnyLengthIsReadWithoutOverrun) {
  // Callers other than the loaders may pass tokens far beyond the loaders' cut.
  const std::string digits(300, '7');
  long double v = 0;
  ASSERT_TRUE(ParseNumberToken(digits.data(), digits.size(), v));
  EXPECT_EQ(v, std::strtold(digits.c_str(), nullptr));
  const std::string fraction = "0." + std::string(400, '1');
  ASSERT_TRUE(ParseNumberToken(fraction.data(), fraction.size(), v));
  EXPECT_EQ(v, std::strtold(fraction.c_str(), nullptr));
}

TEST(NumberToken, UnderflowReadsAsZero) {
  long double v = 1;
  // The length 8 covers exactly the token's characters, so no terminator is counted.
  ASSERT_TRUE(ParseNumberToken("1e-99999", 8, v));
  EXPECT_EQ(v, 0.0L);
}

struct FixedCase {
  long double value;
  int precision;
  const char* text;
};

// Precision counts significant digits and the text keeps four decimals: 1234567.123456 at 8 digits
// is 1234567.1, padded to "1234567.1000". When the integer digits exceed the precision the
// exponent form is used: 123456789 at 8 digits becomes "1.2345679E+8".
TEST(NumberForms, FixedRoundsTo18DigitsThenHalfAwayFromZero) {
  DotSeparatorScope dot;
  const FixedCase cases[] = {
      {2.00015L, 12, "2.0002"},  // 2.00014999.. in binary, 2.00015 at 18 digits
      {-2.00015L, 12, "-2.0002"},
      {259.03344706L, 8, "259.0334"},
      {0.5L, 12, "0.5000"},
      {-2.0L, 12, "-2.0000"},
      {1234567.123456L, 12, "1234567.1235"},
      {1234567.123456L, 8, "1234567.1000"},  // 8 significant digits
      {123456789.123L, 10, "123456789.1000"},
      {0.00005L, 10, "0.0001"},
      {0.00004L, 10, "0.0000"},
      {-0.00004L, 10, "0.0000"},  // no sign on a zero text
      {0.0L, 10, "0.0000"},
      {13.0L, 10, "13.0000"},
      {9999.99995L, 10, "10000.0000"},
      {99999999.99999L, 8, "1.0000000E+8"},  // rounding carries past 8 digits
      {123456789.0L, 8, "1.2345679E+8"},
      {1234567890123.4L, 12, "1.23456789012E+12"},
      {-0.000123L, 12, "-0.0001"},
  };
  for (const FixedCase& c : cases)
    EXPECT_EQ(FormatFixed(c.value, c.precision), c.text) << static_cast<double>(c.value);
}

// The cases set the switch to exponent form: 0.0001 stays plain but 0.00001 is "1E-5", and
// 999999999999999 stays plain but 1e15 is "1E15". The exponent has no plus sign and no leading
// zeros.
TEST(NumberForms, GeneralHas15DigitsAndNoTrailingZeros) {
  DotSeparatorScope dot;
  const struct {
    long double value;
    const char* text;
  } cases[] = {
      {0.0L, "0"},
      {1.0L, "1"},
      {-2.5L, "-2.5"},
      {1234567.123456L, "1234567.123456"},
      {0.1L, "0.1"},
      {1.0L / 3, "0.333333333333333"},
      {2.00015L, "2.00015"},
      {0.0001L, "0.0001"},
      {0.00001L, "1E-5"},
      {-1.5e-7L, "-1.5E-7"},
      {1e15L, "1E15"},
      {999999999999999.0L, "999999999999999"},
      {9999999999999999.0L, "1E16"},
      {1.25e20L, "1.25E20"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value), c.text) << static_cast<double>(c.value);
}

TEST(NumberForms, FollowTheProgramWideSeparator) {
  EXPECT_EQ(DecimalSeparator, ',');
  EXPECT_EQ(FormatFixed(-2.5L, 10), "-2,5000");
  EXPECT_EQ(FormatGeneral(0.25L), "0,25");
  EXPECT_EQ(FormatGeneral(1.5e20L), "1,5E20");
  {
    DotSeparatorScope dot;
    EXPECT_EQ(FormatFixed(-2.5L, 10), "-2.5000");
  }
  EXPECT_EQ(DecimalSeparator, ',');
  // Throwing out of the scope checks that unwinding restores the comma.
  try {
    DotSeparatorScope dot;
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(DecimalSeparator, ',');
}

// No separator appears in these texts, so no DotSeparatorScope is needed.
TEST(NumberForms, NonFiniteValues) {
  EXPECT_EQ(FormatFixed(INFINITY, 10), "INF");
  EXPECT_EQ(FormatFixed(-INFINITY, 10), "-INF");
  EXPECT_EQ(FormatGeneral(NAN), "NAN");
}

}  // namespace
