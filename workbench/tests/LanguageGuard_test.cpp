/*
 * Two checks of the guard. The first is a test that stops at a fatal assertion inside a nested
 * guard, after which the outer guard's table and separator are back. The second is a guard that
 * puts back changed texts and calls Apply only when they differ, with the calls counted through
 * TLangPack::ApplyHook.
 */
#include "LanguageGuard.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// What the guard exists for: a test that stops half-way through.
TEST(LanguageGuard, AStoppedTestLeavesNeitherItsTableNorItsSeparator) {
  TLangPack programs;
  const TLanguageGuard outer(programs, ',');
  EXPECT_FATAL_FAILURE(
      {
        TLangPack own;
        const TLanguageGuard guard(own, '.');
        ASSERT_TRUE(false) << "stopped";
      },
      "stopped");
  EXPECT_EQ(lpack, &programs);
  EXPECT_EQ(DecimalSeparator, ',');
}

TEST(LanguageGuard, PutsBackTheTextsOfTheTableAndRewritesTheWindowsOnlyWhenTheyChanged) {
  TLangPack programs;
  const TLanguageGuard outer(programs);
  int applied = 0;
  TLangPack::ApplyHook = [&](const TLangPack& p) {
    EXPECT_EQ(&p, &programs);
    ++applied;
  };
  {
    const TLanguageGuard guard;
    lpack->lang[3] = "Soubor";
    lpack->PackActive = true;
  }
  EXPECT_EQ(programs.lang, TLangPack().lang);
  EXPECT_FALSE(programs.PackActive);
  EXPECT_EQ(applied, 1);
  {
    const TLanguageGuard guard;  // the table left as it was
  }
  EXPECT_EQ(applied, 1);
  // The hook captures the local counter by reference, so it must not stay set once this test
  // returns.
  TLangPack::ApplyHook = nullptr;
}

}  // namespace
