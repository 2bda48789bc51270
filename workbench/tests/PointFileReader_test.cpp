// The fast paths of the text point reader against the plain ones: the
// loop-free token reader against the general one, the integer conversion
// against the extended-real division, and the block-wise line count of the
// loaders against a byte-by-byte count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "LangPack.h"
#include "LanguageGuard.h"
#include "NumTextToken.h"
#include "PointHolder.h"

namespace fs = std::filesystem;

namespace {

bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// Both readers on `token` followed by `after`, in a buffer padded the way
// the loaders pad theirs.
void ExpectSameAsGeneral(const std::string& token, const std::string& after = "") {
  std::string text = token + after;
  const std::size_t length = text.size();
  text.append(NumberTokenPadding, '\0');
  const char* begin = text.data();
  const char* end = begin + length;
  long double general = 0, fast = 0;
  bool generalOk = false, fastOk = false;
  const char* generalStop = ReadNumberToken(begin, end, general, generalOk);
  const char* fastStop = ReadNumberTokenPadded(begin, end, fast, fastOk);
  ASSERT_EQ(fastOk, generalOk) << '"' << token << '"';
  if (!generalOk) return;
  EXPECT_EQ(fastStop, generalStop) << '"' << token << '"';
  EXPECT_TRUE(SameBits(fast, general)) << '"' << token << '"';
}

TEST(PointFileReader, TokensReadAsTheGeneralReaderReadsThem) {
  const char* const tokens[] = {
      // the common forms, with and without sign and digits on either side
      "0", "-0", "+0", "7", "-7", "123.456", "-123.456", "+0.5", ".5", "-.5", "5.", "-5.", ".",
      "-.", "+.", "0.000", "-0.000", "0.1", "0.3", "9999999.9999999", "-1234567.7654321",
      // digit runs of 7, 8 and more on either side of the point
      "1234567", "12345678", "123456789", "0.1234567", "0.12345678", "12345678.12345678",
      "1234567890123456789", "12345678901234567890", "0.00000000000000000001",
      "00000000000000000000000000001.5",
      // exponents and what is not a number
      "1e5", "1E-5", "-2.5e+3", "1e", "1e+", "e5", "+", "-", "--1", "1-", "1,5", "1.2.3", "abc",
      "inf", "nan", "0x1p3", "\xef\xbb\xbf" "1", "1\x7f", "1\xff",
      // beyond the extended range
      "1e5000", "1e-5000"};
  for (const char* token : tokens) {
    ExpectSameAsGeneral(token);
    ExpectSameAsGeneral(token, " 1");
    ExpectSameAsGeneral(token, "\r\n");
  }
  // A token of more than 64 characters is cut the same way.
  ExpectSameAsGeneral(std::string(70, '1'));
  ExpectSameAsGeneral("0." + std::string(70, '5'));
}

TEST(PointFileReader, RandomTokensReadAsTheGeneralReaderReadsThem) {
  std::mt19937_64 random(5);
  const std::string alphabet = "0123456789012345678901234567890123456789.-+eE,x \t";
  for (int i = 0; i < 200000; ++i) {
    std::string token;
    const std::size_t length = 1 + random() % 20;
    for (std::size_t k = 0; k < length; ++k) token += alphabet[random() % alphabet.size()];
    token = token.substr(0, token.find_first_of(" \t"));
    if (token.empty()) continue;
    ExpectSameAsGeneral(token, " ");
    if (HasFatalFailure()) return;
  }
}

// The integer conversion gives the bits of the extended-real quotient, which
// is correctly rounded, for every mantissa size and number of decimals.
TEST(PointFileReader, DecimalConversionMatchesTheDivision) {
  std::mt19937_64 random(9);
  for (int i = 0; i < 300000; ++i) {
    const int decimals = static_cast<int>(random() % 9);
    const uint64_t mantissa = random() >> (random() % 64);
    const bool negative = (random() & 1) != 0;
    const long double m = static_cast<long double>(mantissa);
    long double expected = decimals == 0 ? m : m / Pow10[decimals];
    if (negative) expected = -expected;
    ASSERT_TRUE(SameBits(DecimalToExtended(mantissa, decimals, negative), expected))
        << mantissa << " / 10^" << decimals;
  }
  // Quotients that round up to the next power of two, and exact ones.
  for (int decimals = 1; decimals <= 8; ++decimals)
    for (uint64_t mantissa :
         {uint64_t{1}, uint64_t{5}, ~uint64_t{0}, ~uint64_t{0} - 1, uint64_t{1} << 63,
          static_cast<uint64_t>(Pow10Int[decimals]), 3 * static_cast<uint64_t>(Pow10Int[decimals])}) {
      const long double expected = static_cast<long double>(mantissa) / Pow10[decimals];
      EXPECT_TRUE(SameBits(DecimalToExtended(mantissa, decimals, false), expected))
          << mantissa << " / 10^" << decimals;
    }
}

class PointLineCount : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (fs::temp_directory_path() / ("orvana_linecount_" + std::to_string(::getpid()) + ".txt"))
                .string();
  }
  void TearDown() override { fs::remove(path_); }

  std::size_t LoadedPoints(const std::string& text) {
    std::ofstream(path_, std::ios::binary) << text;
    TPHolder cloud("count");
    EXPECT_TRUE(cloud.LoadTxt(path_));
    return cloud.Points.size();
  }

  std::string path_;
  TLangPack pack_;  // the English texts
  const TLanguageGuard language_{pack_};
};

// Points the loader must make of a text of valid tokens: one per line that
// holds a character above a blank, up to the first Ctrl+Z.
std::size_t ExpectedPoints(const std::string& text) {
  std::size_t count = 0;
  bool content = false;
  for (char c : text) {
    if (c == 26) break;
    if (c == '\n') {
      count += content ? 1 : 0;
      content = false;
    } else if (static_cast<unsigned char>(c) > 32) {
      content = true;
    }
  }
  return count + (content ? 1 : 0);
}

// Line ends, blanks, tokens and Ctrl+Z at every position within and across the
// 16-byte blocks the counter works in.
TEST_F(PointLineCount, MatchesTheByteByByteCount) {
  std::mt19937 random(3);
  const char alphabet[] = {'1', '1', '2', ' ', ' ', '\t', '\r', '\n', '\n', '\0', '\x1f'};
  for (int i = 0; i < 400; ++i) {
    std::string text;
    const std::size_t length = random() % 90;
    for (std::size_t k = 0; k < length; ++k) text += alphabet[random() % sizeof alphabet];
    if (i % 3 == 0 && !text.empty()) text[random() % text.size()] = '\x1a';
    ASSERT_EQ(LoadedPoints(text), ExpectedPoints(text)) << testing::PrintToString(text);
  }
}

TEST_F(PointLineCount, LongTextsAndLongLines) {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text += std::to_string(i) + ' ' + std::string(static_cast<std::size_t>(i % 37), ' ') + "2 3";
    text += i % 5 == 0 ? "\r\n" : "\n";
    if (i % 7 == 0) text += "   \t\n";
  }
  EXPECT_EQ(LoadedPoints(text), 3000u);
  // Everything after a Ctrl+Z far into the text is ignored.
  std::string cut = text;
  cut.insert(cut.size() / 2, "\x1a");
  EXPECT_EQ(LoadedPoints(cut), ExpectedPoints(cut));
  EXPECT_EQ(LoadedPoints(std::string(100000, ' ') + "1 2 3"), 1u);
}

}  // namespace
