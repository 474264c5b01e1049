/*
 * Tests deepExtract, which copies the result tables of a run into the source group so that a
 * further run can search them. The cases check four things: the copy renumbers column 0 and keeps
 * tabs, line breaks and lone spaces inside their cells; tab names and check boxes follow the
 * copied tables; tables without data give a single notice; and a later compareExtractClicked
 * searches the copied rows.
 */
#include <gtest/gtest.h>

#include "commands/deepextract.h"
#include "commands/run.h"
#include "fakeui.h"
#include "tables.h"

using namespace tabrimo;
using namespace tabrimo::testing;

TEST(DeepExtract, ResultBecomesSourceWithFreshSequenceColumn)
{
    Workspace ws;
    FakeUi ui;
    Table &r = ws.result().table(1);
    // Column 0 holds labels from the earlier run, such as "A7", and blanks. The fourth row is
    // empty except for its numbering column, yet it is still copied.
    fill(r,
        {{"临时序号", "姓名", "备注", "备注序号"}, {"A7", "a", "x,y\tz", "1"}, {"A9", "b", "line\nbreak", "2"},
            {"", "", "", "3"}, {"", "c", "", "4"}, {"B2", "d", " ", "5"}});
    r.setHeaderRowCount(1);
    ws.result().tabNames[0] = "名单";
    ws.queryTablesInUse = 1;
    deepExtract(ws, ui);

    const Table &s = ws.source().table(1);
    EXPECT_TRUE(ui.messages.empty());
    // Column 0 is renumbered from 1 down the rows whatever it held before, so "A9" becomes "2" and
    // the blank becomes "3". Every other cell is copied unchanged.
    EXPECT_EQ(contents(s),
        (Rows{{"临时序号", "姓名", "备注", "备注序号"}, {"1", "a", "x,y\tz", "1"}, {"2", "b", "line\nbreak", "2"},
            {"3", "", "", "3"}, {"4", "c", "", "4"}, {"5", "d", " ", "5"}}));
    // The new sequence column is styled like an imported one: a magenta header, and centred,
    // read-only cells.
    EXPECT_EQ(s.shownTextColour(0, 0), colours::magenta);
    EXPECT_EQ(s.cellAlign(5, 0), Align::Centre);
    EXPECT_TRUE(s.cellReadOnly(5, 0));
    EXPECT_TRUE(ws.source().box(1).checked);
    EXPECT_TRUE(ws.source().box(1).enabled);
    EXPECT_EQ(ws.source().tabNames[0], "名单");
    // The result table keeps its header row count, so the copy does not consume the results.
    EXPECT_EQ(r.headerRowCount(), 1);
    EXPECT_EQ(ws.statusLine.text, "复制文件过程完成，你可进行再次提取了！");
    EXPECT_EQ(ws.sourceFileLabel.text, "");

    // Twice in a row gives the same source tables.
    const Rows first = contents(s);
    deepExtract(ws, ui);
    EXPECT_EQ(contents(ws.source().table(1)), first);
}

TEST(DeepExtract, TablesWithoutDataGiveOneNotice)
{
    Workspace ws;
    FakeUi ui;
    fill(ws.result().table(1), {{"序", "姓名"}, {"A1", "a"}});
    fill(ws.result().table(2), {{"序", "姓名"}});
    fill(ws.result().table(3), {{"序", "姓名"}, {"C1", "c"}});
    fill(ws.result().table(4), {{"x"}});
    for (int n = 1; n <= 4; ++n)
        ws.result().tabNames[n - 1] = "R" + std::to_string(n);
    // Only the first three result tables count, so table 4 is never copied and its box stays
    // unchecked.
    ws.queryTablesInUse = 3;
    ws.sourceTablesInUse = 2;
    deepExtract(ws, ui);
    // Table 2 has only a header row and gives the one notice; tables 1 and 3 are still copied and
    // checked.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "温馨提示！");
    EXPECT_EQ(ui.messages[0].text, "没有可进一步提取的数据，程序已返回！");
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(ws.source().box(n).checked) << n;
        EXPECT_EQ(ws.source().tabNames[n - 1], "R" + std::to_string(n));
    }
    EXPECT_FALSE(ws.source().box(4).checked);
    EXPECT_EQ(ws.source().table(1).text(1, 1), "a");
    EXPECT_EQ(ws.source().table(2).rowCount(), 7); // left cleared
    EXPECT_EQ(ws.source().table(3).text(1, 1), "c");
    EXPECT_EQ(ws.result().table(2).headerRowCount(), 0);
}

// With no run, the source tables are still cleared and completion is reported, without a message.
TEST(DeepExtract, NoRunYetClearsAndReports)
{
    Workspace ws;
    FakeUi ui;
    fill(ws.source().table(1), {{"a"}});
    deepExtract(ws, ui);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ws.source().table(1).text(0, 0), "");
    EXPECT_EQ(ws.statusLine.text, "复制文件过程完成，你可进行再次提取了！");
}

// A further run on the copied tables narrows the results down.
TEST(DeepExtract, NextRunSearchesTheCopiedRows)
{
    Workspace ws;
    FakeUi ui;
    fill(ws.query().table(1), {{"姓名"}, {"a"}, {"b"}});
    ws.query().box(1) = CheckBox{"", true, true};
    fill(ws.source().table(1), {{"序", "姓名", "城"}, {"A1", "a", "京"}, {"A2", "b", "沪"}, {"A3", "c", "京"}});
    ws.source().box(1) = CheckBox{"", true, true};
    ws.settings.condition1.text = "姓名";
    // The first run, on 姓名, finds a and b. deepExtract then copies them as source rows numbered 1
    // and 2.
    compareExtractClicked(ws, ui);
    deepExtract(ws, ui);
    fill(ws.query().table(1), {{"城"}, {"沪"}});
    ws.settings.condition1.text = "城";
    compareExtractClicked(ws, ui);
    // The second run, on 城 = 沪, keeps only b, whose sequence value is the copy's "2" rather than
    // "A2".
    EXPECT_EQ(ws.result().table(1).text(1, 1), "b");
    EXPECT_EQ(ws.result().table(1).text(1, 0), "2");
}
