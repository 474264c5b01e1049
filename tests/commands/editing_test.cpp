/*
 * Tests the editing commands on the workspace tables: paste from the clipboard, row and column
 * insertion, the delete commands of each group, copy, and the delete key. Each case builds a fresh
 * Workspace and FakeUi, fills a table, and sets a cursor or selection. It then runs one command
 * and checks the table's cells and alignment, the group's check box, and the messages or clipboard
 * FakeUi recorded.
 */
#include <gtest/gtest.h>

#include "commands/editing.h"
#include "fakeui.h"
#include "tables.h"

using namespace tabrimo;
using namespace tabrimo::testing;

namespace
{
// One-column rows "r0", "r1", … so that a cell's text tells which row it started in.
Rows numbered(int rows)
{
    Rows out;
    for (int r = 0; r < rows; ++r)
        out.push_back({"r" + std::to_string(r)});
    return out;
}
} // namespace

TEST(Editing, PasteEndsTheTableWhereTheBlockEnds)
{
    // A paste starts at the cursor's row, or at row 0 without a cursor, and the table ends at the
    // last pasted line. With 12 rows, cursor 4 and three lines, the table keeps 4 + 3 = 7 rows. A
    // trailing line break adds no line, so "a\nb\nc\n" leaves 3. The empty middle line of
    // "a\r\n\r\nb" still counts, giving 1 + 3 = 4.
    struct Case
    {
        int rows;
        int cursor; // -1: none
        const char *clip;
        int expectedRows;
        int firstPastedRow;
    } cases[] = {
        {12, 4, "a\r\nb\r\nc", 7, 4},
        {5, -1, "a\nb\nc\n", 3, 0},
        {5, -1, "a\r\nb\r\n", 2, 0},
        {5, 1, "a\r\n\r\nb", 4, 1},
    };
    for (const auto &c : cases) {
        Workspace ws;
        FakeUi ui;
        fill(ws.query().table(1), numbered(c.rows));
        if (c.cursor >= 0)
            ws.query().table(1).setCursor(c.cursor, 0);
        ui.clipboard = c.clip;
        pasteCommand(ws, ui);
        const Table &t = ws.query().table(1);
        EXPECT_EQ(t.rowCount(), c.expectedRows) << c.clip;
        EXPECT_EQ(t.text(c.firstPastedRow, 0), "a") << c.clip;
        EXPECT_TRUE(ws.query().box(1).checked);
        EXPECT_TRUE(ws.queryFitColumnsEnabled);
    }
    // With the clipboard empty, one notice is shown and the box stays unchecked.
    Workspace ws;
    FakeUi ui;
    pasteCommand(ws, ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "剪切板中没有内容，请重新复制！");
    EXPECT_EQ(ui.messages[0].title, "温馨提示！");
    EXPECT_FALSE(ws.query().box(1).checked);
}

TEST(Editing, InsertRowsAndColumns)
{
    Workspace ws;
    FakeUi ui;
    Table &t = ws.query().table(1);
    fill(t, numbered(7));
    t.setCursor(2, 0);
    // Three rows go in above the cursor's row 2: 7 + 3 = 10, and "r2" moves down to row 5.
    insertRowsCommand(ws, ui, "3");
    EXPECT_EQ(t.rowCount(), 10);
    EXPECT_EQ(t.text(5, 0), "r2");
    // A count of 0 gives the notice; "abc" inserts nothing either.
    insertRowsCommand(ws, ui, "0");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "你输入的数小于、等于0或为空，将按不插入处理！");
    insertRowsCommand(ws, ui, "abc");
    EXPECT_EQ(t.rowCount(), 10);
    // One blank row is inserted at the cursor's row 2.
    insertRowCommand(ws);
    EXPECT_EQ(t.rowCount(), 11);
    EXPECT_EQ(t.text(2, 0), "");
    t.setCursor(1, 0);
    // The new column goes in at the cursor's column 0, pushing the old text into column 1.
    insertColumnCommand(ws);
    EXPECT_EQ(t.columnCount(), 2);
    EXPECT_EQ(t.text(1, 1), "r1");

    // A block goes in at once, aligned like the row above it, and never past a sheet's rows.
    int r2 = 0;
    while (t.text(r2, 1) != "r2")
        ++r2;
    t.setCursor(r2, 0);
    // The row above the cursor is right-aligned, so the inserted block should copy that alignment.
    t.setAlignRange({r2 - 1, 0}, Align::Right);
    insertRowsCommand(ws, ui, "100000");
    // 11 rows + 100000 = 100011.
    EXPECT_EQ(t.rowCount(), 100011);
    EXPECT_EQ(t.cellAlign(r2, 0), Align::Right);
    EXPECT_EQ(t.cellAlign(r2 + 99999, 0), Align::Right);
    EXPECT_EQ(t.text(r2 + 100000, 1), "r2"); // the cursor's row, moved down by the block
    ui.messages.clear();
    insertRowsCommand(ws, ui, "1000000000");
    EXPECT_EQ(t.rowCount(), 100011);
    ASSERT_EQ(ui.messages.size(), 1u);
    // The room left is Table::kMaxRows − rowCount = 1048576 − 100011 = 948565. A larger count
    // inserts nothing at all.
    EXPECT_EQ(ui.messages[0].text, "最多还能插入 948565 行（一张表最多 1048576 行），未插入任何行。");
    insertRowsCommand(ws, ui, "948565");
    EXPECT_EQ(t.rowCount(), Table::kMaxRows);

    // A table without rows gets one ordinary row and one column, whatever the count.
    Table &empty = ws.query().table(2);
    while (empty.rowCount() > 0)
        empty.deleteRow(0);
    ws.query().currentTab = 1;
    insertRowsCommand(ws, ui, "5");
    EXPECT_EQ(empty.rowCount(), 1);
    EXPECT_EQ(empty.columnCount(), 1);
    EXPECT_EQ(empty.headerRowCount(), 0);
}

TEST(Editing, DeleteFamily)
{
    struct Case
    {
        Group group;
        int top, bottom, left, right, cursor;
        int expectedRows;
        std::vector<std::string> firstColumn;
    } cases[] = {
        {Group::Query, 2, 4, 0, 0, -1, 5, {"r0", "r1", "r5", "r6", "r7"}},
        {Group::Result, 2, 4, 0, 0, 2, 5, {"r0", "r1", "r5", "r6", "r7"}}, // cursor on the top row
        // Cursor on the bottom row, as after a drag downwards: still exactly the selected rows.
        {Group::Result, 2, 4, 0, 0, 4, 5, {"r0", "r1", "r5", "r6", "r7"}},
        {Group::Result, -1, -1, -1, -1, 3, 7, {"r0", "r1", "r2", "r4", "r5", "r6", "r7"}},
        {Group::Source, -1, -1, -1, -1, -1, 8, {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"}},
    };
    for (const auto &c : cases) {
        Workspace ws;
        FakeUi ui;
        Table &t = ws.group(c.group).table(1);
        fill(t, numbered(8));
        if (c.top >= 0)
            t.selectRange({c.top, c.left, c.bottom, c.right});
        if (c.cursor >= 0)
            t.setCursor(c.cursor, 0);
        if (c.group == Group::Result)
            deleteResultRowsCommand(ws, ui);
        else
            deleteSelectedRowsCommand(ws, ui, c.group);
        std::vector<std::string> first;
        for (int r = 0; r < t.rowCount(); ++r)
            first.emplace_back(t.text(r, 0));
        EXPECT_EQ(first, c.firstColumn) << static_cast<int>(c.group) << " " << c.cursor;
    }
    Workspace ws;
    FakeUi ui;
    Table &t = ws.query().table(1);
    fill(t, {{"c0", "c1", "c2", "c3"}});
    // Columns 1–2 are selected and the cursor is in column 2, so both columns go and the cursor is
    // left without a column.
    t.selectRange({0, 1, 0, 2});
    t.setCursor(0, 2);
    deleteSelectedColumnsCommand(ws, ui, Group::Query);
    EXPECT_EQ(contents(t), (Rows{{"c0", "c3"}}));
    EXPECT_EQ(t.cursorColumn(), -1); // the cursor's column went
    // 删除选定列 with nothing selected takes the cursor's column; 整列删除 takes none.
    Table &r = ws.result().table(1);
    fill(r, {{"c0", "c1", "c2"}});
    r.setCursor(0, 1);
    deleteSelectedColumnsCommand(ws, ui, Group::Result);
    EXPECT_EQ(contents(r), (Rows{{"c0", "c2"}}));
    t.clearSelection();
    t.setCursor(0, 0);
    deleteSelectedColumnsCommand(ws, ui, Group::Query);
    EXPECT_EQ(contents(t), (Rows{{"c0", "c3"}}));
}

TEST(Editing, CopyAndDeleteKey)
{
    Workspace ws;
    FakeUi ui;
    Table &r = ws.result().table(1);
    fill(r, {{"x", "", "y"}, {"p", "q", "z"}});
    r.selectRange({0, 0, 0, 2});
    copyCommand(ws, ui, Group::Result);
    // The empty middle cell is copied as a single space, and cells are joined by tabs.
    EXPECT_EQ(ui.clipboard, "x\t \ty");
    // Copying only looks: the tab shown is copied, and the current table a run follows is left.
    fill(ws.result().table(3), {{"t3"}});
    ws.result().table(3).selectAll();
    ws.result().currentTab = 2;
    ws.result().currentTable = 0;
    copyCommand(ws, ui, Group::Result);
    EXPECT_EQ(ui.clipboard, "t3");
    EXPECT_EQ(ws.result().currentTable, 0);

    Table &q = ws.query().table(1);
    fill(q, {{"a", "b"}, {"c", "d"}});
    // Cell (0,1) is read-only, so the delete key clears only "a" in the selected row.
    q.setReadOnlyRange({0, 1}, true);
    q.selectRange({0, 0, 0, 1});
    clearSelectedCells(ws, ui, Group::Query);
    EXPECT_EQ(contents(q), (Rows{{"", "b"}, {"c", "d"}}));
    EXPECT_TRUE(ws.query().box(1).checked); // "b" keeps the table in
}
