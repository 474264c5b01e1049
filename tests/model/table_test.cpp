/*
 * Unit tests for Table, a grid of text cells with per-cell formats, column kinds, header rows, a
 * cursor, a selection and a clipboard. Each test builds a small table, drives it through writes,
 * shape changes, pastes or copies, and checks texts and formats cell by cell. One randomized test
 * keeps a plain vector grid in step with the table and compares the two after every step. Other
 * tests cover bounds handling, numeric formatting, revision counters, long texts adopted from a
 * Sheet, and the sequence and numbering column marks.
 */
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/sheet.h"
#include "model/table.h"
#include "tables.h"

using namespace tabrimo;
using tabrimo::testing::contents;
using tabrimo::testing::Rows;

namespace
{
// Gathers the text of every column in one row, so a whole row can be compared against an expected
// vector in a single assertion.
std::vector<std::string> rowTexts(const Table &t, int row)
{
    std::vector<std::string> out;
    for (int c = 0; c < t.columnCount(); ++c)
        out.emplace_back(t.text(row, c));
    return out;
}
} // namespace

TEST(Table, ReadOutsideYieldsFalseText)
{
    Table t(7, 5);
    t.writeCell(6, 4, "x");
    EXPECT_EQ(t.readCell(6, 4), "x");
    EXPECT_EQ(t.readCell(1, 1), "");
    // Row 7 is one past the last row of a 7-row table, so readCell returns the marker text it
    // gives for any cell outside the grid rather than an empty string.
    EXPECT_EQ(t.readCell(7, 0), "假");
    EXPECT_EQ(t.readCell(0, 5), "假");
    EXPECT_EQ(t.readCell(-1, 0), "假");
    // A write outside the grid reports failure and does not grow the table.
    EXPECT_FALSE(t.writeCell(7, 0, "y"));
    EXPECT_EQ(t.rowCount(), 7);
}

TEST(Table, CountsGrowShrinkAndIgnoreNonPositive)
{
    Table t(3, 2);
    t.writeCell(2, 1, "keep?");
    // Zero and negative counts are ignored, so the table stays 3 by 2.
    t.setRowCount(0);
    t.setColumnCount(-1);
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.columnCount(), 2);
    // Growing the column count keeps existing cells where they were.
    t.setColumnCount(4);
    EXPECT_EQ(t.text(2, 1), "keep?");
    t.setRowCount(2);
    // After shrinking to 2 rows, row 2 lies outside the grid, so the marker text comes back.
    EXPECT_EQ(t.readCell(2, 1), "假");
}

TEST(Table, WritesNumbersAsDecimalText)
{
    Table t(2, 2);
    t.writeCell(0, 0, 12);
    t.writeCell(0, 1, 1.0 / 3.0);
    EXPECT_EQ(t.text(0, 0), "12");
    // One third is stored as decimal text with thirteen digits after the point.
    EXPECT_EQ(t.text(0, 1), "0.3333333333333");
}

TEST(Table, NumericColumnAcceptsOnlyNumbers)
{
    Table t(5, 1);
    t.setColumnKind(0, ColumnKind::Numeric);
    t.setColumnDecimals(0, 2);
    struct Case
    {
        const char *text;
        bool accepted;
        const char *stored;
    } cases[] = {
        {"", true, ""}, {"0", true, "0.00"}, {"3.14159", true, "3.14"}, {"abc", false, ""}, {"0.0", false, ""}};
    for (const auto &c : cases) {
        // Each case first clears the cell, so the stored text shows only what this write left
        // behind.
        t.writeCell(0, 0, "");
        EXPECT_EQ(t.writeCell(0, 0, c.text), c.accepted) << c.text;
        EXPECT_EQ(t.text(0, 0), c.stored) << c.text;
    }
}

// Numbers of any size keep every digit they were typed with, in plain digits.
TEST(Table, NumericColumnKeepsBigNumbersExact)
{
    Table t(1, 2);
    t.setColumnKind(0, ColumnKind::Numeric);
    t.setColumnKind(1, ColumnKind::Numeric);
    t.setColumnDecimals(1, 2);
    struct Case
    {
        const char *text;
        // Column 0 has no decimals set, so it rounds to whole numbers; column 1 keeps two
        // decimals.
        const char *whole; // 0 decimals
        const char *two;   // 2 decimals
    } cases[] = {
        {"1e300", nullptr, nullptr},
        {"123456789012345678901234567890", "123456789012345678901234567890", "123456789012345678901234567890.00"},
        {"-9.5", "-10", "-9.50"},
        {"2.675", "3", "2.68"}, // the typed decimal, not its binary neighbour 2.67499…
        {"9.999", "10", "10.00"},
        {"1.5e3", "1500", "1500.00"},
        {"-0.001", "0", "0.00"},
        {".5", "1", "0.50"},
        {"1e15", "1000000000000000", "1000000000000000.00"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(t.writeCell(0, 0, c.text)) << c.text;
        ASSERT_TRUE(t.writeCell(0, 1, c.text)) << c.text;
        if (!c.whole) {
            // 1e300 is written out as a one followed by three hundred zeros.
            EXPECT_EQ(t.text(0, 0), "1" + std::string(300, '0'));
            EXPECT_EQ(t.text(0, 1), "1" + std::string(300, '0') + ".00");
            continue;
        }
        EXPECT_EQ(t.text(0, 0), c.whole) << c.text;
        EXPECT_EQ(t.text(0, 1), c.two) << c.text;
    }
    // Numbers written as numbers: whole ones from 1e15 up stay plain too.
    Table plain(1, 1);
    plain.writeCell(0, 0, 1e15);
    EXPECT_EQ(plain.text(0, 0), "1000000000000000");
    plain.writeCell(0, 0, 1e20);
    EXPECT_EQ(plain.text(0, 0), "100000000000000000000");
}

TEST(Table, LongAndShortTextsSurviveEdits)
{
    Table t(3, 3);
    const std::string longText(100, 'x');
    // A 100-byte text and a 15-byte one are both written, then the grid is shifted by one row and
    // one column and shifted back; both texts must follow their cell.
    t.writeCell(1, 1, longText);
    t.writeCell(1, 2, "fifteen bytes!!");
    t.insertRow(std::nullopt, 0);
    t.insertColumn(std::nullopt, 0);
    EXPECT_EQ(t.text(2, 2), longText);
    EXPECT_EQ(t.text(2, 3), "fifteen bytes!!");
    t.deleteRow(0);
    t.deleteColumn(0);
    EXPECT_EQ(t.text(1, 1), longText);
}

TEST(Table, InsertRowPositions)
{
    struct Case
    {
        std::optional<int> position;
        int markerRowAfter; // where the old row 3 ends up
        int newRow;
    } cases[] = {{3, 4, 3}, {9, 3, 7}, {std::nullopt, 3, 7}, {-1, 3, 7}};
    for (const auto &c : cases) {
        Table t(7, 2);
        t.writeCell(3, 0, "old3");
        ASSERT_TRUE(t.insertRow("new", c.position));
        EXPECT_EQ(t.rowCount(), 8);
        EXPECT_EQ(t.text(c.markerRowAfter, 0), "old3");
        EXPECT_EQ(t.text(c.newRow, 0), "new");
    }
}

TEST(Table, InsertRowWithinHeaderRowsAppends)
{
    Table t(4, 2);
    t.setHeaderRowCount(2);
    // Position 1 lies inside the two header rows, so the row is appended as row 4 instead.
    t.insertRow("x", 1);
    EXPECT_EQ(t.text(4, 0), "x");
}

TEST(Table, InsertRowTakesAlignmentOfRowAbove)
{
    Table t(3, 2);
    // Row 1 is right-aligned in both columns and red in column 0; the row inserted below it
    // inherits only the alignment.
    t.setAlignRange({1, 0, 1, 1}, Align::Right);
    t.setTextColourRange({1, 0}, colours::red);
    t.insertRow(std::nullopt, 2);
    EXPECT_EQ(t.cellAlign(2, 1), Align::Right);
    EXPECT_FALSE(t.cellTextColour(2, 0).has_value());
}

// Texts and formats follow their cells through every change of shape: random ranges formatted
// and unformatted, rows and columns inserted, deleted and cut off, with and without room set
// aside (the grid is then laid out in place), against a plain grid of texts and formats.
TEST(Table, CellsFollowEveryChangeOfShape)
{
    struct Cell
    {
        std::string text;
        CellFormat format;
    };
    // A fixed seed makes every round repeat exactly, so a failure can be reproduced.
    std::mt19937 random(20261217);
    // Returns a value in [0, n); n must be positive.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const Rgb colours[] = {colours::red, colours::blue, colours::magenta};
    const Align aligns[] = {Align::Left, Align::Centre, Align::Right};
    for (int round = 0; round < 60; ++round) {
        // Between 1 and 30 rows and 1 and 8 columns.
        int rows = 1 + pick(30), cols = 1 + pick(8);
        Table t(rows, cols);
        std::vector<std::vector<Cell>> want(rows, std::vector<Cell>(cols));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // Short texts live in the cell, long ones elsewhere: both must move.
                want[r][c].text = pick(3) == 0
                    ? ""
                    : (pick(2) ? "短" : "一段放不进单元格里的较长文本") + std::to_string(r * 100 + c);
                t.writeCell(r, c, want[r][c].text);
            }
        for (int step = 0; step < 60; ++step) {
            // About one step in three reserves room first, so later changes run on the in-place
            // layout as well as without it.
            if (pick(3) == 0)
                t.reserveRows(rows + pick(3), pick(3));
            // Ops 0 to 2 format a range (a third of steps); 3 to 8 change the shape.
            const int op = pick(9);
            if (op <= 2) {
                // r2 is at least r1 and at most rows - 1, so the range always lies inside the
                // grid; the same holds for columns.
                const int r1 = pick(rows), c1 = pick(cols), r2 = r1 + pick(rows - r1), c2 = c1 + pick(cols - c1);
                const int what = pick(4), value = pick(3);
                const Range range{r1, c1, r2, c2};
                if (what == 0)
                    t.setTextColourRange(range, colours[value]);
                else if (what == 1)
                    t.setBackColourRange(range, colours[value]);
                else if (what == 2)
                    t.setAlignRange(range, aligns[value]);
                else
                    t.setReadOnlyRange(range, value != 0);
                // The same change is applied to the model grid over the same inclusive range.
                for (int r = r1; r <= r2; ++r)
                    for (int c = c1; c <= c2; ++c) {
                        CellFormat &f = want[r][c].format;
                        if (what == 0)
                            f.textColour = colours[value];
                        else if (what == 1)
                            f.backColour = colours[value];
                        else if (what == 2)
                            f.align = aligns[value];
                        else
                            f.readOnly = value != 0;
                    }
            } else if (op == 3) {
                // Up to three rows are inserted at any position, including just past the last row.
                const int count = 1 + pick(3), at = pick(rows + 1);
                t.insertRows(count, at);
                // New rows line up with the row above, and take nothing else from it.
                std::vector<Cell> fresh(cols);
                // At row 0 there is no row above, so the new rows keep the default format.
                if (at > 0)
                    for (int c = 0; c < cols; ++c)
                        fresh[c].format.align = want[at - 1][c].format.align;
                want.insert(want.begin() + at, count, fresh);
                rows += count;
            } else if (op == 4 && rows > 1) {
                const int r = pick(rows);
                t.deleteRow(r);
                want.erase(want.begin() + r);
                --rows;
            } else if (op == 5) {
                const int at = pick(cols + 1);
                t.insertColumn(std::nullopt, at);
                for (auto &row : want)
                    row.insert(row.begin() + at, Cell());
                ++cols;
            } else if (op == 6 && cols > 1) {
                const int c = pick(cols);
                t.deleteColumn(c);
                for (auto &row : want)
                    row.erase(row.begin() + c);
                --cols;
            } else if (op == 7 && rows > 2) {
                std::vector<char> gone(rows);
                // Row 0 is never marked, so at least one row remains.
                for (int r = 1; r < rows; ++r)
                    gone[r] = pick(3) == 0;
                t.deleteRows(gone);
                // Erasing from the bottom up keeps the lower indices valid while rows are removed.
                for (int r = rows - 1; r >= 0; --r)
                    if (gone[r])
                        want.erase(want.begin() + r);
                rows = static_cast<int>(want.size());
            } else if (op == 8) {
                // The column count may grow or shrink, up to 10; new model cells get the default
                // text and format.
                cols = 1 + pick(10);
                t.setColumnCount(cols);
                for (auto &row : want)
                    row.resize(cols);
            }
            // Counts and every cell are checked after each step, and the trace names the round,
            // step and cell of any mismatch.
            ASSERT_EQ(t.rowCount(), rows);
            ASSERT_EQ(t.columnCount(), cols);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    const Cell &w = want[r][c];
                    SCOPED_TRACE(std::to_string(round) + "/" + std::to_string(step) + " at " + std::to_string(r) + ","
                        + std::to_string(c));
                    ASSERT_EQ(t.text(r, c), w.text);
                    ASSERT_EQ(t.cellTextColour(r, c), w.format.textColour);
                    ASSERT_EQ(t.cellBackColour(r, c), w.format.backColour);
                    ASSERT_EQ(t.cellAlign(r, c), w.format.align);
                    ASSERT_EQ(t.cellReadOnly(r, c), w.format.readOnly);
                }
        }
    }
}

TEST(Table, InsertIntoEmptyTableGrowsHeaderCorner)
{
    Table t;
    // Inserting a row into an empty table gives 2 rows and 1 column, and one header row and one
    // header column.
    ASSERT_TRUE(t.insertRow());
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.columnCount(), 1);
    EXPECT_EQ(t.headerRowCount(), 1);
    EXPECT_EQ(t.headerColumnCount(), 1);

    Table u;
    // Inserting a column gives a single row holding the title in the new column.
    ASSERT_TRUE(u.insertColumn("T"));
    EXPECT_EQ(u.rowCount(), 1);
    EXPECT_EQ(u.columnCount(), 2);
    EXPECT_EQ(u.text(0, 1), "T");
}

TEST(Table, InsertColumnBeforePositionWithTitle)
{
    Table t(3, 3);
    t.writeCell(1, 1, "b");
    t.setColumnWidth(1, 50);
    // The title goes into row 0 of the new column; column 1's width moves to column 2 with it,
    // while the new column gets the default width and the plain kind.
    t.insertColumn("标题", 1);
    EXPECT_EQ(t.columnCount(), 4);
    EXPECT_EQ(t.text(0, 1), "标题");
    EXPECT_EQ(t.text(1, 2), "b");
    EXPECT_EQ(t.columnWidth(2), 50);
    EXPECT_EQ(t.columnWidth(1), Table::kDefaultColumnWidth);
    EXPECT_EQ(t.columnKind(1), ColumnKind::Plain);
}

TEST(Table, DeleteRowAndColumnBounds)
{
    Table t(7, 3);
    t.setHeaderRowCount(1);
    // Row 7 is one past the end and -1 is negative; both deletes fail and leave 7 rows.
    EXPECT_FALSE(t.deleteRow(7));
    EXPECT_FALSE(t.deleteRow(-1));
    EXPECT_EQ(t.rowCount(), 7);
    t.writeCell(4, 0, "r4");
    t.setTextColourRange({4, 0}, colours::blue);
    // Deleting the only header row drops the header count to 0, and row 4's text and colour move
    // up to row 3.
    EXPECT_TRUE(t.deleteRow(0));
    EXPECT_EQ(t.headerRowCount(), 0);
    EXPECT_EQ(t.text(3, 0), "r4");
    EXPECT_EQ(t.shownTextColour(3, 0), colours::blue);

    t.writeCell(0, 2, "c2");
    EXPECT_TRUE(t.deleteColumn(1));
    EXPECT_EQ(t.text(0, 1), "c2");
    // Only columns 0 and 1 remain, so column 2 is out of range.
    EXPECT_FALSE(t.deleteColumn(2));
}

TEST(Table, CursorKeepsRowNumberAcrossDeletes)
{
    Table t(5, 1);
    t.setCursor(4, 0);
    t.deleteRow(1);
    // The cursor keeps its row number, 4, which no longer exists in a 4-row table, so the cursor
    // row becomes -1.
    EXPECT_EQ(t.cursorRow(), -1); // row 4 no longer exists
    t.setCursor(2, 0);
    t.deleteRow(2);
    // Deleting the cursor's own row keeps the number 2, which now names the row that was below it.
    EXPECT_EQ(t.cursorRow(), 2);
    t.setCursor(9, 0); // invalid: unchanged
    EXPECT_EQ(t.cursorRow(), 2);
}

TEST(Table, ResetKeepsCountsAndDropsFormatting)
{
    Table t(12, 9);
    t.setHeaderRowCount(1);
    t.setTextColour(colours::green);
    t.writeCell(3, 3, "x");
    t.setBackColourRange({0, 0, 11, 8}, colours::red);
    t.setColumnKind(2, ColumnKind::Numeric);
    t.setColumnWidth(1, 10);
    // Reset keeps the counts, the header rows and the table-wide text colour, but clears cell
    // texts, cell colours, column kinds and widths.
    t.resetTable();
    EXPECT_EQ(t.rowCount(), 12);
    EXPECT_EQ(t.columnCount(), 9);
    EXPECT_EQ(t.headerRowCount(), 1);
    EXPECT_EQ(t.textColour(), colours::green);
    EXPECT_EQ(t.text(3, 3), "");
    EXPECT_FALSE(t.cellBackColour(5, 5).has_value());
    EXPECT_EQ(t.columnKind(2), ColumnKind::Plain);
    EXPECT_EQ(t.columnWidth(1), Table::kDefaultColumnWidth);
}

TEST(Table, RangesClipAndRejectBadCorners)
{
    Table t(4, 4);
    // A range running past the grid is clipped to it and still succeeds; cells outside it show the
    // default black.
    EXPECT_TRUE(t.setTextColourRange({1, 1, 99, 99}, colours::red));
    EXPECT_EQ(t.shownTextColour(3, 3), colours::red);
    EXPECT_EQ(t.shownTextColour(0, 0), colours::black);
    EXPECT_FALSE(t.setTextColourRange({2, 2, 1, 3}, colours::blue)); // reversed
    EXPECT_FALSE(t.setTextColourRange({-1, 0, 2, 2}, colours::blue));
    // A single-cell range at row 4 lies outside a 4-row table.
    EXPECT_FALSE(t.setTextColourRange({4, 0}, colours::blue));
    // None of the rejected calls changed cells the first call coloured.
    EXPECT_EQ(t.shownTextColour(2, 2), colours::red);
    t.setReadOnlyRange({0, 1, 0, 2}, true);
    EXPECT_TRUE(t.cellReadOnly(0, 2));
    t.setReadOnlyRange({0, 1, 0, 2}, false);
    EXPECT_FALSE(t.cellReadOnly(0, 2));
}

TEST(Table, SelectAllLeavesOutHeaderRows)
{
    Table t(5, 3);
    t.setHeaderRowCount(1);
    t.selectAll();
    // With one header row the selection starts at row 1; with none it starts at row 0.
    EXPECT_EQ(t.selectionTop(), 1);
    EXPECT_EQ(t.selectionLeft(), 0);
    EXPECT_EQ(t.selectionBottom(), 4);
    EXPECT_EQ(t.selectionRight(), 2);
    t.setHeaderRowCount(0);
    t.selectAll();
    EXPECT_EQ(t.selectionTop(), 0);
}

TEST(Table, CopySelectionFormat)
{
    Table t(3, 3);
    t.writeCell(0, 0, "x");
    t.writeCell(0, 2, "y");
    t.writeCell(1, 0, "p");
    t.selectRange({0, 0, 0, 2});
    // Cells are joined by tabs and rows by newlines, an empty cell becomes one space, and no
    // newline follows the last row.
    EXPECT_EQ(t.copySelection(), "x\t \ty");
    t.selectRange({0, 0, 1, 2});
    EXPECT_EQ(t.copySelection(), "x\t \ty\np\t \t ");
    t.setColumnWidth(1, 0);
    t.setRowHeight(0, 0);
    // Column 1 and row 0 are hidden by a zero size and left out, leaving row 1's columns 0 and 2.
    EXPECT_EQ(t.copySelection(), "p\t ");
    t.clearSelection();
    EXPECT_EQ(t.copySelection(), "");
}

TEST(Table, PasteSplitsAndTrims)
{
    struct Case
    {
        const char *clip;
        std::vector<std::string> row1;
    } cases[] = {
        {"a,b\tc", {"a", "b", "c", "", ""}},
        {"a\t\tc", {"a", "", "c", "", ""}},
        {"a\tb\t", {"a", "b", "", "", ""}},
        {" a \r\tb ", {"a", "b", "", "", ""}},
        {"1,2,3,4,5,6,7", {"1", "2", "3", "4", "5"}},
    };
    for (const auto &c : cases) {
        Table t(3, 5);
        t.setCursor(1, 0);
        t.pasteAtCursor(c.clip);
        EXPECT_EQ(rowTexts(t, 1), c.row1) << c.clip;
        EXPECT_EQ(t.columnCount(), 5);
    }
}

TEST(Table, PasteLinesStopAtTableEnd)
{
    Table t(3, 2);
    t.writeCell(1, 1, "keep");
    t.writeCell(2, 0, "old");
    // With no cursor set the paste starts at row 0, column 0, and a single field per line writes
    // only column 0.
    t.pasteAtCursor("r0\nr1\n\nr3\n");
    EXPECT_EQ(t.rowCount(), 3);                                           // no growth: "r3" has no row left
    EXPECT_EQ(contents(t), (Rows{{"r0", ""}, {"r1", "keep"}, {"", ""}})); // the empty line is one empty field
}

TEST(Table, PasteStartsBelowHeaderAndSkipsHiddenRows)
{
    Table t(5, 3);
    t.setHeaderRowCount(1);
    t.setHeaderColumnCount(1);
    t.setRowHeight(2, 0);
    // With one header row and one header column the paste starts at row 1, column 1; hidden row 2
    // is skipped, so "b" lands in row 3.
    t.pasteAtCursor("a\nb");
    EXPECT_EQ(t.text(1, 1), "a");
    EXPECT_EQ(t.text(2, 1), "");
    EXPECT_EQ(t.text(3, 1), "b");
}

TEST(Table, PasteDoesNothingWhenNotEditable)
{
    Table t(2, 2);
    t.setEditable(false);
    t.pasteAtCursor("a");
    EXPECT_EQ(t.text(0, 0), "");
}

TEST(Table, RevisionsTrackChanges)
{
    Table t(2, 2);
    const auto rev = t.revision(), shape = t.shapeRevision();
    t.writeCell(0, 0, "a");
    // A cell write raises the content revision only; inserting a row raises the shape revision.
    EXPECT_GT(t.revision(), rev);
    EXPECT_EQ(t.shapeRevision(), shape);
    t.insertRow();
    EXPECT_GT(t.shapeRevision(), shape);
}

// Long texts a sheet keeps in its arena stay with the table that takes its cells: after the
// sheet is gone, moved about inside the table and with the table itself.
TEST(Table, AdoptedLongTextsLiveAsLongAsTheirCells)
{
    const std::string longText = "一段放不进单元格里的较长文本";
    Table copy;
    {
        Table t;
        {
            Sheet sheet;
            sheet.set(0, 0, longText);
            sheet.set(1, 1, "短");
            sheet.set(1, 0, longText + "二");
            // takeCells moves the cells out of the sheet, and adoptCells gets the sheet's texts as
            // well, so the long texts stay readable after the sheet is destroyed.
            std::vector<CellText> cells = sheet.takeCells();
            t.adoptCells(2, 2, std::move(cells), sheet.texts());
        }
        EXPECT_EQ(t.text(0, 0), longText);
        EXPECT_EQ(t.text(1, 0), longText + "二");
        // The order {1, 0} swaps the two rows, as the checks after the move show.
        t.reorderRows(0, {1, 0}); // cells move about inside the table
        copy = std::move(t);
    }
    EXPECT_EQ(copy.text(0, 0), longText + "二");
    EXPECT_EQ(copy.text(1, 0), longText);
    // owned holds row 0's long text on its own and still reads it after copy is reset.
    CellText owned(copy.text(0, 0));
    // Rows copied into a result share the texts, and keep them when the source lets go; a
    // numeric column still takes only numbers.
    Table result(2, 3);
    result.setColumnKind(1, ColumnKind::Numeric);
    // Source row 1 goes to result row 0, and source row 0 to result row 1.
    result.copyRowFrom(copy, 1, 0);
    result.copyRowFrom(copy, 0, 1);
    copy.resetTable();
    EXPECT_EQ(owned.view(), longText + "二");
    // Result row 1 would take a short text from its source into column 1, but that column is
    // numeric, so the text is refused and the cell stays empty.
    EXPECT_EQ(contents(result), (Rows{{longText, "", ""}, {longText + "二", "", ""}}));
    // A new write replaces the shared text in this cell only.
    result.writeCell(0, 0, "改");
    EXPECT_EQ(result.text(0, 0), "改");
}

// The run's marks of its own columns (the sequence in front, the numbering at the end) last as
// long as those columns stay where they are.
TEST(Table, ColumnMarksFollowTheirColumns)
{
    struct Case
    {
        const char *change;
        std::function<void(Table &)> apply;
        bool sequence, numbering;
    } cases[] = {
        {"nothing", [](Table &) {}, true, true},
        {"a column opened between", [](Table &t) { t.insertColumn("x", 2); }, true, true},
        {"a middle column deleted", [](Table &t) { t.deleteColumn(1); }, true, true},
        {"a column added at the end", [](Table &t) { t.insertColumn("x"); }, true, false},
        {"the numbering deleted", [](Table &t) { t.deleteColumn(3); }, true, false},
        {"the sequence deleted", [](Table &t) { t.deleteColumn(0); }, false, true},
        {"the column count set", [](Table &t) { t.setColumnCount(6); }, true, false},
        {"reset", [](Table &t) { t.resetTable(); }, false, false},
    };
    for (const Case &c : cases) {
        Table t;
        t.setRowCount(3);
        t.setColumnCount(4);
        t.setSequenceColumn(true);
        t.setNumberingColumn(true);
        c.apply(t);
        EXPECT_EQ(t.hasSequenceColumn(), c.sequence) << c.change;
        EXPECT_EQ(t.hasNumberingColumn(), c.numbering) << c.change;
    }
}
