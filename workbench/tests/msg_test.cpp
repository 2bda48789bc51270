/*
 * Checks TMsg, a log of rows. Add puts the newest message in row 0 and drops the oldest past
 * capacity, and AddBlock writes a titled block. StatusText, passed to OnStatusChanged, carries a
 * shortened last message. OnGridChanged fires on every add unless a TMsgRefreshHold is alive; in
 * that case Refresh, or the end of the outermost hold, reports once.
 */
#include "msg.h"

#include <gtest/gtest.h>

#include <string>

#include "LangPack.h"
#include "LanguageGuard.h"

namespace {

TEST(Msg, NewestFirstAndTheOldestFallsOff) {
  // With capacity 100 and 101 adds, row 0 holds "101", row 99 holds "2", and "1" is in no row.
  TMsg log(100);
  for (int i = 1; i <= 101; ++i) log.Add(std::to_string(i));
  ASSERT_EQ(log.Rows(), 100);
  EXPECT_EQ(log.Cell(0), "101");
  EXPECT_EQ(log.Cell(1), "100");
  EXPECT_EQ(log.Cell(99), "2");
  for (int r = 0; r < 100; ++r) EXPECT_NE(log.Cell(r), "1");
}

TEST(Msg, UnwrittenAndOutsideRowsAreEmpty) {
  // A row never written and indices outside [0, capacity) both read as "".
  TMsg log(3);
  log.Add("a");
  EXPECT_EQ(log.Cell(0), "a");
  EXPECT_EQ(log.Cell(1), "");
  EXPECT_EQ(log.Cell(-1), "");
  EXPECT_EQ(log.Cell(3), "");
}

TEST(Msg, AtLeastOneRowIsKept) {
  // A capacity of 0 is raised to one row, which then keeps only the newest message.
  TMsg log(0);
  ASSERT_EQ(log.Rows(), 1);
  log.Add("a");
  log.Add("b");
  EXPECT_EQ(log.Cell(0), "b");
}

// Up to 55 characters the status shows the whole message. Longer messages are cut to 51 characters
// plus " ...", 55 characters in all, while the grid row keeps them whole.
TEST(Msg, StatusLineShowsUpTo55CharactersWhole) {
  const struct {
    std::size_t length;
    std::string expected;
  } cases[] = {
      {0, ""},
      {1, "x"},
      {55, std::string(55, 'x')},
      {56, std::string(51, 'x') + " ..."},
      {200, std::string(51, 'x') + " ..."},
  };
  for (const auto& c : cases) {
    TMsg log;
    std::string seen = "untouched";
    log.OnStatusChanged = [&](const std::string& s) { seen = s; };
    log.Add(std::string(c.length, 'x'));
    EXPECT_EQ(log.StatusText(), c.expected) << c.length;
    EXPECT_EQ(seen, c.expected) << c.length;
    EXPECT_EQ(log.Cell(0), std::string(c.length, 'x')) << "the grid keeps the whole message";
  }
}

TEST(Msg, BlockReadsTopDownAboveTheSemicolon) {
  TLangPack pack;
  const TLanguageGuard language(pack);
  TMsg log(10);
  log.Add("older");
  // The block reads top-down: the title framed by "---", its lines, then ";", all above the older
  // rows. The status shows a fixed text from the language table instead of the block.
  log.AddBlock({"T", "A", "B"});
  EXPECT_EQ(log.Cell(0), "--- T ---");
  EXPECT_EQ(log.Cell(1), "A");
  EXPECT_EQ(log.Cell(2), "B");
  EXPECT_EQ(log.Cell(3), ";");
  EXPECT_EQ(log.Cell(4), "older");
  EXPECT_EQ(log.StatusText(), "Information is in Messages window.");

  log.AddBlock({"only title"});
  EXPECT_EQ(log.Cell(0), "--- only title ---");
  EXPECT_EQ(log.Cell(1), ";");
  EXPECT_EQ(log.Cell(2), "--- T ---");

  pack.lang[40] = "Viz okno zprav.";  // follows the table at once
  // The changed table entry shows on the next block, so the status text is looked up at each
  // AddBlock.
  log.AddBlock({"x"});
  EXPECT_EQ(log.StatusText(), "Viz okno zprav.");
}

TEST(Msg, EveryAddTellsTheGrid) {
  TMsg log(5);
  int changes = 0;
  log.OnGridChanged = [&] { ++changes; };
  log.Add("a");
  log.AddBlock({"t", "1", "2"});
  // One change for the plain Add and four for the block: title, two lines and the ";" row.
  EXPECT_EQ(changes, 1 + 4);
}

// Holds nest. Only Refresh or the end of the outermost hold reports, once per change, and every
// added row is kept even though the grid was not told of each one.
TEST(Msg, HeldRefreshKeepsEveryLineAndTellsTheWindowsOnce) {
  TMsg log(1000);
  int grid = 0, status = 0;
  std::string shown;
  log.OnGridChanged = [&] { ++grid; };
  log.OnStatusChanged = [&](const std::string& s) {
    ++status;
    shown = s;
  };
  log.Refresh();  // nothing changed: nothing to tell
  EXPECT_EQ(grid + status, 0);
  {
    TMsgRefreshHold outer(log);
    {
      TMsgRefreshHold inner(log);
      for (int i = 0; i < 500; ++i) log.Add(std::to_string(i));
    }
    EXPECT_EQ(grid + status, 0) << "the outer hold still holds";
    EXPECT_EQ(log.StatusText(), "499");
    log.Refresh();  // a pass of the message pump
    EXPECT_EQ(grid, 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(shown, "499");
    log.Refresh();
    EXPECT_EQ(grid, 1) << "told once per change";
    for (int i = 500; i < 800; ++i) log.Add(std::to_string(i));
  }
  EXPECT_EQ(grid, 2) << "the last hold's end tells what is left";
  EXPECT_EQ(shown, "799");
  // Rows run newest first, so row 799 - i must hold message i.
  for (int i = 0; i < 800; ++i) EXPECT_EQ(log.Cell(799 - i), std::to_string(i)) << i;
  log.Add("after");
  EXPECT_EQ(grid, 3) << "unheld, every line tells the grid at once";
  EXPECT_EQ(shown, "after");
}

}  // namespace
