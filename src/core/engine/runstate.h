#pragma once

// What one compare-extract run keeps while it lasts, shared by its modes.

#include <array>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/compareextract.h"
#include "engine/equalindex.h"
#include "engine/keyfolding.h"
#include "engine/similarity.h"
#include "model/ui.h"

namespace tabrimo::run
{
// One condition column of a source table. The tables do not change during a run (the window
// takes no edits meanwhile), so its header and index hold for every visit.
struct ConditionColumn
{
    std::optional<HeaderCell> header;
    std::unique_ptr<EqualIndex> index; // space-stripped texts, equality lookups

    // Rows whose text contains each distinct value of the current query table, in row order:
    // rows of value id v are hitRows[hitOffsets[v] .. hitOffsets[v + 1]).
    bool hitsReady = false;
    std::vector<std::int32_t> hitOffsets;
    std::vector<std::int32_t> hitRows;
    std::vector<std::int32_t> nonBlankRows; // what a blank value is "contained" in

    // 相似匹配: the index over the rows' keys, built once per run.
    std::unique_ptr<SimilarityIndex> similar;
};

struct SourceState
{
    bool looked = false;
    std::array<ConditionColumn, 2> conditions;
};

// The distinct non-blank values of one condition of the current query table, for contains
// searches. id[k] is the distinct id of value k, -1 for a blank value.
struct ValueSet
{
    std::vector<std::string_view> distinct;
    std::vector<std::int32_t> id;
};

struct RunState
{
    // The request is the caller's, for the whole run: its options reach the folding by reference.
    RunState(const RunInput &input, std::array<Table, kTablesPerGroup> &resultTables, RunProgress &watcher,
        const RunRequest &runRequest)
        : in(input)
        , results(resultTables)
        , progress(watcher)
        , request(runRequest)
        , folder(runRequest.options)
    {
    }
    const RunInput &in;
    std::array<Table, kTablesPerGroup> &results;
    RunProgress &progress;
    RunOutcome outcome;
    std::mt19937 random; // the highlight colours of runs of equal rows
    Table &result(int number) { return results[number - 1]; }
    // A table's counts are complete: what the status line states after it.
    void counted() { outcome.counts = RunCounts{mode, found, notFound, total}; }

    RunMode mode = RunMode::FirstMatchEqual;
    const RunRequest &request;
    const KeyFolder folder;             // the texts as the request's options compare them
    std::array<std::string, 2> headers; // condition headers, space-stripped
    bool twoConditions = false;
    int found = 0;
    int notFound = 0;
    int total = 0;
    bool abort = false;
    int resultWidth = 0;                    // the widest of the ten source tables
    std::array<int, 2> lastColumns{{0, 0}}; // condition columns of the last source table visited
    std::array<SourceState, kTablesPerGroup> sources;
};

void copyRow(const Table &from, int fromRow, Table &to, int toRow);
// A source table's header row as the result's row 0; a sequence column keeps its heading there
// (the header row's own cell holds its row number when the header is not in row 0).
void copyHeaderRow(const Table &from, int headerRow, Table &to);
bool rowEmptyFromColumn1(const Table &t, int row);
std::string stripped(std::string_view text);
Rgb drawHighlight(RunState &st);
// Looks up the run's condition headers in source table s once per run; false when one is missing.
bool lookUpSourceHeaders(RunState &st, int s);
const EqualIndex &equalIndex(RunState &st, int s, int condition);
const SimilarityIndex &similarityIndex(RunState &st, int s, int condition);
// The values as the match options compare them (the same texts when no option folds).
std::vector<std::string> foldedValues(const RunState &st, const std::vector<std::string> &values);
// Counts of the summary for query table `table`, created on first use.
RunSummary::TableCounts &summaryCounts(RunState &st, int table);
// The query values below the header cell, space-stripped.
std::vector<std::string> queryValues(const Table &query, const HeaderCell &header, int column);
// The addition list's lines, when the run includes them.
void appendAdditions(const RunState &st, std::vector<std::string> &values);

// The exclusion modes take over the run after the table scan.
void runExclusion(Ui &ui, RunState &st, bool perQueryTable);
} // namespace tabrimo::run
