/*
 * Tests of the message log as the windows show it. The Messages grid keeps the newest hundred
 * entries, newest first, in one column. The status line shows each new message, shortened when
 * long, and status-bar hints leave it alone. Blocks go in framed by a title and a closing
 * semicolon.
 */
#include <QHeaderView>
#include <QStatusBar>

#include "OrvanaGuiFixture.h"
#include "msg.h"

namespace {

using Messages = OrvanaGui;

TEST_F(Messages, GridShowsTheNewestHundredNewestFirst) {
  // 101 messages is one over the limit, so "message 1" drops out: row 0 is the last one added and
  // row 99 the second.
  for (int i = 1; i <= 101; ++i) msglog->Add("message " + std::to_string(i));
  EXPECT_EQ(fMsg->StringGrid1->model()->rowCount(), 100);
  EXPECT_EQ(fMsg->StringGrid1->model()->columnCount(), 1);
  EXPECT_EQ(Row(0), "message 101");
  EXPECT_EQ(Row(99), "message 2");
}

TEST_F(Messages, StatusLineShowsShortMessagesWholeAndCutsLongOnes) {
  // From 56 characters on, 51 are kept plus " ...", 55 in all, the longest shown whole; the grid
  // row keeps the full length.
  const struct {
    int length;
    QString shown;
  } cases[] = {{0, QString()},
               {55, QString(55, QLatin1Char('m'))},
               {56, QString(51, QLatin1Char('m')) + QStringLiteral(" ...")},
               {200, QString(51, QLatin1Char('m')) + QStringLiteral(" ...")}};
  const QSize mainSize = Orvana_main->size();
  for (const auto& c : cases) {
    msglog->Add(std::string(static_cast<std::size_t>(c.length), 'm'));
    EXPECT_EQ(Orvana_main->StatusText(), c.shown) << c.length;
    EXPECT_EQ(Row(0).size(), static_cast<std::size_t>(c.length));
    // Lets layout run, so a long label that widened the main window would show as a changed size.
    QCoreApplication::processEvents();
    EXPECT_EQ(Orvana_main->size(), mainSize) << c.length;
  }
}

TEST_F(Messages, MenuHintsDoNotOverwriteTheStatusLine) {
  msglog->Add("kept");
  Orvana_main->statusBar()->showMessage(QStringLiteral("a hint"));
  EXPECT_EQ(Orvana_main->StatusText(), QStringLiteral("kept"));
  EXPECT_TRUE(Orvana_main->StatusLabel->isVisible());
}

TEST_F(Messages, BlockShowsTitleLinesAndSemicolon) {
  msglog->Add("older");
  msglog->AddBlock({"T", "A", "B"});
  EXPECT_EQ(Row(0), "--- T ---");
  EXPECT_EQ(Row(1), "A");
  EXPECT_EQ(Row(2), "B");
  EXPECT_EQ(Row(3), ";");
  EXPECT_EQ(Row(4), "older");
  EXPECT_EQ(Orvana_main->StatusText(), QStringLiteral("Information is in Messages window."));
}

TEST_F(Messages, ColumnFollowsTheWindowWidth) {
  fMsg->show();
  fMsg->resize(300, 186);
  QCoreApplication::processEvents();
  EXPECT_EQ(fMsg->width(), 300);
  EXPECT_EQ(fMsg->StringGrid1->columnWidth(0), 280);
  EXPECT_EQ(fMsg->StringGrid1->verticalHeader()->defaultSectionSize(), 16);
  EXPECT_FALSE(fMsg->StringGrid1->showGrid());
}

}  // namespace
