#pragma once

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

// One compare-extract run over the ticked query and source tables into the result tables: the
// tables, the status line and the summary of the last run change; the panel is the caller's.
void compareExtract(Workspace &ws, Ui &ui, const RunRequest &request);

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
// Where a result row came from: its source table and row there.
using RowOrigin = std::uint64_t;
inline RowOrigin rowOrigin(int sourceTable, int row)
{
    return (static_cast<RowOrigin>(static_cast<std::uint32_t>(sourceTable)) << 32) | static_cast<std::uint32_t>(row);
}
// Finishing: fixed header row, trailing blank rows and columns removed, widths fitted. With
// `dedupeTotal`, rows that are a source row found again (the same origin as an earlier row,
// `origins` by result row) go too, each lowering the total.
void finishResultTable(
    Table &result, Ui &ui, int *dedupeTotal = nullptr, const std::vector<RowOrigin> *origins = nullptr);
// Numbering: a "备注序号" column counting the rows, column 0 marked as the sequence column.
void numberResultTable(Table &result);
} // namespace tabrimo
