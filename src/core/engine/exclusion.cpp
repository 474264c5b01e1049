// The exclusion modes: the source rows whose condition text matches none of the query values
// ("不等": equals none, or under 相似匹配 is similar to none; "不含": contains none, ASCII letters
// compared without case).

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "engine/patternmatcher.h"
#include "engine/runstate.h"
#include "model/tableops.h"
#include "platform/threadlocal.h"
#include "text/text.h"

namespace tabrimo::run
{
namespace
{
// The test that keeps a source row: built once per list of values (the values as the match
// options compare them). With `markFound`, it also notes which values matched some row, for the
// summary; that costs a full search where a first hit would do.
class ExclusionTest
{
public:
    ExclusionTest(const std::vector<std::string> &values, bool contains, const MatchOptions &options, bool markFound)
        : m_contains(contains)
        , m_similar(!contains && options.similar)
        , m_markFound(markFound)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!values[i].empty()) {
                if (markFound)
                    m_equal.emplace(values[i], static_cast<std::int32_t>(m_patterns.size()));
                else
                    m_values.insert(values[i]);
                m_patterns.push_back(values[i]);
                m_valueOf.push_back(static_cast<std::int32_t>(i));
            }
        m_found.assign(values.size(), 0);
        if (contains)
            m_matcher = std::make_unique<PatternMatcher>(m_patterns, true);
        if (m_similar)
            m_index = std::make_unique<SimilarityIndex>(m_patterns, options.thresholdPermille);
    }

    // A blank text is never excluded by a non-blank value, and blank values exclude nothing.
    bool keeps(std::string_view text)
    {
        if (text.empty())
            return true;
        if (m_markFound)
            return !markMatches(text);
        if (m_contains)
            return !m_matcher->containsAny(text);
        if (m_similar)
            return !m_index->anySimilar(text);
        return m_values.count(text) == 0;
    }

    // Per value: whether it matched some row (with `markFound`).
    const std::vector<char> &found() const { return m_found; }

private:
    bool markMatches(std::string_view text)
    {
        bool any = false;
        auto mark = [&](std::size_t pattern) {
            // Equal values share their fate: mark every value with this text.
            const auto range = m_equal.equal_range(m_patterns[pattern]);
            for (auto it = range.first; it != range.second; ++it)
                m_found[m_valueOf[it->second]] = 1;
            any = true;
        };
        if (m_contains) {
            m_matcher->forEachContained(text, mark);
        } else if (m_similar) {
            thread_local ThreadLocal<std::vector<SimilarityIndex::Match>> scratch;
            std::vector<SimilarityIndex::Match> &matches = scratch.get();
            m_index->similar(text, matches);
            for (const auto &m : matches)
                mark(static_cast<std::size_t>(m.id));
        } else if (const auto it = m_equal.find(text); it != m_equal.end()) {
            mark(static_cast<std::size_t>(it->second));
        }
        return any;
    }

    bool m_contains;
    bool m_similar;
    bool m_markFound;
    std::unordered_set<std::string_view> m_values;                   // the values, when not marking
    std::unordered_multimap<std::string_view, std::int32_t> m_equal; // value → pattern numbers, when marking
    std::vector<std::string_view> m_patterns;                        // the non-blank values
    std::vector<std::int32_t> m_valueOf;                             // pattern → value number
    std::vector<char> m_found;
    std::unique_ptr<PatternMatcher> m_matcher;
    std::unique_ptr<SimilarityIndex> m_index;
};

// The summary's counts of a list of values against what the test found.
void countValues(ValueCounts &counts, const std::vector<std::string> &keys, const std::vector<char> &found,
    std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to && i < keys.size(); ++i)
        counts.add(keys[i].empty(), found[i] != 0);
}

// A missing header ends the run; its message is shown also in a batch unless `batchQuiet`.
void stopAtMissingHeader(RunState &st, bool querySide, bool batchQuiet)
{
    st.outcome.summary.failure = messages::headerMissing(querySide, st.headers[0]);
    st.outcome.end = querySide ? RunEnd::QueryHeaderMissing : RunEnd::SourceHeaderMissing;
    st.outcome.tellEvenInBatch = !batchQuiet;
    st.abort = true;
}

struct Filling
{
    Table *result = nullptr;
    int count = 0;
    std::vector<RowOrigin> origins; // by result row
};

// Visits source table s for the current result table: rows below the header row that the test
// keeps are appended. False (after the message, shown in batch runs too) when the header is missing.
bool visitForExclusion(Ui &ui, RunState &st, int s, ExclusionTest &test, Filling &f, bool colourRows)
{
    const Table &source = st.in.source.table(s);
    Table &result = *f.result;
    result.setColumnCount(st.resultWidth);
    if (!lookUpSourceHeaders(st, s)) {
        stopAtMissingHeader(st, false, false);
        return false;
    }
    const HeaderCell header = *st.sources[s - 1].conditions[0].header;
    const EqualIndex &index = equalIndex(st, s, 0);
    // With room for the numbering column the end of the run adds.
    result.reserveRows(result.rowCount() + source.rowCount() - header.row, 1);
    bool headerFilled = !rowEmptyFromColumn1(result, 0);
    for (int row = header.row + 1; row < source.rowCount(); ++row) {
        if (!test.keeps(index.key(row)))
            continue;
        // Row 0 changes only here; once it holds something it stays filled.
        if (!headerFilled) {
            result.insertRow();
            copyHeaderRow(source, header.row, result);
            headerFilled = !rowEmptyFromColumn1(result, 0);
        }
        result.insertRow();
        copyRow(source, row, result, f.count + 1);
        ++f.count;
        f.origins.resize(static_cast<std::size_t>(f.count) + 1);
        f.origins[static_cast<std::size_t>(f.count)] = rowOrigin(s, row);
        if (colourRows) {
            const Range r{f.count, 0, f.count, result.columnCount() - 1};
            result.setTextColourRange(r, colours::blue);
            result.setBackColourRange(r, drawHighlight(st));
        }
        ui.yield();
        if (ui.cancelRequested()) {
            st.abort = true;
            break;
        }
    }
    return true;
}

void finishExclusionTable(Ui &ui, RunState &st, Filling &f)
{
    st.total += f.count;
    f.count = 0;
    finishResultTable(*f.result, ui, &st.total, &f.origins);
}

bool sourceTakesPart(const RunState &st, int s)
{
    return st.in.source.box(s).checked && hasData(st.in.source.table(s), 1);
}
// 分表提取: each query table's values against every source table, into the result table of the
// same number.
void excludePerQueryTable(Ui &ui, RunState &st, bool contains, bool summarise)
{
    for (int i = 1; i <= st.in.queryTablesInUse && !st.abort; ++i) {
        if (!st.in.query.box(i).checked)
            continue;
        st.progress.visiting(Group::Query, i);
        st.progress.visiting(Group::Result, i);
        const Table &query = st.in.query.table(i);
        const std::optional<HeaderCell> header = findHeader(query, st.headers[0]);
        if (!header) {
            stopAtMissingHeader(st, true, false);
            break;
        }
        // The test holds views of the values: they live as long as it does.
        const std::vector<std::string> values = foldedValues(st, queryValues(query, *header, header->column));
        ExclusionTest test(values, contains, st.request.options, summarise);
        st.outcome.counts.reset();
        st.progress.searching();
        ui.yield();
        Filling f{&st.result(i), 0, {}};
        for (int s = 1; s <= st.in.sourceTablesInUse && !st.abort; ++s) {
            st.progress.visiting(Group::Source, s);
            if (sourceTakesPart(st, s))
                visitForExclusion(ui, st, s, test, f, true);
        }
        if (st.abort)
            break;
        finishExclusionTable(ui, st, f);
        // Which values were found is marked only for the summary: without it there is nothing to count.
        if (summarise)
            countValues(summaryCounts(st, i).values, values, test.found(), 0, values.size());
    }
}

// The values of all query tables at once against each source table, into the result table of the
// source table's number.
void excludeOverAll(Ui &ui, RunState &st, bool contains, bool summarise)
{
    std::vector<std::string> pool;
    std::vector<std::pair<int, std::size_t>> tableEnds; // (query table, end of its values in the pool)
    for (int i = 1; i <= st.in.queryTablesInUse && !st.abort; ++i) {
        if (!st.in.query.box(i).checked)
            continue;
        const Table &query = st.in.query.table(i);
        const std::optional<HeaderCell> header = findHeader(query, st.headers[0]);
        if (!header) {
            stopAtMissingHeader(st, true, true);
            break;
        }
        std::vector<std::string> values = queryValues(query, *header, header->column);
        pool.insert(pool.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
        appendAdditions(st, pool);
        tableEnds.emplace_back(i, pool.size());
    }
    if (!st.abort) {
        pool = foldedValues(st, pool);
        ExclusionTest test(pool, contains, st.request.options, summarise);
        st.outcome.counts.reset();
        st.progress.searching();
        ui.yield();
        for (int s = 1; s <= st.in.sourceTablesInUse && !st.abort; ++s) {
            st.progress.visiting(Group::Source, s);
            st.progress.visiting(Group::Result, s);
            if (!sourceTakesPart(st, s))
                continue;
            Filling f{&st.result(s), 0, {}};
            if (visitForExclusion(ui, st, s, test, f, false))
                finishExclusionTable(ui, st, f);
        }
        // Which values were found is marked only for the summary: without it there is nothing to count.
        std::size_t from = 0;
        for (const auto &[table, end] : tableEnds) {
            if (summarise)
                countValues(summaryCounts(st, table).values, pool, test.found(), from, end);
            from = end;
        }
    }
}
} // namespace

void runExclusion(Ui &ui, RunState &st, bool perQueryTable)
{
    const bool contains = st.request.op1 == MatchOperator::NotContains;
    const bool summarise = st.request.options.exportSummary;
    if (perQueryTable)
        excludePerQueryTable(ui, st, contains, summarise);
    else
        excludeOverAll(ui, st, contains, summarise);

    // Numbering follows also after an abort.
    const TableGroup &numbered = perQueryTable ? st.in.query : st.in.source;
    const int count = perQueryTable ? st.in.queryTablesInUse : st.in.sourceTablesInUse;
    for (int i = 1; i <= count; ++i)
        if (numbered.box(i).checked && st.result(i).rowCount() >= 1)
            numberResultTable(st.result(i));
    st.counted();
}
} // namespace tabrimo::run
