/*
 * Checks LongDoubleNear directly against a table of passing and failing cases, then through
 * EXPECT_NEAR_L. The difference used, 1e-17 on 0.375, is one that EXPECT_NEAR on doubles lets
 * through and that the macro reports. The test is skipped where long double has no more mantissa
 * bits than double, as the small differences would then be rounded away.
 */
#include "LongDoubleNear.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr bool WiderThanDouble =
    std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits;

TEST(LongDoubleNear, ComparesInLongDouble) {
  if (!WiderThanDouble) GTEST_SKIP() << "long double is double here";
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double inf = std::numeric_limits<long double>::infinity();
  // 0.375 is exact in double; 1e-17 is below half its double spacing.
  const struct {
    const char* what;
    long double got, want, tol;
    bool near;
  } cases[] = {
      {"a difference that double rounds away fails", 0.375L + 1e-17L, 0.375L, 1e-18L, false},
      {"a difference below the tolerance passes", 0.375L + 1e-19L, 0.375L, 1e-18L, true},
      {"a difference equal to the tolerance passes", 1.5L, 1.0L, 0.5L, true},
      {"the sign of the difference does not matter", 1.0L, 1.5L, 0.5L, true},
      {"NaN is never near, not even itself", nan, nan, inf, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    EXPECT_EQ(static_cast<bool>(LongDoubleNear("got", "want", "tol", tc.got, tc.want, tc.tol)),
              tc.near);
  }
  // What the plain double comparison lets through: the rounding hides it.
  EXPECT_NEAR(static_cast<double>(0.375L + 1e-17L), 0.375, 1e-18);
  // The message gives the tolerance by its source text, so matching "exceeds 1e-18L" proves both
  // that the check failed and that the text names the argument.
  EXPECT_NONFATAL_FAILURE(EXPECT_NEAR_L(0.375L + 1e-17L, 0.375L, 1e-18L), "exceeds 1e-18L");
}

}  // namespace
