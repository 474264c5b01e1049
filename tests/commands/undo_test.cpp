#include <functional>

#include <gtest/gtest.h>

#include "commands/commandtable.h"
#include "commands/editing.h"
#include "commands/sorting.h"
#include "commands/tablecommands.h"
#include "commands/undo.h"
#include "fakeui.h"
#include "tables.h"

using namespace tabrimo;
using namespace tabrimo::testing;

namespace
{
// Everything of a group an edit may change: every table's cells and shape, the tabs, the boxes.
std::string stateText(const Workspace &ws, Group g)
{
    std::string out;
    const TableGroup &grp = ws.group(g);
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        const Table &t = grp.table(n);
        out += grp.tabNames[n - 1] + (grp.box(n).checked ? "+" : "-") + std::to_string(t.headerRowCount()) + "|";
        for (const auto &row : contents(t)) {
            for (const auto &cell : row)
                out += cell + ",";
            out += ";";
        }
        for (int c = 0; c < t.columnCount(); ++c)
            out += std::to_string(t.columnWidth(c)) + " ";
        out += "\n";
    }
    return out + (g == Group::Query ? ws.queryFileLabel.text : g == Group::Source ? ws.sourceFileLabel.text : "");
}

void setUp(Workspace &ws)
{
    fill(ws.query().table(1), {{"姓名", "工号"}, {"张三", "1"}, {"李四", "2"}});
    ws.queryFileLabel.text = "名单.xlsx";
    fill(ws.source().table(2), {{"序", "姓名"}, {"A1", "王五"}});
    Table &r = ws.result().table(1);
    fill(r, {{"序", "名", "备注序号"}, {"1", "b", "1"}, {"2", "c", "2"}, {"3", "a", "3"}});
    r.setHeaderRowCount(1);
    ws.query().table(1).selectRange({1, 0, 1, 1});
    ws.source().currentTab = 1;
    ws.source().table(2).selectRange({1, 0, 1, 1});
    ws.result().table(1).selectRange({1, 0, 1, 2});
}
} // namespace

// Every edit a person makes to the tables goes back with 撤销 exactly, and forward again with
// 重做, through the command table's entries as the window invokes them.
TEST(Undo, EveryEditKindGoesBackAndForward)
{
    const struct
    {
        const char *name;
        Group group;
        std::function<void(Workspace &, Ui &)> edit;
    } cases[] = {
        {"typing", Group::Query, [](Workspace &ws, Ui &ui) { editCell(ws, ui, Group::Query, 1, 1, 0, "赵六"); }},
        {"paste", Group::Query, nullptr},
        {"insert row", Group::Query, nullptr},
        {"insert rows", Group::Query, [](Workspace &ws, Ui &ui) { insertRowsCommand(ws, ui, "3"); }},
        {"insert column", Group::Query, nullptr},
        {"delete rows", Group::Query, nullptr},
        {"delete columns", Group::Source, nullptr},
        {"clear", Group::Query, nullptr},
        {"clear cells", Group::Source, nullptr},
        {"fit widths", Group::Source, nullptr},
        {"sort", Group::Result, [](Workspace &ws, Ui &) { resultTitleDoubleClicked(ws, 1, 1); }},
        {"delete result rows", Group::Result, nullptr},
        {"delete result columns", Group::Result, nullptr},
    };
    const CommandId ids[] = {CommandId::Paste, CommandId::Paste, CommandId::InsertRow, CommandId::InsertRows,
        CommandId::InsertColumn, CommandId::DeleteRows, CommandId::DeleteColumns, CommandId::Clear,
        CommandId::ClearCells, CommandId::FitColumns, CommandId::Paste, CommandId::DeleteResultRows,
        CommandId::DeleteResultColumns};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        Workspace ws;
        FakeUi ui;
        ui.clipboard = "甲\t乙\n丙\t丁";
        ui.questionAnswers.assign(4, true); // a question before deleting: yes
        setUp(ws);
        const std::string before = stateText(ws, c.group);
        editUndoably(ws, c.group, [&] {
            if (c.edit)
                c.edit(ws, ui);
            else
                command(ids[i]).act(ws, ui, c.group);
        });
        const std::string after = stateText(ws, c.group);
        ASSERT_NE(after, before) << "the edit changed nothing";
        ASSERT_TRUE(command(ids[i]).undoable || c.edit);
        ASSERT_TRUE(undoEdit(ws));
        EXPECT_EQ(stateText(ws, c.group), before);
        EXPECT_FALSE(undoEdit(ws));
        ASSERT_TRUE(redoEdit(ws));
        EXPECT_EQ(stateText(ws, c.group), after);
        EXPECT_FALSE(redoEdit(ws));
    }
}

// What is not undone (an import, a run) leaves the steps of the other groups, and the steps of
// the group it changed no longer apply; a new edit ends what could be redone; the steps are bounded.
TEST(Undo, WhatCannotBeUndoneKeepsTheRestOfTheHistory)
{
    Workspace ws;
    FakeUi ui;
    setUp(ws);
    const std::string queryBefore = stateText(ws, Group::Query);
    editUndoably(ws, Group::Query, [&] { editCell(ws, ui, Group::Query, 1, 1, 0, "赵六"); });
    editUndoably(ws, Group::Source, [&] { editCell(ws, ui, Group::Source, 2, 1, 1, "钱七"); });
    // Something that is not undone rewrites the source tables (as an import would).
    fill(ws.source().table(2), {{"新"}});
    EXPECT_TRUE(undoEdit(ws)); // the source step no longer applies: the query's goes back
    EXPECT_EQ(stateText(ws, Group::Query), queryBefore);
    EXPECT_EQ(contents(ws.source().table(2)), (Rows{{"新"}}));
    EXPECT_FALSE(undoEdit(ws));

    // A new edit after an undo: nothing to redo.
    EXPECT_TRUE(redoEdit(ws));
    EXPECT_TRUE(undoEdit(ws));
    editUndoably(ws, Group::Query, [&] { editCell(ws, ui, Group::Query, 1, 2, 0, "孙八"); });
    EXPECT_FALSE(redoEdit(ws));

    // An edit that changes nothing is no step.
    const std::size_t steps = ws.history.undo.size();
    editUndoably(ws, Group::Query, [] {});
    EXPECT_EQ(ws.history.undo.size(), steps);

    // At most kMaxSteps steps: the oldest go.
    for (int i = 0; i < 40; ++i)
        editUndoably(ws, Group::Query, [&] { editCell(ws, ui, Group::Query, 1, 1, 1, std::to_string(i)); });
    int undone = 0;
    while (undoEdit(ws))
        ++undone;
    EXPECT_EQ(undone, static_cast<int>(EditHistory::kMaxSteps));
    EXPECT_EQ(ws.query().table(1).text(1, 1), "9");
    // And all the way forward again.
    int redone = 0;
    while (redoEdit(ws))
        ++redone;
    EXPECT_EQ(redone, undone);
    EXPECT_EQ(ws.query().table(1).text(1, 1), "39");
}

// A group too big to copy is edited without a way back, and the older steps of that group no
// longer apply.
TEST(Undo, AGroupBeyondTheBoundIsEditedWithoutAWayBack)
{
    Workspace ws;
    FakeUi ui;
    editUndoably(ws, Group::Source, [&] { editCell(ws, ui, Group::Source, 1, 0, 0, "小"); });
    Table &big = ws.source().table(1);
    big.setColumnCount(10);
    big.setRowCount(static_cast<int>(EditHistory::kMaxStepCells / 10) + 1);
    editUndoably(ws, Group::Source, [&] { editCell(ws, ui, Group::Source, 1, 5, 5, "大"); });
    EXPECT_FALSE(undoEdit(ws));
    EXPECT_EQ(big.text(5, 5), "大");
}
