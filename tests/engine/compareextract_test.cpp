/*
 * Tests the compare-and-extract run. Values under the condition-1 header of ticked query tables
 * are looked up under the same header in ticked source tables, and the matching source rows are
 * copied into result tables that gain a numbering column. Most tests use a fixture that fills a
 * Workspace's query and source groups, ticks their boxes, sets condition 1 and calls
 * compareExtractClicked. A FakeUi records any message boxes, and the tests then check result
 * contents, colours, the status line, tick boxes and counts. Some tests call compareExtract
 * directly with a RunProgress watcher, or call runCompareExtract in batch mode. Two seeded random
 * tests compare the run's output with a brute-force scan of every source row.
 */
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "commands/comparejob.h"
#include "commands/run.h"
#include "fakeui.h"
#include "model/tableops.h"
#include "tables.h"

using namespace tabrimo;
using namespace tabrimo::testing;

namespace
{
// Opening of the status text when found and not-found counts are both shown; foundStatus appends
// the rest.
const std::string kFoundPrefix = "§文档比对提取结果§  共找到项: ";

// Builds the exact status string, spacing and trailing space included: foundStatus(1, 1) gives the
// prefix, "1", three spaces, the not-found label and "1", then the closing note that blank values
// are not counted.
std::string foundStatus(int found, int notFound)
{
    return kFoundPrefix + std::to_string(found) + "   未找到项: " + std::to_string(notFound)
        + "  空查找内容不在统计内 ";
}
} // namespace

// Holds one Workspace and one FakeUi per test; cases that loop reset the workspace by moving a
// fresh one into ws, and clear ui.messages by hand.
class CompareExtractTest : public ::testing::Test
{
protected:
    // Fills query table n and replaces its check box, so the table takes part in the run unless a
    // test later sets checked to false.
    void setQuery(int n, const Rows &rows)
    {
        fill(ws.query().table(n), rows);
        ws.query().box(n) = CheckBox{"", true, true};
    }
    // Same as setQuery for source table n; source tables are searched in number order.
    void setSource(int n, const Rows &rows)
    {
        fill(ws.source().table(n), rows);
        ws.source().box(n) = CheckBox{"", true, true};
    }
    // The header is written into condition 1 just before the click, because the run reads the
    // condition from the settings at click time; "姓名" is the default.
    void run(const std::string &header = "姓名")
    {
        ws.settings.condition1.text = header;
        compareExtractClicked(ws, ui);
    }
    // Result table n pairs with query table n in the first-match and all-matches modes.
    Table &result(int n) { return ws.result().table(n); }

    Workspace ws;
    FakeUi ui;
};

TEST_F(CompareExtractTest, FoundBlankAndUnfoundValues)
{
    // Query values are "a", a blank and "b". Source rows A2 and A3 both hold "a", so the first one
    // must win, and "b" is absent.
    setQuery(1, {{"姓名"}, {"a"}, {""}, {"b"}});
    setSource(1, {{"临时序号", "姓名", "单位"}, {"A1", "x", "u0"}, {"A2", "a", "u1"}, {"A3", "a", "u2"}});
    // A red status from before the run; the assertions below check that the run replaces both its
    // text and its colour.
    ws.statusLine.show("导入失败", colours::red); // an earlier import that failed
    run();

    const Table &r = result(1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(r.headerRowCount(), 1);
    // The blank and unfound values keep their rows with an empty sequence cell, and the numbering
    // column counts every body row 1 to 3.
    EXPECT_EQ(contents(r),
        (Rows{
            {"临时序号", "姓名", "单位", "备注序号"}, {"A2", "a", "u1", "1"}, {"", "", "", "2"}, {"", "b", "", "3"}}));
    // A found row is shown in black, while cells of the blank and unfound rows are red.
    EXPECT_EQ(r.shownTextColour(1, 2), colours::black);
    EXPECT_EQ(r.shownTextColour(2, 1), colours::red);
    EXPECT_EQ(r.shownTextColour(3, 2), colours::red);
    // Numbering column and sequence column.
    EXPECT_EQ(r.shownTextColour(0, 3), colours::blue);
    EXPECT_EQ(r.cellAlign(2, 3), Align::Centre);
    EXPECT_EQ(r.columnKind(3), ColumnKind::Numeric);
    EXPECT_TRUE(r.cellReadOnly(3, 3));
    EXPECT_EQ(r.shownTextColour(3, 0), colours::magenta);
    EXPECT_TRUE(r.cellReadOnly(0, 0));
    // Only "a" counts as found and only "b" as not found; the blank value is left out of both
    // counts.
    EXPECT_EQ(ws.statusLine.text, foundStatus(1, 1));
    EXPECT_EQ(ws.statusLine.textColour, colours::black);
    // The second status line mirrors the first.
    EXPECT_EQ(ws.statusLine2.text, ws.statusLine.text);
    // With nothing else chosen, the condition text is the default operator's name.
    EXPECT_EQ(ws.conditionText, "等同");
    // After the run the workspace is back to its idle state: the buttons are enabled and condition
    // 1 can be edited.
    EXPECT_FALSE(ws.runInProgress);
    EXPECT_TRUE(ws.compareExtractButton.enabled);
    EXPECT_TRUE(ws.deepExtractButton.enabled);
    EXPECT_FALSE(ws.settings.condition1.readOnly);
    EXPECT_EQ(ws.queryTablesInUse, 1);
    EXPECT_EQ(ws.sourceTablesInUse, 1);
}

TEST_F(CompareExtractTest, PreconditionMessagesChangeNothing)
{
    // Each case breaks one precondition, so that it can be checked that the run stops before
    // changing anything.
    struct Case
    {
        bool query, source;
        const char *header;
        std::string_view text;
    } cases[] = {
        {false, true, "姓名", messages::kNoQueryTable},
        {true, false, "姓名", messages::kNoSourceTable},
        {false, false, "姓名", messages::kNoTables},
        {true, true, " 　", messages::kNoCondition},
    };
    for (const auto &c : cases) {
        Workspace fresh;
        ws = std::move(fresh);
        ui.messages.clear();
        setQuery(1, {{"姓名"}, {"a"}});
        setSource(1, {{"序", "姓名"}, {"A1", "a"}});
        ws.query().box(1).checked = c.query;
        ws.source().box(1).checked = c.source;
        // Result table 2 is filled beforehand so that any clearing by a stopped run would show.
        fill(result(2), {{"old"}});
        run(c.header);
        ASSERT_EQ(ui.messages.size(), 1u);
        // Precondition messages use this title, with its exclamation mark; the header-missing
        // messages in later tests use the title without it.
        EXPECT_EQ(ui.messages[0].title, "温馨提示！");
        EXPECT_EQ(ui.messages[0].text, c.text);
        EXPECT_EQ(result(2).text(0, 0), "old");
        // The status keeps its plain title without the § marks, showing that the run never
        // started.
        EXPECT_EQ(ws.statusLine.text, "文档比对提取结果");
        EXPECT_FALSE(ws.runInProgress);
        EXPECT_TRUE(ws.compareExtractButton.enabled);
        EXPECT_TRUE(ws.settings.operator1.enabled);
    }
    // Pins the wording of one message text.
    EXPECT_EQ(std::string(messages::kNoTables), "请选择 \"需提取的和被提取\" 文档表格");
}

TEST_F(CompareExtractTest, HeaderMatchingIgnoresSpacesButNotCase)
{
    struct Case
    {
        const char *typed, *cell;
        bool found;
    } cases[] = {{"姓 名", "姓名", true}, {"姓 名", "姓名 ", true}, {"姓 名", "姓　名", true}, {"NAME", "name", false}};
    for (const auto &c : cases) {
        Workspace fresh;
        ws = std::move(fresh);
        ui.messages.clear();
        // The same header text is used in the query and the source, so only the typed condition
        // decides whether the header is found.
        setQuery(1, {{c.cell}, {"a"}});
        setSource(1, {{"序", c.cell}, {"A1", "a"}});
        run(c.typed);
        EXPECT_EQ(ui.messages.empty(), c.found) << c.typed << "|" << c.cell;
        if (!c.found) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].title, "温馨提示");
            EXPECT_EQ(ui.messages[0].text, messages::kQueryHeaderMissing);
        }
    }
}

TEST_F(CompareExtractTest, HeaderFoundLowerRowAndLeftmost)
{
    // Header in row 2: rows 0 and 1 are not values. Two header cells in row 2: the left one.
    setQuery(1, {{"x", "y"}, {"b", ""}, {"姓名", "姓名"}, {"a", "b"}});
    setSource(1, {{"序", "姓名"}, {"A1", "a"}, {"A2", "b"}});
    run();
    const Table &r = result(1);
    EXPECT_EQ(ws.statusLine.text, foundStatus(1, 0));
    EXPECT_EQ(r.text(1, 1), "a");
    // Two rows: the copied header row and the row found for "a".
    EXPECT_EQ(r.rowCount(), 2);
}

TEST_F(CompareExtractTest, ValueEqualToSourceHeaderMatchesHeaderRow)
{
    // The query value "姓名" equals the source header text, and the source's header row is searched
    // like any other row.
    setQuery(1, {{"姓名"}, {"姓名"}, {"12"}});
    setSource(1, {{"序", "姓名", "n"}, {"A1", "12", "num"}});
    run();
    // The source header row appears twice: once as the result's header and once as the row found
    // by the value "姓名", numbered 1.
    EXPECT_EQ(contents(result(1)),
        (Rows{{"序", "姓名", "n", "备注序号"}, {"序", "姓名", "n", "1"}, {"A1", "12", "num", "2"}}));
}

TEST_F(CompareExtractTest, SpacesInValuesAndCellsAreIgnored)
{
    // An ASCII space inside the value and a trailing full-width space in the cell are both
    // stripped before the comparison.
    setQuery(1, {{"姓名"}, {"张 三"}});
    setSource(1, {{"序", "姓名"}, {"A1", "张三　"}});
    run();
    EXPECT_EQ(result(1).text(1, 0), "A1");
}

TEST_F(CompareExtractTest, FirstSourceTableWithMatchWinsFirstRowWithin)
{
    // "a" exists only in source table 2, and "b" sits in two rows of table 1, so this checks both
    // the order of tables and the order of rows within a table.
    setQuery(1, {{"姓名"}, {"a"}, {"b"}});
    setSource(1, {{"序", "姓名"}, {"A1", "b"}, {"A2", "b"}});
    setSource(2, {{"序", "姓名"}, {"B1", "a"}, {"B2", "b"}});
    run();
    EXPECT_EQ(result(1).text(1, 0), "B1");
    EXPECT_EQ(result(1).text(2, 0), "A1");
    // Both source tables count as in use, since both hold data.
    EXPECT_EQ(ws.sourceTablesInUse, 2);
}

TEST_F(CompareExtractTest, NothingFoundLeavesTablesUnfinished)
{
    // No value matches, so the status changes to its nothing-found form and the result is left
    // without a header row.
    setQuery(1, {{"姓名"}, {"a"}, {"b"}, {""}});
    setSource(1, {{"序", "姓名"}, {"A1", "z"}});
    run();
    const Table &r = result(1);
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  未找到符合条件的项");
    EXPECT_EQ(r.headerRowCount(), 0);
    // The row count equals the query's four rows, blank value included.
    EXPECT_EQ(r.rowCount(), 4);
    EXPECT_EQ(r.columnCount(), 5); // the widest source table, an untouched 7 x 5 one
    // The query's header and values sit in column 1 of the unfinished result.
    EXPECT_EQ(r.text(0, 1), "姓名");
    EXPECT_EQ(r.text(2, 1), "b");
    // The sequence cell of an unfound row is shown in red.
    EXPECT_EQ(r.shownTextColour(1, 0), colours::red);
}

TEST_F(CompareExtractTest, CountsAddUpOverQueryTables)
{
    // Query table 1 finds "a", "b" and "c" and misses "x"; table 2 misses "y" and "z", so the
    // totals are three and three.
    setQuery(1, {{"姓名"}, {"a"}, {"b"}, {"c"}, {"x"}});
    setQuery(2, {{"姓名"}, {"y"}, {"z"}});
    setSource(1, {{"序", "姓名"}, {"A1", "a"}, {"A2", "b"}, {"A3", "c"}});
    ws.query().tabNames[1] = "第二页";
    run();
    EXPECT_EQ(ws.statusLine.text, foundStatus(3, 3));
    // Table 2 found nothing, yet it is finished with a header row and numbering column, because
    // the run found values elsewhere.
    EXPECT_EQ(result(2).headerRowCount(), 1);
    EXPECT_EQ(result(2).text(0, result(2).columnCount() - 1), "备注序号");
    EXPECT_EQ(result(2).text(2, 1), "z");
    // The result tab takes the name of its query tab.
    EXPECT_EQ(ws.result().tabNames[1], "第二页");
}

TEST_F(CompareExtractTest, MissingSourceHeaderStopsAtFirstVisit)
{
    // "a" is found in source table 1, but "b" is not, so the search goes on to source table 2,
    // whose missing header stops the run.
    setQuery(1, {{"姓名"}, {"a"}, {"b"}, {"c"}});
    setSource(1, {{"序", "姓名"}, {"A1", "a"}});
    setSource(2, {{"序", "别的"}, {"B1", "b"}});
    // Filled after the source tables; the order of setup does not matter to the run.
    setQuery(2, {{"姓名"}, {"a"}});
    run();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "温馨提示");
    EXPECT_EQ(ui.messages[0].text, messages::kSourceHeaderMissing);
    // "a" was found in table 1 before table 2 was ever visited; the table is finished with it.
    EXPECT_EQ(contents(result(1)), (Rows{{"序", "姓名", "备注序号"}, {"A1", "a", "1"}}));
    // The counts of what was finished, then what stopped the run, in red.
    EXPECT_EQ(ws.statusLine.text, foundStatus(1, 0) + "  被提取的文档中没有找到表列头“姓名”");
    EXPECT_EQ(ws.statusLine.textColour, colours::red);
    // The second query table is never reached.
    EXPECT_EQ(result(2).rowCount(), 7);
    EXPECT_EQ(result(2).text(0, 0), "");
    EXPECT_FALSE(ws.runInProgress);
}

// The run itself needs no window: two groups of tables in, result tables and an outcome out;
// where it is goes to its watcher, what it says is the caller's.
TEST(RunAsAFunction, TablesInResultsAndOutcomeOut)
{
    // Records each visiting call with its group and table number, and counts the searching calls,
    // so the test can check how the run reports progress.
    struct Watcher : RunProgress
    {
        std::vector<std::pair<Group, int>> visited;
        int searches = 0;
        void visiting(Group g, int table) override { visited.emplace_back(g, table); }
        void searching() override { ++searches; }
    };
    TableGroup query, source;
    fill(query.table(1), {{"姓名"}, {"a"}, {"b"}});
    query.box(1).checked = true;
    query.tabNames[0] = "名单";
    fill(source.table(1), {{"序", "姓名"}, {"A1", "a"}});
    source.box(1).checked = true;
    // One result table per table slot; results[0] belongs to query table 1.
    std::array<Table, kTablesPerGroup> results;
    FakeUi ui;
    Watcher watcher;
    RunRequest request;
    request.condition1 = "姓名";

    // The run takes the two groups, writes into results, and returns what happened without
    // touching any status line.
    const RunOutcome done = compareExtract(RunInput{query, source, 1, 1, {}}, results, ui, request, watcher);
    EXPECT_EQ(done.end, RunEnd::Done);
    EXPECT_FALSE(done.cancelled);
    // counts is a nullable holder: it is set when the run finishes and empty when a header is
    // missing.
    ASSERT_TRUE(done.counts);
    EXPECT_EQ(done.counts->found, 1);
    EXPECT_EQ(done.counts->notFound, 1);
    EXPECT_EQ(done.resultNames[0], "名单");
    // "b" is not found and is kept with an empty sequence cell, as in the workspace-driven run.
    EXPECT_EQ(contents(results[0]), (Rows{{"序", "姓名", "备注序号"}, {"A1", "a", "1"}, {"", "b", "2"}}));
    ASSERT_EQ(done.summary.tables.size(), 1u);
    EXPECT_EQ(done.summary.tables[0].name, "名单");
    EXPECT_EQ(done.summary.tables[0].values.found, 1);
    EXPECT_TRUE(ui.messages.empty());
    // Query table 1 is visited and then result table 1; there is only one search pass.
    EXPECT_EQ(watcher.visited, (std::vector<std::pair<Group, int>>{{Group::Query, 1}, {Group::Result, 1}}));
    EXPECT_EQ(watcher.searches, 1);

    // A missing header: the outcome says which side, nothing counted, no message shown.
    request.condition1 = "单位";
    // Clears the first run's results so the second run starts from empty tables.
    results = {};
    const RunOutcome stopped = compareExtract(RunInput{query, source, 1, 1, {}}, results, ui, request, watcher);
    // The query group has no "单位" header, so the end says it was the query side that failed.
    EXPECT_EQ(stopped.end, RunEnd::QueryHeaderMissing);
    EXPECT_FALSE(stopped.counts);
    // The failure text is carried in the summary for the caller to show; the run itself shows no
    // message.
    EXPECT_EQ(stopped.summary.failure, "需提取的文档中没有找到表列头“单位”");
    EXPECT_TRUE(ui.messages.empty());
}

// Every mode counts each query value (or pair) once for the summary: the summary sheet's columns
// are filled whichever way the run went.
TEST(RunAsAFunction, EveryModeCountsEachValueOnce)
{
    TableGroup query, source;
    // Four query rows: "a" and "b" exist in the source, the blank row is blank in both columns,
    // and "zz"/"u9" exists nowhere. That gives 3 looked for, 2 found, 1 not found and 1 blank in
    // every mode.
    fill(query.table(1), {{"姓名", "单位"}, {"a", "u1"}, {"", ""}, {"b", "u2"}, {"zz", "u9"}});
    query.box(1).checked = true;
    fill(source.table(1), {{"序", "姓名", "单位"}, {"A1", "a", "u1"}, {"A2", "b", "u2"}, {"A3", "c", "u3"}});
    source.box(1).checked = true;
    struct Case
    {
        RunMode mode;
        MatchOperator op1, op2;
        const char *condition2;
        bool all;
    } cases[] = {
        {RunMode::FirstMatchEqual, MatchOperator::Equal, MatchOperator::Equal, "", false},
        {RunMode::AllEqual, MatchOperator::Equal, MatchOperator::Equal, "", true},
        {RunMode::Contains, MatchOperator::Contains, MatchOperator::Equal, "", false},
        {RunMode::FirstMatchTwo, MatchOperator::Equal, MatchOperator::Equal, "单位", false},
        {RunMode::AllTwo, MatchOperator::Equal, MatchOperator::Contains, "单位", false},
        {RunMode::ExclusionPerQuery, MatchOperator::NotEqual, MatchOperator::Equal, "", true},
        {RunMode::ExclusionOverAll, MatchOperator::NotContains, MatchOperator::Equal, "", false},
    };
    for (const Case &c : cases) {
        RunRequest request;
        request.condition1 = "姓名";
        request.condition2 = c.condition2;
        request.op1 = c.op1;
        request.op2 = c.op2;
        request.allMatches = c.all;
        request.options.exportSummary = true; // the exclusions mark what they found only for it
        // Checks that the request fields select the intended mode, so each case exercises a
        // different branch of the run.
        ASSERT_EQ(selectMode(request), c.mode);
        std::array<Table, kTablesPerGroup> results;
        FakeUi ui;
        // The base class serves as a watcher that records nothing.
        RunProgress quiet;
        const RunOutcome outcome = compareExtract(RunInput{query, source, 1, 1, {}}, results, ui, request, quiet);
        // Labels any failure below with the mode's number.
        SCOPED_TRACE(static_cast<int>(c.mode));
        ASSERT_EQ(outcome.summary.tables.size(), 1u);
        const ValueCounts &v = outcome.summary.tables[0].values;
        EXPECT_EQ(v.lookedFor, 3);
        EXPECT_EQ(v.found, 2);
        EXPECT_EQ(v.notFound, 1);
        EXPECT_EQ(v.blank, 1);
    }
}

TEST_F(CompareExtractTest, MissingHeadersSilentInBatchMode)
{
    setQuery(1, {{"姓名"}, {"a"}});
    // The source has no "姓名" header, which would raise a message box outside batch mode.
    setSource(1, {{"序", "别的"}, {"A1", "a"}});
    ws.settings.condition1.text = "姓名";
    ws.batchMode = true;
    // Batch runs go through runCompareExtract rather than the click handler.
    runCompareExtract(ws, ui);
    EXPECT_TRUE(ui.messages.empty());
    // The run leaves batchMode set and restores the operator control.
    EXPECT_TRUE(ws.batchMode);
    EXPECT_TRUE(ws.settings.operator1.enabled);
}

TEST_F(CompareExtractTest, QueryHeaderMissingLeavesResultUnfinished)
{
    // The query's only header is "别的", so condition 1 is missing on the query side.
    setQuery(1, {{"别的"}, {"a"}});
    setSource(1, {{"序", "姓名"}, {"A1", "a"}});
    run();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, messages::kQueryHeaderMissing);
    EXPECT_EQ(result(1).rowCount(), 2); // sized from the query table, then abandoned
    EXPECT_EQ(result(1).headerRowCount(), 0);
    // The status line keeps what the run began with and says what stopped it, in red, after the
    // message box has gone.
    EXPECT_EQ(ws.statusLine.text, "文档比对提取结果  需提取的文档中没有找到表列头“姓名”");
    EXPECT_EQ(ws.statusLine.textColour, colours::red);

    // Same workspace, now with the not-equal operator and a source lacking the header.
    setQuery(1, {{"姓名"}, {"a"}});
    setSource(1, {{"序", "名字"}, {"A1", "a"}});
    ws.settings.setOperator1(*operatorNamed("不等"));
    run();
    // In this mode the status shows only a found count, here 0, before the failure text.
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 0  被提取的文档中没有找到表列头“姓名”");
}

TEST_F(CompareExtractTest, TablesWithoutDataDropOut)
{
    // Rows 1 to 5 blank, data in row 6: no data; no higher table has data, so it is unticked.
    setQuery(2, {{"姓名"}, {""}, {" "}, {""}, {""}, {""}, {"a"}});
    setQuery(1, {{"姓名"}, {"a"}});
    setSource(1, {{"序", "姓名"}, {"A1", "a"}});
    // A source table whose only content is its sequence column has no data either.
    setSource(3, {{"序", ""}, {"C1", ""}});
    run();
    EXPECT_EQ(ws.queryTablesInUse, 1);
    // A query table found to have no data is unticked and disabled; for the source table only the
    // tick is checked.
    EXPECT_FALSE(ws.query().box(2).checked);
    EXPECT_FALSE(ws.query().box(2).enabled);
    EXPECT_EQ(ws.sourceTablesInUse, 1);
    EXPECT_FALSE(ws.source().box(3).checked);
}

TEST_F(CompareExtractTest, TickedQueryTableWithoutDataStillNamesResultTab)
{
    // Query table 1 is ticked but holds only a blank value; its data is in table 2.
    setQuery(1, {{"姓名"}, {""}});
    setQuery(2, {{"姓名"}, {"a"}});
    setSource(1, {{"序", "姓名"}, {"A1", "a"}});
    ws.query().tabNames[0] = "空表";
    run();
    // The result tab is still named from query table 1.
    EXPECT_EQ(ws.result().tabNames[0], "空表");
    // Result table 1 keeps its untouched seven blank rows, while table 2's result is filled.
    EXPECT_EQ(result(1).rowCount(), 7);
    EXPECT_EQ(result(1).text(0, 0), "");
    EXPECT_EQ(result(2).text(1, 0), "A1");
}

TEST_F(CompareExtractTest, ResultWidthFromWidestSourceThenTrimmed)
{
    setQuery(1, {{"姓名"}, {"a"}, {"q"}});
    setSource(1, {{"序", "姓名", "c2", "c3"}, {"A1", "a", "", ""}});
    // Filled without going through setSource, so its box is left as it was. Its nine columns widen
    // the result before trailing blank columns are cut away.
    fill(ws.source().table(2), {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, {"x"}});
    run();
    // Nothing under c2 and c3: trailing blank columns go, row 0 does not keep them.
    EXPECT_EQ(contents(result(1)), (Rows{{"序", "姓名", "备注序号"}, {"A1", "a", "1"}, {"", "q", "2"}}));
}

TEST_F(CompareExtractTest, ModeSelection)
{
    // Each case sets the two operator names, condition 2 and the all-matches box, and states the
    // mode these settings must select.
    struct Case
    {
        const char *op1, *op2, *cond2;
        bool all;
        RunMode mode;
    } cases[] = {
        {"等同", "等同", "", false, RunMode::FirstMatchEqual},
        {"等同", "等同", " ", true, RunMode::AllEqual},
        {"包含", "等同", "", true, RunMode::Contains},
        {"等同", "等同", "单位", false, RunMode::FirstMatchTwo},
        {"等同", "包含", "单位", false, RunMode::AllTwo},
        {"等同", "等同", "单位", true, RunMode::AllTwo},
        {"包含", "等同", "单位", false, RunMode::AllTwo},
        {"不等", "等同", "单位", true, RunMode::ExclusionPerQuery},
        {"不含", "等同", "", false, RunMode::ExclusionOverAll},
    };
    for (const auto &c : cases) {
        MatchSettings &s = ws.settings;
        s.setOperator1(*operatorNamed(c.op1));
        s.setOperator2(*operatorNamed(c.op2));
        s.condition2.text = c.cond2;
        s.allEqual.checked = c.all;
        // runRequestOf builds the request from the workspace settings, the same way a click would.
        EXPECT_EQ(selectMode(runRequestOf(ws)), c.mode) << c.op1 << c.op2 << c.cond2 << c.all;
    }
}

// The run looks values up in an index; what it extracts must be what a scan of every source
// table from row 0 finds, whatever duplicates and blanks the data holds.
TEST_F(CompareExtractTest, IndexedRunEqualsScan)
{
    // A fixed seed keeps the data the same on every run.
    std::mt19937 rng(7);
    // Words are zero to two parts long and may hold ASCII and full-width spaces, so the data has
    // blanks, values that strip to blank, and duplicates.
    auto word = [&] {
        static const char *parts[] = {"甲", "乙", "a", "b", " ", "　", "1"};
        std::string s;
        const int n = rng() % 3;
        for (int i = 0; i < n; ++i)
            s += parts[rng() % 7];
        return s;
    };
    Rows query{{"姓名"}};
    for (int i = 0; i < 60; ++i)
        query.push_back({word()});
    std::array<Rows, 2> sources;
    for (int s = 0; s < 2; ++s) {
        sources[s].push_back({"序", "姓名", "v"});
        for (int i = 0; i < 40; ++i)
            sources[s].push_back({std::string(1, static_cast<char>('A' + s)) + std::to_string(i + 1), word(), word()});
        setSource(s + 1, sources[s]);
    }
    setQuery(1, query);
    run();

    int found = 0, notFound = 0;
    const Table &r = result(1);
    // The reference scan strips spaces from the value, skips blank values, and takes the first row
    // in table order, starting from row 0, whose stripped name cell equals the value.
    for (std::size_t k = 1; k < query.size(); ++k) {
        const std::string value = stripSpaces(query[k][0]);
        const std::vector<std::string> *match = nullptr;
        for (int s = 0; s < 2 && !match && !value.empty(); ++s)
            for (const auto &row : sources[s])
                if (stripSpaces(row[1]) == value) {
                    match = &row;
                    break;
                }
        if (match) {
            ++found;
            EXPECT_EQ(r.text(static_cast<int>(k), 0), (*match)[0]) << k;
        } else {
            // Blank values are left out of the not-found count, as the run's own status does.
            notFound += value.empty() ? 0 : 1;
            EXPECT_EQ(r.text(static_cast<int>(k), 0), "") << k;
            // The guard keeps the colour lookup inside the result when it holds fewer rows than
            // the query.
            if (static_cast<int>(k) < r.rowCount()) {
                EXPECT_EQ(r.shownTextColour(static_cast<int>(k), 1), colours::red) << k;
            }
        }
    }
    EXPECT_EQ(ws.statusLine.text, foundStatus(found, notFound));
}

TEST_F(CompareExtractTest, AllEqualTakesEveryMatchAndMarksRuns)
{
    setQuery(1, {{"姓名"}, {"A"}, {"B"}});
    // "A" appears in rows A2 and A4, with B between them in A3.
    setSource(1, {{"序", "姓名"}, {"A1", "x"}, {"A2", "A"}, {"A3", "B"}, {"A4", "A"}});
    ws.settings.allEqual.checked = true;
    run();
    const Table &r = result(1);
    // Matches are listed by query value, and within a value in source row order, so A4 comes
    // before A3.
    EXPECT_EQ(contents(r), (Rows{{"序", "姓名", "备注序号"}, {"A2", "A", "1"}, {"A4", "A", "2"}, {"A3", "B", "3"}}));
    // The two consecutive rows for "A" form a run: both get blue text and one shared background
    // colour.
    EXPECT_EQ(r.shownTextColour(1, 1), colours::blue);
    EXPECT_EQ(r.shownTextColour(2, 1), colours::blue);
    ASSERT_TRUE(r.cellBackColour(1, 1).has_value());
    EXPECT_EQ(r.cellBackColour(1, 1), r.cellBackColour(2, 1));
    EXPECT_FALSE(r.cellBackColour(3, 1).has_value()); // B follows A: no run
    // In all-matches mode the status shows only the found count.
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 3");
}

TEST_F(CompareExtractTest, AllEqualTableThatFindsNothingIsNumberedButNotFinished)
{
    setQuery(1, {{"姓名"}, {"A"}});
    // Query table 2 finds nothing: "zz" is absent and the other value is blank.
    setQuery(2, {{"姓名"}, {"zz"}, {""}});
    setSource(1, {{"序", "姓名"}, {"A1", "A"}});
    ws.settings.allEqual.checked = true;
    run();
    const Table &r2 = result(2);
    // The table gets its numbering column but no header row, and keeps its three query rows.
    EXPECT_EQ(r2.headerRowCount(), 0);
    EXPECT_EQ(r2.text(0, r2.columnCount() - 1), "备注序号");
    EXPECT_EQ(r2.rowCount(), 3);
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 1");
}

TEST_F(CompareExtractTest, AllEqualNothingFound)
{
    setQuery(1, {{"姓名"}, {"A"}});
    setSource(1, {{"序", "姓名"}, {"A1", "B"}});
    ws.settings.allEqual.checked = true;
    run();
    // No table found anything, so the nothing-found status is shown and the result stays
    // unfinished.
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  未找到符合条件的项");
    EXPECT_EQ(result(1).headerRowCount(), 0);
}

TEST_F(CompareExtractTest, ContainsMatchesSubstringsAndDropsRepeatedRows)
{
    // Values "12", "A B" and "1" under the contains operator; rows found a second time are
    // dropped.
    setQuery(1, {{"姓名"}, {"12"}, {"A B"}, {"1"}});
    setSource(
        1, {{"序", "姓名"}, {"A1", "120"}, {"A2", "A12B"}, {"A3", " "}, {"A4", "x"}, {"A5", "AB"}, {"A6", "a12"}});
    // Choosing contains with all matches off still selects the contains mode, as in the mode
    // selection table.
    ws.settings.setOperator1(*operatorNamed("包含"));
    run();
    // 12 finds A1, A2, A6; "A B" finds A2 again and A5; 1 finds A1, A2, A6 again: repeats removed.
    EXPECT_EQ(contents(result(1)),
        (Rows{{"序", "姓名", "备注序号"}, {"A1", "120", "1"}, {"A2", "A12B", "2"}, {"A6", "a12", "3"},
            {"A5", "AB", "4"}}));
    // Only the four distinct rows are counted.
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 4");
}

// Access and deep-extracted tables number their rows 1, 2, … without a letter: rows of two
// tables that share a number are different rows, and only a row found again goes.
TEST_F(CompareExtractTest, RepeatedRowsAreTheSameSourceRowNotTheSameNumber)
{
    setQuery(1, {{"姓名"}, {"王"}, {"王五"}});
    setSource(1, {{"序", "姓名"}, {"1", "王五"}, {"2", "李四"}});
    setSource(2, {{"序", "姓名"}, {"1", "王二"}, {"2", "王五"}});
    ws.settings.setOperator1(*operatorNamed("包含"));
    run();
    // 王 finds 1 of table 1, then 1 and 2 of table 2; 王五 finds those rows again.
    EXPECT_EQ(contents(result(1)),
        (Rows{{"序", "姓名", "备注序号"}, {"1", "王五", "1"}, {"1", "王二", "2"}, {"2", "王五", "3"}}));
    // The count is of distinct source rows, not of matches.
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 3");

    // Reuses the sources above; not-equal with all matches selects the per-query exclusion.
    setQuery(1, {{"姓名"}, {"李四"}});
    ws.settings.setOperator1(*operatorNamed("不等"));
    ws.settings.allEqual.checked = true;
    run();
    // Every row whose name differs from "李四" is kept, including two rows that share the number 1
    // but come from different tables.
    EXPECT_EQ(contents(result(1)),
        (Rows{{"序", "姓名", "备注序号"}, {"1", "王五", "1"}, {"1", "王二", "2"}, {"2", "王五", "3"}}));
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 3");
}

// A query value contained in the header text finds every source table's header row: the first
// stays (as any row a value finds), the other tables' are repeats of it and go, lowering the total.
TEST_F(CompareExtractTest, ContainsKeepsOneHeaderRowOfSeveralTables)
{
    // "名" is contained in the header "姓名" of each of the three source tables; "王" finds A1 and B1.
    setQuery(1, {{"姓名"}, {"名"}, {"王"}});
    setSource(1, {{"临时序号", "姓名"}, {"A1", "王五"}, {"A2", "李四"}});
    setSource(2, {{"临时序号", "姓名"}, {"B1", "王二"}});
    setSource(3, {{"临时序号", "姓名"}, {"C1", "赵六"}});
    ws.settings.setOperator1(*operatorNamed("包含"));
    run();
    // Only table 1's header row is kept as a found row; the copies from tables 2 and 3 are dropped
    // as repeats.
    EXPECT_EQ(contents(result(1)),
        (Rows{{"临时序号", "姓名", "备注序号"}, {"临时序号", "姓名", "1"}, {"A1", "王五", "2"}, {"B1", "王二", "3"}}));
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 3");
}

// A Word table under a title has its header in row 1 or 2; the result's column 0 is still headed
// by the sequence column's heading, not by the header row's number.
TEST_F(CompareExtractTest, HeaderBelowTheFirstRowKeepsTheSequenceHeading)
{
    setQuery(1, {{"姓名"}, {"王五"}});
    Table &source = ws.source().table(1);
    // A title row sits above the header, so the header is in row 1.
    fill(source, {{"名单"}, {"姓名", "单位"}, {"王五", "一厂"}});
    // The result heading asserted below comes from this added sequence column.
    addSequenceColumn(source, "");
    ws.source().box(1) = CheckBox{"", true, true};
    for (const char *op : {"等同", "包含", "不含"}) {
        ws.settings.setOperator1(*operatorNamed(op));
        // For not-contains, the value "李" leaves the "王五" row in place; the other operators look
        // up "王五" directly.
        setQuery(1, {{"姓名"}, {std::string(op) == "不含" ? "李" : "王五"}});
        run();
        EXPECT_EQ(result(1).text(0, 0), "临时序号") << op;
        EXPECT_EQ(result(1).text(1, 1), "王五") << op;
    }
}

TEST_F(CompareExtractTest, ContainsIsCaseSensitiveAndWholeCharacter)
{
    // "中" is E4 B8 AD; "文" is E6 96 87: the bytes AD E6 straddle the two and must not match
    // anything that is not those characters.
    setQuery(1, {{"姓名"}, {"ab"}, {"\xAD\xE6"}});
    setSource(1, {{"序", "姓名"}, {"A1", "AB"}, {"A2", "中文"}});
    ws.settings.setOperator1(*operatorNamed("包含"));
    run();
    // Neither value is found, yet the contains mode still finishes the table with a header row,
    // unlike the first-match mode when nothing is found.
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 0");
    EXPECT_EQ(result(1).headerRowCount(), 1);
}

TEST_F(CompareExtractTest, ContainsSearchesAdditionsOnlyWhenTicked)
{
    for (bool ticked : {false, true}) {
        Workspace fresh;
        ws = std::move(fresh);
        setQuery(1, {{"姓名"}, {"甲"}});
        // With additions, "甲" finds A1, "丙" is contained in A2's "丙丁", and "戊" finds A3.
        setSource(1, {{"序", "姓名"}, {"A1", "甲乙"}, {"A2", "丙丁"}, {"A3", "戊"}});
        ws.settings.setOperator1(*operatorNamed("包含"));
        // Two addition lines separated by CRLF; the space after "丙" is stripped.
        ws.additionsText = "丙 \r\n戊";
        ws.includeAdditionsBox.checked = ticked;
        run();
        // Without the additions only A1 is found; with them, the three rows.
        EXPECT_EQ(ws.statusLine.text, std::string(status::kFoundPrefix) + (ticked ? "3" : "1"));
        if (ticked) {
            EXPECT_EQ(result(1).text(2, 0), "A2");
            EXPECT_EQ(result(1).text(3, 0), "A3");
        }
    }
}

TEST_F(CompareExtractTest, TwoConditionsFirstMatch)
{
    struct Case
    {
        const char *op2, *conjunction;
        Rows query;
        // Body rows are compared after the header row and the numbering column are removed.
        Rows expectedBody; // result rows 1.. without the numbering column
        const char *status;
    } cases[] = {
        // and: both cells must equal the pair.
        {"等同", "and", {{"姓名", "单位"}, {"张三", "乙"}, {"张三", "丙"}}, {{"B2", "张三", "乙"}, {"", "张三", "丙"}},
            "§文档比对提取结果§  共找到项: 1   未找到项: 1  空查找内容不在统计内"},
        // or with a blank 单位: a row passes on 姓名 or on its own blank 单位.
        {"等同", "or", {{"姓名", "单位"}, {"李四", ""}}, {{"B3", "王五"}},
            "§文档比对提取结果§  共找到项: 1   未找到项: 0  空查找内容不在统计内"},
        // contains on condition 2.
        {"包含", "and", {{"姓名", "单位"}, {"张三", "乙"}}, {{"B2", "张三", "乙方"}},
            "§文档比对提取结果§  共找到项: 1"},
    };
    for (const auto &c : cases) {
        Workspace fresh;
        ws = std::move(fresh);
        setQuery(1, c.query);
        setSource(1,
            {{"序", "姓名", "单位"}, {"B1", "张三", "甲"}, {"B2", "张三", std::string(c.op2) == "包含" ? "乙方" : "乙"},
                {"B3", "王五", ""}, {"B4", "李四", "丁"}});
        ws.settings.condition2.text = "单位";
        ws.settings.condition2.enabled = true;
        ws.settings.setOperator2(*operatorNamed(c.op2));
        ws.settings.setConjunction(std::string_view(c.conjunction) == "or" ? Conjunction::Or : Conjunction::And);
        run();
        Rows body = contents(result(1));
        body.erase(body.begin());
        for (auto &row : body)
            row.pop_back(); // 备注序号
        EXPECT_EQ(body, c.expectedBody) << c.op2 << c.conjunction;
        EXPECT_EQ(ws.statusLine.text, c.status) << c.op2 << c.conjunction;
        // The condition text joins operator 1, the conjunction and operator 2.
        EXPECT_EQ(ws.conditionText, std::string("等同") + c.conjunction + c.op2);
    }
}

TEST_F(CompareExtractTest, TwoConditionsPairsStartBelowConditionOneHeader)
{
    // Header 2 in row 1, header 1 in row 0: row 1's condition-2 cell, the header text, is value 2.
    setQuery(1, {{"姓名", ""}, {"张三", "单位"}});
    setSource(1, {{"序", "姓名", "单位"}, {"B1", "张三", "单位"}});
    ws.settings.condition2.text = "单位";
    ws.settings.allEqual.checked = true; // all matches
    run();
    EXPECT_EQ(result(1).text(1, 0), "B1");
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 1");
}

TEST_F(CompareExtractTest, TwoConditionsAllMatchesMarksRunsOfEqualPairs)
{
    setQuery(1, {{"姓名", "单位"}, {"张三", "甲"}});
    setSource(1,
        {{"序", "姓名", "单位"}, {"B1", "张三", "甲"}, {"B2", "张三", "甲"}, {"B3", "张三", "乙"},
            {"B4", "李四", "丙"}});
    ws.settings.condition2.text = "单位";
    // The comparison is always true, so the conjunction is Or.
    ws.settings.setConjunction(std::string_view("or") == "or" ? Conjunction::Or : Conjunction::And);
    ws.settings.setOperator2(*operatorNamed("包含"));
    run();
    const Table &r = result(1);
    // With or, B1 to B3 pass on "张三" alone; B4 fails both conditions.
    EXPECT_EQ(contents(r),
        (Rows{{"序", "姓名", "单位", "备注序号"}, {"B1", "张三", "甲", "1"}, {"B2", "张三", "甲", "2"},
            {"B3", "张三", "乙", "3"}}));
    // B1 and B2 hold the same pair: a run; B3 differs in 单位.
    EXPECT_EQ(r.shownTextColour(1, 1), colours::blue);
    EXPECT_EQ(r.shownTextColour(2, 2), colours::blue);
    ASSERT_TRUE(r.cellBackColour(1, 1).has_value());
    EXPECT_EQ(r.cellBackColour(1, 1), r.cellBackColour(2, 2));
    EXPECT_FALSE(r.cellBackColour(3, 1).has_value());
}

TEST_F(CompareExtractTest, TwoConditionsMissingHeaders)
{
    // The query has no "单位" column, so condition 2's header is missing on the query side.
    setQuery(1, {{"姓名"}, {"张三"}});
    setSource(1, {{"序", "姓名", "单位"}, {"B1", "张三", "甲"}});
    ws.settings.condition2.text = "单位";
    run();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, messages::kQueryHeaderMissing);

    Workspace fresh;
    ws = std::move(fresh);
    ui.messages.clear();
    setQuery(1, {{"姓名", "单位"}, {"张三", "甲"}});
    setSource(1, {{"序", "姓名", "单位"}, {"B1", "张三", "甲"}});
    // Source table 2 lacks "单位", so the failure is on the source side.
    setSource(2, {{"序", "姓名"}, {"C1", "李四"}});
    ws.settings.condition2.text = "单位";
    ws.settings.allEqual.checked = true;
    run();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, messages::kSourceHeaderMissing);
}

TEST_F(CompareExtractTest, ExclusionNotEqual)
{
    setQuery(1, {{"姓名"}, {"A"}, {"B"}});
    // S3's blank name differs from every query value, so the blank row is kept.
    setSource(1, {{"序", "姓名"}, {"S1", "A"}, {"S2", "C"}, {"S3", ""}, {"S4", "B"}, {"S5", "D"}});
    ws.settings.setOperator1(*operatorNamed("不等"));
    run();
    EXPECT_EQ(
        contents(result(1)), (Rows{{"序", "姓名", "备注序号"}, {"S2", "C", "1"}, {"S3", "", "2"}, {"S5", "D", "3"}}));
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 3");
    // The query tab was left unnamed here, and the result tab is named "表一".
    EXPECT_EQ(ws.result().tabNames[0], "表一");
}

TEST_F(CompareExtractTest, ExclusionNotContainsIgnoresAsciiCase)
{
    setQuery(1, {{"姓名"}, {"ab"}});
    // Not-contains drops S1, S2 and S3 whatever the ASCII case of their letters, leaving only S4
    // below the header.
    setSource(1, {{"序", "姓名"}, {"S1", "XABY"}, {"S2", "xaby"}, {"S3", "abc"}, {"S4", "Z"}});
    ws.settings.setOperator1(*operatorNamed("不含"));
    run();
    EXPECT_EQ(result(1).rowCount(), 2);
    EXPECT_EQ(result(1).text(1, 0), "S4");

    Workspace fresh;
    ws = std::move(fresh);
    setQuery(1, {{"姓名"}, {" "}, {""}});
    // A title row "x" sits above the header, which is in row 1.
    setSource(1, {{"x"}, {"序", "姓名"}, {"S1", "a"}, {"S2", "b"}});
    ws.settings.setOperator1(*operatorNamed("不含"));
    run();
    // Only blank values: every row below the header row, nothing above or at it.
    EXPECT_EQ(contents(result(1)), (Rows{{"序", "姓名", "备注序号"}, {"S1", "a", "1"}, {"S2", "b", "2"}}));
}

TEST_F(CompareExtractTest, ExclusionPerQueryTable)
{
    // In the per-query exclusion, each result is built from its own query table's values against
    // all source tables.
    setQuery(1, {{"姓名"}, {"A"}});
    setQuery(2, {{"姓名"}, {"B"}});
    setSource(1, {{"序", "姓名"}, {"S1", "A"}, {"S2", "B"}});
    setSource(2, {{"序", "姓名"}, {"T1", "A"}, {"T2", "C"}});
    ws.settings.setOperator1(*operatorNamed("不等"));
    ws.settings.allEqual.checked = true;
    run();
    // Query 1 excludes "A" and query 2 excludes "B", so 2 plus 3 rows make the total of 5.
    EXPECT_EQ(contents(result(1)), (Rows{{"序", "姓名", "备注序号"}, {"S2", "B", "1"}, {"T2", "C", "2"}}));
    EXPECT_EQ(
        contents(result(2)), (Rows{{"序", "姓名", "备注序号"}, {"S1", "A", "1"}, {"T1", "A", "2"}, {"T2", "C", "3"}}));
    EXPECT_EQ(result(1).shownTextColour(1, 1), colours::blue);
    EXPECT_TRUE(result(1).cellBackColour(1, 1).has_value());
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 5");
}

TEST_F(CompareExtractTest, ExclusionOverAllQueryTables)
{
    setQuery(1, {{"姓名"}, {"A"}});
    setQuery(2, {{"姓名"}, {"B"}});
    setSource(1, {{"序", "姓名"}, {"S1", "A"}, {"S2", "B"}, {"S3", "C"}, {"S4", "甲"}});
    // Source table 2 is left empty, so result table 2 stays untouched below.
    setSource(3, {{"序", "姓名"}, {"U1", "D"}, {"U2", "B"}});
    ws.settings.setOperator1(*operatorNamed("不等"));
    // The addition "甲" joins the excluded values "A" and "B".
    ws.additionsText = "甲\r\n";
    ws.includeAdditionsBox.checked = true;
    run();
    // In this mode each result table comes from the source table with the same number, not from a
    // query table.
    EXPECT_EQ(contents(result(1)), (Rows{{"序", "姓名", "备注序号"}, {"S3", "C", "1"}}));
    EXPECT_EQ(contents(result(3)), (Rows{{"序", "姓名", "备注序号"}, {"U1", "D", "1"}}));
    EXPECT_EQ(result(2).text(0, 0), "");
    // No run marking in this mode.
    EXPECT_FALSE(result(1).cellBackColour(1, 1).has_value());
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 2");
}

TEST_F(CompareExtractTest, ExclusionAbortStillNumbersLaterTables)
{
    setQuery(1, {{"姓名"}, {"A"}});
    // Query table 2's header is missing, which stops the run partway.
    setQuery(2, {{"别的"}, {"B"}});
    setQuery(3, {{"姓名"}, {"C"}});
    setSource(1, {{"序", "姓名"}, {"S1", "A"}, {"S2", "B"}});
    ws.settings.setOperator1(*operatorNamed("不含"));
    ws.settings.allEqual.checked = true;
    ws.batchMode = true;
    ws.settings.condition1.text = "姓名";
    runCompareExtract(ws, ui);
    // The header-missing message is shown even in batch mode for this exclusion run.
    ASSERT_EQ(ui.messages.size(), 1u); // shown in batch runs too
    EXPECT_EQ(ui.messages[0].text, messages::kQueryHeaderMissing);
    EXPECT_EQ(contents(result(1)), (Rows{{"序", "姓名", "备注序号"}, {"S2", "B", "1"}}));
    EXPECT_EQ(result(3).text(0, result(3).columnCount() - 1), "备注序号");
    // Result table 3 still gets its numbering column: its untouched rows 1 to 6 are numbered 1 to
    // 6.
    EXPECT_EQ(result(3).text(6, result(3).columnCount() - 1), "6");
}

// The all-matches modes find rows through indexes and a multi-pattern matcher; what they extract,
// and in which order, must be what testing every row of every table for every value gives.
TEST_F(CompareExtractTest, AllMatchesModesEqualScan)
{
    std::mt19937 rng(11);
    auto word = [&] {
        static const char *parts[] = {"甲", "a", "b", " ", "1"};
        std::string s;
        const int n = rng() % 3;
        for (int i = 0; i < n; ++i)
            s += parts[rng() % 5];
        return s;
    };
    // Reference test: equal compares the stripped texts exactly, while contains needs a non-empty
    // cell that contains the value as whole characters.
    auto holds = [](const std::string &op, const std::string &t, const std::string &v) {
        return op == "等同" ? t == v : !t.empty() && containsWhole(t, v);
    };
    struct Case
    {
        const char *op1, *op2, *conjunction;
        bool two;
    } cases[] = {{"包含", "等同", "and", false}, {"等同", "等同", "or", true}, {"等同", "包含", "and", true},
        {"包含", "包含", "or", true}, {"包含", "等同", "and", true}};
    for (const auto &c : cases) {
        Workspace fresh;
        ws = std::move(fresh);
        Rows query{{"姓名", "单位"}};
        for (int i = 0; i < 25; ++i)
            query.push_back({word(), word()});
        std::array<Rows, 2> sources;
        for (int s = 0; s < 2; ++s) {
            sources[s].push_back({"序", "姓名", "单位"});
            for (int i = 0; i < 30; ++i)
                sources[s].push_back({std::string(1, static_cast<char>('A' + s)) + std::to_string(i), word(), word()});
            setSource(s + 1, sources[s]);
        }
        setQuery(1, query);
        ws.settings.setOperator1(*operatorNamed(c.op1));
        ws.settings.setOperator2(*operatorNamed(c.op2));
        ws.settings.setConjunction(std::string_view(c.conjunction) == "or" ? Conjunction::Or : Conjunction::And);
        ws.settings.condition2.text = c.two ? "单位" : "";
        ws.settings.allEqual.checked = true;
        run();

        std::vector<std::string> expected;
        std::set<std::string> seen;
        for (std::size_t k = 1; k < query.size(); ++k) {
            const std::string v1 = stripSpaces(query[k][0]), v2 = stripSpaces(query[k][1]);
            // A query row is skipped only when every value it uses is blank.
            if (v1.empty() && (!c.two || v2.empty()))
                continue;
            // The scan walks every source row in table order, header rows included, for each query
            // row in order.
            for (const Rows &src : sources)
                for (const auto &row : src) {
                    const bool h1 = holds(c.op1, stripSpaces(row[1]), v1);
                    const bool pass = !c.two                  ? h1
                        : std::string(c.conjunction) == "and" ? h1 && holds(c.op2, stripSpaces(row[2]), v2)
                                                              : h1 || holds(c.op2, stripSpaces(row[2]), v2);
                    // The contains mode lists a source row once, at its first value.
                    if (pass && (c.two || seen.insert(row[0]).second))
                        expected.push_back(row[0]);
                }
        }
        std::vector<std::string> got;
        const Table &r = result(1);
        // A run that finds nothing leaves no header row, so nothing is collected and the result
        // matches an empty expected list.
        if (r.headerRowCount() == 1)
            for (int row = 1; row < r.rowCount(); ++row)
                got.emplace_back(r.text(row, 0));
        EXPECT_EQ(got, expected) << c.op1 << c.op2 << c.conjunction << c.two;
    }
}
