#include <gtest/gtest.h>

#include "commands/tablecommands.h"
#include "fakeui.h"
#include "tables.h"
#include "version.h"

using namespace tabrimo;
using namespace tabrimo::testing;

TEST(Workspace, StartState)
{
    Workspace ws;
    EXPECT_EQ(ws.windowTitle, "Tabrimo    当前版本:" TABRIMO_VERSION); // the packages' version
    EXPECT_FALSE(ws.queryFitColumnsEnabled);
    for (Group g : {Group::Query, Group::Source, Group::Result}) {
        for (int n = 1; n <= kTablesPerGroup; ++n) {
            const Table &t = ws.group(g).table(n);
            EXPECT_EQ(t.rowCount(), 7);
            EXPECT_EQ(t.columnCount(), g == Group::Result ? 8 : 5);
            EXPECT_EQ(t.headerRowCount(), 0);
            if (g != Group::Result) {
                EXPECT_FALSE(ws.group(g).box(n).checked);
                EXPECT_FALSE(ws.group(g).box(n).enabled);
            }
        }
        EXPECT_EQ(ws.group(g).tabNames[9], "表十");
    }
    EXPECT_EQ(ws.statusLine.text, "文档提取结果");
    EXPECT_FALSE(ws.statusLine2.visible);
    EXPECT_FALSE(ws.settings.condition2.enabled);
    EXPECT_FALSE(ws.settings.operator2.enabled);
    EXPECT_FALSE(ws.autoCompareButton.enabled);
}

TEST(Workspace, CurrentTableFollowsTabAndKeepsItWithoutOne)
{
    Workspace ws;
    ws.source().currentTab = 3;
    EXPECT_EQ(&ws.resolveCurrentTable(Group::Source), &ws.source().table(4));
    ws.source().currentTab = -1;
    EXPECT_EQ(&ws.resolveCurrentTable(Group::Source), &ws.source().table(4));
}

class ClearGroupTest : public ::testing::Test
{
protected:
    void dirty(Group g)
    {
        TableGroup &grp = ws.group(g);
        for (int n = 1; n <= kTablesPerGroup; ++n) {
            fill(grp.table(n), {{"h1", "h2", "h3"}, {"a", "b", "c"}});
            grp.table(n).setHeaderRowCount(1);
            grp.table(n).setTextColourRange({1, 0, 1, 2}, colours::red);
            grp.tabNames[n - 1] = "sheet";
            grp.box(n) = CheckBox{"", true, true};
        }
    }

    Workspace ws;
    FakeUi ui;
};

TEST_F(ClearGroupTest, ResultGroup)
{
    dirty(Group::Result);
    ws.statusLine.text = "something";
    clearGroup(ws, ui, Group::Result);
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        const Table &t = ws.result().table(n);
        EXPECT_EQ(t.rowCount(), 7);
        EXPECT_EQ(t.columnCount(), 5);
        EXPECT_EQ(t.headerRowCount(), 0);
        EXPECT_EQ(t.text(1, 1), "");
        EXPECT_EQ(t.shownTextColour(1, 1), colours::black);
        EXPECT_EQ(t.columnWidth(0), Table::kDefaultColumnWidth);
        EXPECT_EQ(ws.result().tabNames[n - 1], kDefaultTabNames[n - 1]);
    }
    EXPECT_EQ(ws.statusLine.text, "文档比对提取结果");
}

TEST_F(ClearGroupTest, QueryGroupResetsInUseAdditionsAndLabel)
{
    dirty(Group::Query);
    ws.queryTablesInUse = 4;
    ws.sourceTablesInUse = 3;
    ws.includeAdditionsBox.checked = true;
    ws.queryImported = true;
    ws.queryFileLabel.text = "a.xlsx";
    clearGroup(ws, ui, Group::Query);
    EXPECT_EQ(ws.queryTablesInUse, 0);
    EXPECT_EQ(ws.sourceTablesInUse, 3);
    EXPECT_FALSE(ws.includeAdditionsBox.checked);
    EXPECT_FALSE(ws.queryImported);
    EXPECT_EQ(ws.queryFileLabel.text, "");
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        EXPECT_FALSE(ws.query().box(n).checked);
        EXPECT_FALSE(ws.query().box(n).enabled);
        EXPECT_EQ(ws.query().table(n).columnCount(), 5);
        EXPECT_EQ(ws.query().tabNames[n - 1], kDefaultTabNames[n - 1]);
    }
}

TEST_F(ClearGroupTest, SourceGroupKeepsTablesInUse)
{
    dirty(Group::Source);
    ws.sourceTablesInUse = 6;
    ws.sourceImported = true;
    ws.sourceFileLabel.text = "b.xls";
    ws.statusLine.text = "kept";
    clearGroup(ws, ui, Group::Source);
    EXPECT_EQ(ws.sourceTablesInUse, 6);
    EXPECT_FALSE(ws.sourceImported);
    EXPECT_EQ(ws.sourceFileLabel.text, "");
    EXPECT_EQ(ws.statusLine.text, "kept");
    EXPECT_FALSE(ws.source().box(2).enabled);
    EXPECT_EQ(ws.source().table(2).rowCount(), 7);
}

TEST(AutoFitColumns, WidthsFromMeasuredTextOfFirstTenRows)
{
    FakeUi ui;
    ui.charWidth = 7; // every byte 7 pixels wide
    Table t;
    fill(t,
        {{"a", "", "张三", "abc", "110101199003074578", ""}, {"", "", "", "a", "第一行\n短", std::string(100, '9')}});
    t.setRowCount(12);
    t.writeCell(11, 3, std::string(50, 'x')); // below the first ten rows: not measured
    autoFitColumns(t, ui);
    EXPECT_EQ(t.columnWidth(0), 22);  // 7+10 = 17 > 10 -> 22
    EXPECT_EQ(t.columnWidth(1), 10);  // empty column
    EXPECT_EQ(t.columnWidth(2), 57);  // 6 bytes: 42+10 = 52 -> 57
    EXPECT_EQ(t.columnWidth(3), 36);  // "abc": 31 -> 36; "a" (17) does not raise it
    EXPECT_EQ(t.columnWidth(4), 141); // 18 digits: 126+10 = 136 -> 141; "第一行\n短" counts its widest line (73)
    EXPECT_EQ(t.columnWidth(5), kMaxFittedWidth); // 100 digits would take 710 pixels
}

TEST(AutoFitColumns, LaterRowRaisesOnlyWhenLongerThanCurrentWidth)
{
    FakeUi ui;
    Table t;
    // 8*3+10 = 34 -> 39; then 8*4+10 = 42 > 39 -> 47.
    fill(t, {{"abc"}, {"abcd"}});
    autoFitColumns(t, ui);
    EXPECT_EQ(t.columnWidth(0), 47);
}

TEST(ColumnFitCommand, QueryItemDisablesItself)
{
    Workspace ws;
    FakeUi ui;
    ws.queryFitColumnsEnabled = true;
    ws.query().currentTab = 1;
    fill(ws.query().table(2), {{"abc"}});
    fitColumnsCommand(ws, ui, Group::Query);
    EXPECT_EQ(ws.query().table(2).columnWidth(0), 39);
    EXPECT_FALSE(ws.queryFitColumnsEnabled);
    ws.queryFitColumnsEnabled = true;
    fitColumnsCommand(ws, ui, Group::Source);
    EXPECT_TRUE(ws.queryFitColumnsEnabled);
}

TEST(QueryContentRule, FirstThreeRowsDecide)
{
    struct Case
    {
        int row;
        const char *text;
        bool content;
    } cases[] = {{2, "x", true}, {0, " ", true}, {5, "x", false}, {3, "x", false}};
    for (const auto &c : cases) {
        Workspace ws;
        FakeUi ui;
        ws.queryFitColumnsEnabled = !c.content;
        ASSERT_TRUE(editCell(ws, ui, Group::Query, 3, c.row, 1, c.text));
        EXPECT_EQ(ws.query().box(3).checked, c.content) << c.row;
        EXPECT_EQ(ws.query().box(3).enabled, c.content) << c.row;
        EXPECT_EQ(ws.queryFitColumnsEnabled, c.content) << c.row;
    }
}

TEST(QueryContentRule, EmptyingTheOnlyCellDropsTheTableOut)
{
    Workspace ws;
    FakeUi ui;
    editCell(ws, ui, Group::Query, 1, 1, 0, "x");
    ASSERT_TRUE(ws.query().box(1).checked);
    editCell(ws, ui, Group::Query, 1, 1, 0, "");
    EXPECT_FALSE(ws.query().box(1).checked);
    EXPECT_FALSE(ws.query().box(1).enabled);
    EXPECT_FALSE(ws.queryFitColumnsEnabled);
}

TEST(QueryContentRule, TwoRowTableJudgedOnBoth)
{
    Workspace ws;
    FakeUi ui;
    ws.query().table(1).setRowCount(2);
    editCell(ws, ui, Group::Query, 1, 1, 4, "x");
    EXPECT_TRUE(ws.query().box(1).checked);
}

TEST(EditCell, RefusedDuringRunAndOnReadOnlyCells)
{
    Workspace ws;
    FakeUi ui;
    ws.runInProgress = true;
    EXPECT_FALSE(editCell(ws, ui, Group::Source, 1, 0, 0, "x"));
    ws.runInProgress = false;
    ws.result().table(1).setReadOnlyRange({0, 0}, true);
    EXPECT_FALSE(editCell(ws, ui, Group::Result, 1, 0, 0, "x"));
    EXPECT_TRUE(editCell(ws, ui, Group::Source, 1, 0, 0, "x"));
    EXPECT_FALSE(ws.source().box(1).checked); // the content rule is the query side's
}

TEST(GroupMenus, RefusedWhileAnyWorkHoldsTheTables)
{
    EXPECT_TRUE(groupMenuAvailable(Workspace()));
    bool Workspace::*const busyFlags[] = {&Workspace::runInProgress, &Workspace::importInProgress,
        &Workspace::exportInProgress, &Workspace::batchMode, &Workspace::commandRunning};
    for (bool Workspace::*flag : busyFlags) {
        Workspace ws;
        ws.*flag = true;
        EXPECT_FALSE(groupMenuAvailable(ws));
    }
}
