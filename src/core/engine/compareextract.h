#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtexts.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
// How a run matches query values with source rows, chosen from what it is asked.
enum class RunMode
{
    FirstMatchEqual,   // 等同, one condition, first match
    AllEqual,          // 等同 with 所有等同 ticked
    Contains,          // 包含, one condition
    FirstMatchTwo,     // two conditions, both 等同, first match
    AllTwo,            // two conditions, every other combination
    ExclusionPerQuery, // 不等 / 不含 with 分表提取 ticked
    ExclusionOverAll,  // 不等 / 不含 over all query tables
};

// What a run is asked to do: the settings of the panel (or of the command line) as values.
struct RunRequest
{
    std::string condition1; // the header of the first condition column, as typed
    std::string condition2; // the second's; blank for one condition
    MatchOperator op1 = MatchOperator::Equal;
    MatchOperator op2 = MatchOperator::Equal;
    Conjunction join = Conjunction::And;
    bool allMatches = false;       // 所有等同, or 分表提取 with the exclusion operators
    bool includeAdditions = false; // 含增添: the addition list joins the query values
    MatchOptions options;
};

RunMode selectMode(const RunRequest &request);

// What stops a run before it starts: no ticked table on a side, or no condition header.
enum class RunRefusal
{
    NoQueryTable,
    NoSourceTable,
    NoTables,
    NoCondition,
};
// Checks the ticks of both groups and the request; nothing when the run can start.
std::optional<RunRefusal> refusalOf(const TableGroup &query, const TableGroup &source, const RunRequest &request);

// What a run reads: the two upper groups (tables, tab names, ticks), how many tables of each
// take part (the highest with data), and the addition list.
struct RunInput
{
    const TableGroup &query;
    const TableGroup &source;
    int queryTablesInUse = 0;
    int sourceTablesInUse = 0;
    std::string_view additions; // the addition list's lines, for a request that includes them
};

enum class RunEnd
{
    Done,
    QueryHeaderMissing,  // a ticked query table has no condition header
    SourceHeaderMissing, // a ticked source table has no condition header
};

// What the run found, for the status line: the first-match modes count values found and not
// found, the others the rows extracted.
struct RunCounts
{
    RunMode mode = RunMode::FirstMatchEqual;
    int found = 0;
    int notFound = 0;
    int total = 0;
};

// The end of a run besides the result tables it filled.
struct RunOutcome
{
    RunEnd end = RunEnd::Done;
    bool cancelled = false; // the person cancelled it (its result tables are half filled)
    // The per-query-table exclusion stops with its message also in a batch; other runs leave a
    // batch's missing header to its list of failed pairs.
    bool tellEvenInBatch = false;
    // The counts as far as they were complete when the run ended: nothing before the first
    // query table was counted or while the one that stopped was still being searched.
    std::optional<RunCounts> counts;
    // The result tables named after the query table they answer; empty names stay as they are.
    std::array<std::string, kTablesPerGroup> resultNames;
    RunSummary summary; // summary.failure says why a run stopped at a missing header
};

// Told where a run is, so that a window can follow it; the run itself shows nothing.
class RunProgress
{
public:
    virtual ~RunProgress() = default;
    // The run is at this table of the group (the result group: the table it fills).
    virtual void visiting(Group, int /*table*/) { }
    // A table's values are collected and its search begins.
    virtual void searching() { }
};

// One compare-extract run over the ticked query and source tables of `input` into `results`
// (cleared by the caller): a function of its input, which shows nothing. `ui` gives the run its
// progress bar, its yields and cancelling, and the text widths that fit the result columns.
RunOutcome compareExtract(const RunInput &input, std::array<Table, kTablesPerGroup> &results, Ui &ui,
    const RunRequest &request, RunProgress &progress);

// Building blocks shared by the run's modes.
struct HeaderCell
{
    int row = -1;
    int column = -1;
};
// The first cell, row by row and left to right, whose space-stripped text equals the
// space-stripped header.
std::optional<HeaderCell> findHeader(const Table &table, std::string_view strippedHeader);
// A query table has data when one of its cells in rows 1..5 is not blank; a source table is
// judged without its sequence column 0.
bool hasData(const Table &table, int firstColumn);
// Where a result row came from: its source table and row there, and whether that row is the
// table's header row.
using RowOrigin = std::uint64_t;
inline constexpr RowOrigin kHeaderRowOrigin = RowOrigin{1} << 63;
inline RowOrigin rowOrigin(int sourceTable, int row, bool headerRow = false)
{
    return (static_cast<RowOrigin>(static_cast<std::uint32_t>(sourceTable)) << 32) | static_cast<std::uint32_t>(row)
        | (headerRow ? kHeaderRowOrigin : 0);
}
// Finishing: fixed header row, trailing blank rows and columns removed, widths fitted. With
// `dedupeTotal`, rows that are a source row found again (the same origin as an earlier row,
// `origins` by result row) go too, and so do copies of a source table's header row whose column 0
// repeats an earlier row's (another table's header found again), each lowering the total.
void finishResultTable(
    Table &result, Ui &ui, int *dedupeTotal = nullptr, const std::vector<RowOrigin> *origins = nullptr);
// Numbering: a "备注序号" column counting the rows, column 0 marked as the sequence column.
void numberResultTable(Table &result);
} // namespace tabrimo
