// EXPECT_NEAR for long double. GoogleTest's EXPECT_NEAR takes double: a long
// double result is rounded before it is compared, so a tolerance below the
// double's spacing (1e-18 on an angle near 1) tests nothing. This compares
// in long double and prints the values with all their digits.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

inline testing::AssertionResult LongDoubleNear(const char* gotText, const char* wantText,
                                               const char* tolText, long double got,
                                               long double want, long double tol) {
  const long double diff = std::fabs(got - want);
  if (diff <= tol) return testing::AssertionSuccess();
  std::ostringstream out;
  out.precision(std::numeric_limits<long double>::max_digits10);
  out << "The difference between " << gotText << " and " << wantText << " is " << diff
      << ", which exceeds " << tolText << ", where\n"
      << gotText << " evaluates to " << got << ",\n"
      << wantText << " evaluates to " << want << ", and\n"
      << tolText << " evaluates to " << tol << ".";
  return testing::AssertionFailure() << out.str();
}

#define EXPECT_NEAR_L(got, want, tol) EXPECT_PRED_FORMAT3(LongDoubleNear, got, want, tol)
