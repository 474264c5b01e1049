// The parts every mode of the run is built from.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_set>

#include "engine/runstate.h"
#include "model/tableops.h"
#include "text/text.h"

namespace tabrimo
{
namespace run
{
void copyRow(const Table &from, int fromRow, Table &to, int toRow)
{
    to.copyRowFrom(from, fromRow, toRow);
    // Rows from a table with a sequence column bring it along: the result's column 0 is one.
    if (from.hasSequenceColumn())
        to.setSequenceColumn(true);
}

void copyHeaderRow(const Table &from, int headerRow, Table &to)
{
    copyRow(from, headerRow, to, 0);
    // The heading is read from the source's own cell (0, 0), because the copied header row carries
    // its row number in column 0.
    if (from.hasSequenceColumn() && headerRow > 0)
        to.writeCell(0, 0, from.text(0, 0));
}

bool rowEmptyFromColumn1(const Table &t, int row)
{
    // Starts at column 1, so the sequence column alone never makes a row count as non-empty.
    for (int c = 1; c < t.columnCount(); ++c)
        if (!t.text(row, c).empty())
            return false;
    return true;
}

std::string stripped(std::string_view text)
{
    // stripSpaces runs only when there is a space to strip; otherwise a plain copy is returned.
    return hasSpaces(text) ? stripSpaces(text) : std::string(text);
}

const Rgb kHighlights[] = {rgb(0, 255, 255), rgb(255, 168, 255), rgb(255, 255, 0), rgb(0, 255, 0)};

Rgb drawHighlight(RunState &st)
{
    // The bounds 0 to 3 are inclusive, matching the four colours of kHighlights.
    return kHighlights[std::uniform_int_distribution<int>(0, 3)(st.random)];
}

bool lookUpSourceHeaders(RunState &st, int s)
{
    // Source numbers are 1-based. The looked flag also caches a failed search, so a missing header
    // is not searched for again.
    SourceState &src = st.sources[s - 1];
    const Table &table = st.in.source.table(s);
    if (!src.looked) {
        src.looked = true;
        src.conditions[0].header = findHeader(table, st.headers[0]);
        if (st.twoConditions)
            src.conditions[1].header = findHeader(table, st.headers[1]);
    }
    return src.conditions[0].header && (!st.twoConditions || src.conditions[1].header);
}

const EqualIndex &equalIndex(RunState &st, int s, int condition)
{
    ConditionColumn &cc = st.sources[s - 1].conditions[condition];
    // Built on first use for the condition's header column; cc.header must be set, so
    // lookUpSourceHeaders must have returned true first.
    if (!cc.index)
        cc.index = std::make_unique<EqualIndex>(st.in.source.table(s), cc.header->column, &st.folder);
    return *cc.index;
}

const SimilarityIndex &similarityIndex(RunState &st, int s, int condition)
{
    const EqualIndex &index = equalIndex(st, s, condition);
    ConditionColumn &cc = st.sources[s - 1].conditions[condition];
    if (!cc.similar) {
        const int rows = st.in.source.table(s).rowCount();
        // One key per source row, as views of the equal index's keys; that index lives in the same
        // ConditionColumn and is built first by the call above.
        std::vector<std::string_view> keys(rows);
        for (int r = 0; r < rows; ++r)
            keys[r] = index.key(r);
        cc.similar = std::make_unique<SimilarityIndex>(keys, st.request.options.thresholdPermille);
    }
    return *cc.similar;
}

std::vector<std::string> foldedValues(const RunState &st, const std::vector<std::string> &values)
{
    std::vector<std::string> keys;
    keys.reserve(values.size());
    for (const std::string &v : values)
        keys.push_back(st.folder.folded(v));
    return keys;
}

RunSummary::TableCounts &summaryCounts(RunState &st, int table)
{
    // A linear search over the tables counted so far; table numbers are 1-based, hence
    // tabNames[table - 1].
    for (RunSummary::TableCounts &t : st.outcome.summary.tables)
        if (t.table == table)
            return t;
    RunSummary::TableCounts &t = st.outcome.summary.tables.emplace_back();
    t.table = table;
    t.name = st.in.query.tabNames[table - 1];
    return t;
}

std::vector<std::string> queryValues(const Table &query, const HeaderCell &header, int column)
{
    std::vector<std::string> values;
    // The max with 0 guards a header in the last row or beyond, where the count would be zero or
    // negative.
    values.reserve(std::max(0, query.rowCount() - header.row - 1));
    for (int r = header.row + 1; r < query.rowCount(); ++r)
        values.push_back(stripped(query.text(r, column)));
    return values;
}

void appendAdditions(const RunState &st, std::vector<std::string> &values)
{
    if (!st.request.includeAdditions || st.in.additions.empty())
        return;
    const std::string text = stripSpaces(st.in.additions);
    std::size_t pos = 0;
    while (true) {
        // Lines split only on "\r\n" of the space-stripped text; a text ending in "\r\n" adds an
        // empty last value, e.g. "a\r\nb\r\n" gives "a", "b", "".
        const std::size_t eol = text.find("\r\n", pos);
        values.push_back(text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
        if (eol == std::string::npos)
            break;
        pos = eol + 2;
    }
}
} // namespace run

std::optional<HeaderCell> findHeader(const Table &table, std::string_view strippedHeader)
{
    // Row by row, then column by column: the first cell in reading order whose stripped text
    // equals the header wins.
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.columnCount(); ++c) {
            const std::string_view t = table.text(r, c);
            if (hasSpaces(t) ? stripSpaces(t) == strippedHeader : t == strippedHeader)
                return HeaderCell{r, c};
        }
    return std::nullopt;
}

bool hasData(const Table &table, int firstColumn)
{
    // Only rows 1 to 5 (fewer in a shorter table) are looked at; row 0 and later rows never count.
    const int last = std::min(table.rowCount() - 1, 5);
    for (int r = 1; r <= last; ++r)
        for (int c = firstColumn; c < table.columnCount(); ++c)
            if (!isBlank(table.text(r, c)))
                return true;
    return false;
}

namespace
{
// Drops the empty rows at the bottom and the empty columns at the right (row 0, the copied
// header, does not keep a column).
void trimResultTable(Table &result)
{
    // Unlike the column check, this one includes column 0.
    auto rowEmpty = [&](int r) {
        for (int c = 0; c < result.columnCount(); ++c)
            if (!result.text(r, c).empty())
                return false;
        return true;
    };
    int keepRows = result.rowCount();
    while (keepRows > 0 && rowEmpty(keepRows - 1))
        --keepRows;
    // When every row is empty, the rows are deleted one by one until none is left.
    if (keepRows > 0)
        result.setRowCount(keepRows);
    else
        while (result.rowCount() > 0)
            result.deleteRow(result.rowCount() - 1);

    auto columnEmpty = [&](int c) {
        for (int r = 1; r < result.rowCount(); ++r)
            if (!result.text(r, c).empty())
                return false;
        return true;
    };
    int keepColumns = result.columnCount();
    while (keepColumns > 0 && columnEmpty(keepColumns - 1))
        --keepColumns;
    if (keepColumns < result.columnCount()) {
        if (keepColumns > 0)
            result.setColumnCount(keepColumns);
        else
            while (result.columnCount() > 0)
                result.deleteColumn(result.columnCount() - 1);
    }
}

// Drops the rows found again, lowering the total for each.
void removeRepeatedRows(Table &result, int &dedupeTotal, const std::vector<RowOrigin> &origins)
{
    // A row is the same row found again when it comes from the same row of the same source
    // table; column 0's text cannot tell, as tables numbered 1, 2, … share their numbers.
    // The rows seen so far sit in an open-addressed table by their origin's hash: a set of
    // nodes would cost an allocation per row of a result of a million.
    const int rows = result.rowCount();
    std::size_t capacity = 16;
    // The smallest power of two, at least 16, that is at least twice the row count: 100 rows give
    // 256 slots. Probing therefore always finds an empty slot.
    while (capacity < static_cast<std::size_t>(rows) * 2)
        capacity <<= 1;
    struct Seen
    {
        std::uint32_t hash = 0;
        std::int32_t row = -1;
    };
    std::vector<Seen> seen(capacity);
    const std::size_t mask = capacity - 1;
    std::vector<char> remove(rows, 0);
    // Rows past the end of origins have no origin and are never dropped as repeats.
    const int known = std::min(rows, static_cast<int>(origins.size()));
    for (int r = 1; r < known; ++r) {
        const RowOrigin origin = origins[static_cast<std::size_t>(r)];
        // A 64-bit mix (splitmix64's finaliser): table and row numbers are far from random.
        std::uint64_t h = origin + 0x9E3779B97F4A7C15ULL;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
        h ^= h >> 31;
        // The upper 32 bits are a tag checked before the origins are compared; the lower bits
        // choose the slot.
        const auto hash = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
            if (seen[i].row < 0) {
                seen[i] = {hash, r};
                break;
            }
            // The first row with an origin stays; each later row from the same origin is marked.
            if (seen[i].hash == hash && origins[static_cast<std::size_t>(seen[i].row)] == origin) {
                remove[r] = 1;
                // The total never drops below zero.
                if (dedupeTotal > 0)
                    --dedupeTotal;
                break;
            }
        }
    }
    // Header rows: every table's header row starts with the sequence heading, so a second
    // one is a repeat whatever table it comes from.
    if (known > 1 && std::any_of(origins.begin() + 1, origins.begin() + known, [](RowOrigin o) {
            return (o & kHeaderRowOrigin) != 0;
        })) {
        // Holds every row's column-0 text, not only header rows', so a header row also goes when
        // an ordinary row above it had the same text.
        std::unordered_set<std::string_view> firstColumn;
        for (int r = 1; r < known; ++r) {
            const std::string_view text = result.text(r, 0);
            const bool repeated = !firstColumn.insert(text).second;
            if (repeated && !remove[r] && (origins[static_cast<std::size_t>(r)] & kHeaderRowOrigin)) {
                remove[r] = 1;
                if (dedupeTotal > 0)
                    --dedupeTotal;
            }
        }
    }
    // Rows are only marked during the scans and deleted together here, so row indices and origins
    // stay aligned while they are compared.
    result.deleteRows(remove);
}
} // namespace

void finishResultTable(Table &result, Ui &ui, int *dedupeTotal, const std::vector<RowOrigin> *origins)
{
    // Trimming drops only bottom rows and right columns, so the rows that remain keep the indices
    // that origins refers to.
    result.setHeaderRowCount(1);
    trimResultTable(result);
    if (dedupeTotal && origins)
        removeRepeatedRows(result, *dedupeTotal, *origins);
    autoFitColumns(result, ui);
}

void numberResultTable(Table &result)
{
    constexpr std::string_view kNumberingHeading = "备注序号";
    // The code takes the inserted column to be the last one.
    result.insertColumn(kNumberingHeading);
    result.setNumberingColumn(true);
    const int last = result.columnCount() - 1;
    const int rows = result.rowCount();
    // An empty table keeps the new column and its flag, without colours or numbers.
    if (rows <= 0)
        return;
    const Range numbering{0, last, rows - 1, last};
    result.setTextColourRange(numbering, colours::blue);
    result.setAlignRange(numbering, Align::Centre);
    // Row 0 keeps the heading; data rows are numbered from 1, so a table of 3 rows gets 1 and 2.
    for (int r = 1; r < rows; ++r)
        result.writeCell(r, last, static_cast<long long>(r));
    result.setColumnKind(last, ColumnKind::Numeric);
    result.setReadOnlyRange(numbering, true);
    // Column 0, the sequence column, is coloured magenta and made read-only over every row.
    const Range sequence{0, 0, rows - 1, 0};
    result.setTextColourRange(sequence, colours::magenta);
    result.setReadOnlyRange(sequence, true);
}
} // namespace tabrimo
