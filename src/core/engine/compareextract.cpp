#include "engine/compareextract.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/equalindex.h"
#include "engine/patternmatcher.h"
#include "engine/runstate.h"
#include "model/tableops.h"
#include "platform/threadlocal.h"
#include "text/text.h"

namespace tabrimo
{

namespace
{
using namespace run;

// A missing header ends the run; a batch leaves it to its list of failed pairs.
void stopAtMissingHeader(RunState &st, bool querySide, std::string_view header)
{
    st.outcome.summary.failure = messages::headerMissing(querySide, header);
    st.outcome.end = querySide ? RunEnd::QueryHeaderMissing : RunEnd::SourceHeaderMissing;
    st.abort = true;
}

// One visit of a source table for the current query table: result width, header lookup and the
// header row of condition 1 copied into the result's empty row 0. False when a header is missing.
bool visitSource(RunState &st, int s, Table &result, bool &widthSet)
{
    if (!widthSet) {
        result.setColumnCount(st.resultWidth);
        widthSet = true;
    }
    if (!lookUpSourceHeaders(st, s)) {
        stopAtMissingHeader(st, false, st.headers[st.sources[s - 1].conditions[0].header ? 1 : 0]);
        return false;
    }
    const SourceState &src = st.sources[s - 1];
    st.lastColumns[0] = src.conditions[0].header->column;
    if (st.twoConditions)
        st.lastColumns[1] = src.conditions[1].header->column;
    if (rowEmptyFromColumn1(result, 0))
        copyHeaderRow(st.in.source.table(s), src.conditions[0].header->row, result);
    return true;
}

// The source tables a value visits, in order: ticked and with data.
std::vector<int> eligibleSources(const RunState &st)
{
    std::vector<int> eligible;
    for (int s = 1; s <= st.in.sourceTablesInUse; ++s)
        if (st.in.source.box(s).checked && hasData(st.in.source.table(s), 1))
            eligible.push_back(s);
    return eligible;
}

ValueSet distinctValues(const std::vector<std::string> &values)
{
    ValueSet set;
    std::unordered_map<std::string_view, std::int32_t> ids;
    set.id.reserve(values.size());
    for (const std::string &v : values) {
        if (v.empty()) {
            set.id.push_back(-1);
            continue;
        }
        const auto [it, added] = ids.try_emplace(v, static_cast<std::int32_t>(set.distinct.size()));
        if (added)
            set.distinct.push_back(v);
        set.id.push_back(it->second);
    }
    return set;
}

// For every distinct value, the rows of source table s whose condition text contains it: one
// pass over the column with all values at once.
void findContainingRows(RunState &st, int s, int condition, const ValueSet &values, const PatternMatcher &matcher)
{
    ConditionColumn &cc = st.sources[s - 1].conditions[condition];
    if (cc.hitsReady)
        return;
    const EqualIndex &index = equalIndex(st, s, condition);
    const int rows = st.in.source.table(s).rowCount();
    std::vector<std::pair<std::int32_t, std::int32_t>> hits; // (value id, row)
    cc.nonBlankRows.clear();
    for (int row = 0; row < rows; ++row) {
        const std::string_view key = index.key(row);
        if (key.empty())
            continue;
        cc.nonBlankRows.push_back(row);
        matcher.forEachContained(key, [&](std::size_t id) { hits.emplace_back(static_cast<std::int32_t>(id), row); });
    }
    // Counting sort by value id keeps each value's rows in row order.
    cc.hitOffsets.assign(values.distinct.size() + 1, 0);
    for (const auto &h : hits)
        ++cc.hitOffsets[h.first + 1];
    for (std::size_t i = 1; i < cc.hitOffsets.size(); ++i)
        cc.hitOffsets[i] += cc.hitOffsets[i - 1];
    cc.hitRows.resize(hits.size());
    std::vector<std::int32_t> fillAt(cc.hitOffsets.begin(), cc.hitOffsets.end() - 1);
    for (const auto &h : hits)
        cc.hitRows[fillAt[h.first]++] = h.second;
    cc.hitsReady = true;
}

// What one condition of the run's settings asks of a source table.
struct Condition
{
    bool contains = false; // 包含, else 等同
    bool similar = false;  // 等同 under 相似匹配
    ValueSet values;       // distinct values, for contains
    std::unique_ptr<PatternMatcher> matcher;
};

Condition makeCondition(MatchOperator op, const MatchOptions &options, const std::vector<std::string> &values)
{
    Condition c;
    c.contains = op == MatchOperator::Contains;
    c.similar = op == MatchOperator::Equal && options.similar;
    if (c.contains) {
        c.values = distinctValues(values);
        c.matcher = std::make_unique<PatternMatcher>(c.values.distinct, false);
    }
    return c;
}

// The rows of source table s, in row order, whose condition text matches value k. Under
// 相似匹配 `similarity` receives each row's similarity (one per row of `out`).
void rowsMatching(RunState &st, int s, int condition, const Condition &cond, std::size_t k, const std::string &value,
    std::vector<std::int32_t> &out, std::vector<double> *similarity = nullptr)
{
    out.clear();
    if (similarity)
        similarity->clear();
    if (cond.similar) {
        thread_local ThreadLocal<std::vector<SimilarityIndex::Match>> scratch;
        std::vector<SimilarityIndex::Match> &matches = scratch.get();
        similarityIndex(st, s, condition).similar(value, matches);
        for (const SimilarityIndex::Match &m : matches) {
            out.push_back(m.id);
            if (similarity)
                similarity->push_back(static_cast<double>(m.longer - m.distance) / m.longer);
        }
        return;
    }
    if (!cond.contains) {
        const EqualIndex &index = equalIndex(st, s, condition);
        for (int row = index.firstRow(value); row >= 0; row = index.nextRow(row))
            out.push_back(row);
        return;
    }
    findContainingRows(st, s, condition, cond.values, *cond.matcher);
    const ConditionColumn &cc = st.sources[s - 1].conditions[condition];
    if (value.empty()) {
        out = cc.nonBlankRows;
        return;
    }
    const std::int32_t id = cond.values.id[k];
    out.assign(cc.hitRows.begin() + cc.hitOffsets[id], cc.hitRows.begin() + cc.hitOffsets[id + 1]);
}

// Runs of consecutive result rows with the same condition text(s): each new row of a run
// recolours itself and the row before it with a newly drawn colour.
void markRun(RunState &st, Table &result, int n, const std::array<std::string_view, 2> &matched)
{
    const Rgb colour = drawHighlight(st);
    const int conditions = st.twoConditions ? 2 : 1;
    for (int c = 0; c < conditions; ++c) {
        const std::string previous = stripped(result.text(n - 1, st.lastColumns[c]));
        if ((st.folder.active() ? st.folder.folded(previous) : previous) != matched[c])
            return;
    }
    const Range rows{n - 1, 0, n, result.columnCount() - 1};
    result.setTextColourRange(rows, colours::blue);
    result.setBackColourRange(rows, colour);
}

// The query table's values for the run: one list per condition, one value per row below the
// header cell of condition 1. False (after the message) when a header is missing.
bool collectQueryValues(RunState &st, const Table &query, std::array<std::vector<std::string>, 2> &values)
{
    const std::optional<HeaderCell> h1 = findHeader(query, st.headers[0]);
    std::optional<HeaderCell> h2;
    if (st.twoConditions)
        h2 = findHeader(query, st.headers[1]);
    if (!h1 || (st.twoConditions && !h2)) {
        stopAtMissingHeader(st, true, st.headers[h1 ? 1 : 0]);
        return false;
    }
    values[0] = queryValues(query, *h1, h1->column);
    if (st.twoConditions)
        values[1] = queryValues(query, *h1, h2->column);
    return true;
}

// Rows of both lists (and) or of either (or), in row order.
void combine(
    const std::vector<std::int32_t> &a, const std::vector<std::int32_t> &b, bool both, std::vector<std::int32_t> &out)
{
    out.clear();
    if (both)
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    else
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
}

// The similarity of each row of `rows` for one condition: its own where the condition measured
// one, 1 where it matched exactly, 0 where it did not match (an "or" row of the other list).
void similarityOfRows(const std::vector<std::int32_t> &rows, const std::vector<std::int32_t> &matched,
    const std::vector<double> &similarity, std::vector<double> &out)
{
    out.assign(rows.size(), 0.0);
    std::size_t j = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        while (j < matched.size() && matched[j] < rows[i])
            ++j;
        if (j < matched.size() && matched[j] == rows[i])
            out[i] = similarity.empty() ? 1.0 : similarity[j];
    }
}

// Matching of one query table in the first-match and all-matches modes, one or two conditions.
class Matcher
{
public:
    // `values` as shown (an unfound value is written as it is), `keys` as compared.
    Matcher(Ui &ui, RunState &st, Table &result, const std::array<std::vector<std::string>, 2> &values,
        const std::array<std::vector<std::string>, 2> &keys)
        : m_ui(ui)
        , m_st(st)
        , m_result(result)
        , m_values(values)
        , m_keys(keys)
        , m_eligible(eligibleSources(st))
        , m_both(st.request.join == Conjunction::And)
    {
        m_conditions[0] = makeCondition(st.request.op1, st.request.options, keys[0]);
        if (st.twoConditions)
            m_conditions[1] = makeCondition(st.request.op2, st.request.options, keys[1]);
        m_similar = m_conditions[0].similar || (st.twoConditions && m_conditions[1].similar);
    }

    // The query table being matched (1..10), for the summary's list of similar finds.
    void setTableNumber(int table) { m_tableNumber = table; }

    // How many values were looked for, found and blank, for the summary.
    ValueCounts counts;
    std::vector<RowOrigin> origins; // of the contains mode's result rows, by row

    // Result row k belongs to value k: the first matching row, or the unfound value in red.
    // Under 相似匹配 the most similar row of all source tables, the first in source order among
    // equally similar ones.
    void firstMatch()
    {
        for (std::size_t k = 0; k < m_values[0].size() && !m_st.abort; ++k) {
            const bool blank = isBlankPair(k);
            bool matched = false;
            double best = -1;
            bool bestExact = true;
            int bestSource = 0, bestRow = -1;
            for (const int s : m_eligible) {
                if (!visitSource(m_st, s, m_result, m_widthSet))
                    break;
                if (blank)
                    continue;
                rows(s, k);
                if (m_rows.empty())
                    continue;
                if (!m_similar) {
                    bestSource = s;
                    bestRow = m_rows.front();
                    break;
                }
                for (std::size_t i = 0; i < m_rows.size(); ++i)
                    if (m_scores[i] > best) {
                        best = m_scores[i];
                        bestExact = m_exact[i];
                        bestSource = s;
                        bestRow = m_rows[i];
                    }
                if (best >= static_cast<double>(m_st.twoConditions ? 2 : 1))
                    break; // nothing can be more alike than identical
            }
            if (m_st.abort)
                break;
            if (bestRow >= 0) {
                ++m_st.found;
                copyRow(m_st.in.source.table(bestSource), bestRow, m_result, static_cast<int>(k + 1));
                if (m_similar && !bestExact)
                    noteSimilar(static_cast<int>(k + 1), k, bestSource, bestRow, best);
                matched = true;
            }
            counts.add(blank, matched);
            if (!matched) {
                if (!blank)
                    ++m_st.notFound;
                const int r = static_cast<int>(k + 1);
                m_result.writeCell(r, m_st.lastColumns[0], m_values[0][k]);
                if (m_st.twoConditions)
                    m_result.writeCell(r, m_st.lastColumns[1], m_values[1][k]);
                m_result.setTextColourRange({r, 0, r, m_result.columnCount() - 1}, colours::red);
            }
            if ((k & 0x3FF) == 0)
                m_ui.progress(static_cast<double>(k) / m_values[0].size());
            m_ui.yield();
            if (m_ui.cancelRequested())
                m_st.abort = true;
        }
    }

    // Every matching row of every visited table, value after value. `append` is the contains
    // mode's way of growing the table (a row appended per match); otherwise the table is cut to
    // the rows written so far plus one. Returns the rows extracted.
    int allMatches(bool append)
    {
        int count = 0;
        for (std::size_t k = 0; k < m_values[0].size() && !m_st.abort; ++k) {
            const bool blank = isBlankPair(k);
            bool any = false;
            for (const int s : m_eligible) {
                if (!visitSource(m_st, s, m_result, m_widthSet))
                    break;
                if (blank)
                    continue;
                rows(s, k);
                any = any || !m_rows.empty();
                const Table &table = m_st.in.source.table(s);
                for (std::size_t i = 0; i < m_rows.size(); ++i) {
                    const std::int32_t row = m_rows[i];
                    if (append) {
                        m_result.insertRow();
                        copyRow(table, row, m_result, count + 1);
                        ++count;
                        origins.resize(static_cast<std::size_t>(count) + 1);
                        origins[static_cast<std::size_t>(count)] = rowOrigin(
                            s, row, row == m_st.sources[s - 1].conditions[0].header->row);
                    } else {
                        ++count;
                        m_result.setRowCount(count + 1);
                        copyRow(table, row, m_result, count);
                    }
                    std::array<std::string_view, 2> matched{equalIndex(m_st, s, 0).key(row), {}};
                    if (m_st.twoConditions)
                        matched[1] = equalIndex(m_st, s, 1).key(row);
                    markRun(m_st, m_result, count, matched);
                    if (m_similar && !m_exact[i])
                        noteSimilar(count, k, s, row, m_scores[i]);
                }
            }
            if (!m_st.abort)
                counts.add(blank, any);
            if ((k & 0x3FF) == 0)
                m_ui.progress(static_cast<double>(k) / m_values[0].size());
            m_ui.yield();
            if (m_ui.cancelRequested())
                m_st.abort = true;
        }
        return count;
    }

private:
    bool isBlankPair(std::size_t k) const
    {
        return m_keys[0][k].empty() && (!m_st.twoConditions || m_keys[1][k].empty());
    }

    // The matching rows of source table s for value k, in row order; under 相似匹配 also their
    // similarity (summed over the conditions) in m_scores.
    void rows(int s, std::size_t k)
    {
        rowsMatching(m_st, s, 0, m_conditions[0], k, m_keys[0][k], m_first, m_similar ? &m_sim1 : nullptr);
        if (!m_st.twoConditions) {
            m_rows.swap(m_first);
            if (m_similar) {
                m_scores.swap(m_sim1);
                m_exact.assign(m_scores.size(), false);
                for (std::size_t i = 0; i < m_scores.size(); ++i)
                    m_exact[i] = m_scores[i] >= 1.0;
            }
            return;
        }
        rowsMatching(m_st, s, 1, m_conditions[1], k, m_keys[1][k], m_second, m_similar ? &m_sim2 : nullptr);
        combine(m_first, m_second, m_both, m_rows);
        if (m_similar) {
            similarityOfRows(m_rows, m_first, m_sim1, m_scores);
            similarityOfRows(m_rows, m_second, m_sim2, m_part);
            // A row is an exact find when it matches as it is: both conditions exactly (and), or
            // one of them (or).
            m_exact.assign(m_scores.size(), false);
            for (std::size_t i = 0; i < m_scores.size(); ++i) {
                const bool first = m_scores[i] >= 1.0, second = m_part[i] >= 1.0;
                m_exact[i] = m_both ? first && second : first || second;
                m_scores[i] += m_part[i];
            }
        }
    }

    // Result row `r` holds source row `row` of table s, found for value k by similarity only:
    // it says so on hovering, and the summary lists it.
    void noteSimilar(int r, std::size_t k, int s, int row, double score)
    {
        const int conditions = m_st.twoConditions ? 2 : 1;
        const Table &source = m_st.in.source.table(s);
        RunSummary::SimilarFind find;
        find.table = m_tableNumber;
        find.similarity = score / conditions;
        for (int c = 0; c < conditions; ++c) {
            const std::string separator = c > 0 ? " / " : "";
            find.value += separator + m_values[c][k];
            find.matched += separator + stripped(source.text(row, m_st.sources[s - 1].conditions[c].header->column));
        }
        m_result.setRowNote(r, messages::similarFindNote(find.value, find.similarity));
        m_st.outcome.summary.similarFinds.push_back(std::move(find));
    }

    Ui &m_ui;
    RunState &m_st;
    Table &m_result;
    const std::array<std::vector<std::string>, 2> &m_values;
    const std::array<std::vector<std::string>, 2> &m_keys;
    const std::vector<int> m_eligible;
    const bool m_both;
    std::array<Condition, 2> m_conditions;
    bool m_similar = false;
    bool m_widthSet = false;
    int m_tableNumber = 0;
    std::vector<std::int32_t> m_first, m_second, m_rows;
    std::vector<double> m_sim1, m_sim2, m_scores, m_part;
    std::vector<bool> m_exact; // under 相似匹配: whether each row of m_rows matched as it is
};

// Result rows found by 相似匹配 take a text colour of their own (their sequence and numbering
// cells keep theirs), after the run's other colours.
void markSimilarRows(Table &result)
{
    // Numbering colours column 0 as the sequence column whatever it holds.
    int last = result.columnCount() - 1;
    const bool numbered = result.hasNumberingColumn();
    const int first = numbered || result.hasSequenceColumn() ? 1 : 0;
    if (numbered)
        --last;
    for (int r = 1; r < result.rowCount() && last >= first; ++r)
        if (!result.rowNote(r).empty())
            result.setTextColourRange({r, first, r, last}, colours::similarMatch);
}

// The first-match, all-matches and contains modes: query table after query table.
void matchQueryTables(Ui &ui, RunState &st)
{
    for (int i = 1; i <= st.in.queryTablesInUse && !st.abort; ++i) {
        st.progress.visiting(Group::Query, i);
        st.progress.visiting(Group::Result, i);
        if (!st.in.query.box(i).checked)
            continue;
        st.outcome.resultNames[i - 1] = st.in.query.tabNames[i - 1];
        const Table &query = st.in.query.table(i);
        if (!hasData(query, 0))
            continue;
        Table &result = st.result(i);
        result.setRowCount(query.rowCount());

        std::array<std::vector<std::string>, 2> values;
        if (!collectQueryValues(st, query, values))
            break;
        if (st.mode == RunMode::Contains)
            appendAdditions(st, values[0]);
        // Contains hits belong to this query table's values.
        for (SourceState &src : st.sources)
            for (ConditionColumn &cc : src.conditions)
                cc.hitsReady = false;

        st.outcome.counts.reset();
        st.progress.searching();
        ui.yield();
        std::array<std::vector<std::string>, 2> folded;
        if (st.folder.active())
            for (int c = 0; c < 2; ++c)
                folded[c] = foldedValues(st, values[c]);
        Matcher matcher(ui, st, result, values, st.folder.active() ? folded : values);
        matcher.setTableNumber(i);
        switch (st.mode) {
        case RunMode::FirstMatchEqual:
        case RunMode::FirstMatchTwo:
            matcher.firstMatch();
            if (st.found > 0) {
                finishResultTable(result, ui);
                numberResultTable(result);
            }
            break;
        case RunMode::Contains:
            st.total += matcher.allMatches(true);
            finishResultTable(result, ui, &st.total, &matcher.origins);
            if (st.total > 0)
                numberResultTable(result);
            break;
        default: {
            const int count = matcher.allMatches(false);
            if (count > 0) {
                finishResultTable(result, ui);
                st.total += count;
            }
            if (st.total > 0)
                numberResultTable(result);
        }
        }
        st.counted();
        markSimilarRows(result);
        summaryCounts(st, i).values = matcher.counts;
        ui.yield();
    }
}

void startSummary(RunState &st, const RunRequest &r, RunMode mode)
{
    RunSummary &summary = st.outcome.summary;
    summary = RunSummary();
    summary.made = true;
    summary.conditions = stripSpaces(r.condition1) + " " + std::string(operatorText(r.op1));
    if (mode == RunMode::FirstMatchTwo || mode == RunMode::AllTwo)
        summary.conditions += " " + std::string(conjunctionText(r.join)) + " " + stripSpaces(r.condition2) + " "
            + std::string(operatorText(r.op2));
    summary.options = r.options.describe();
    const bool twoConditions = mode == RunMode::FirstMatchTwo || mode == RunMode::AllTwo;
    summary.similar = r.options.similar && mode != RunMode::ExclusionPerQuery && mode != RunMode::ExclusionOverAll
        && (r.op1 == MatchOperator::Equal || (twoConditions && r.op2 == MatchOperator::Equal));
    switch (mode) {
    case RunMode::FirstMatchEqual:
    case RunMode::FirstMatchTwo: summary.mode = "每个值取第一个匹配行"; break;
    case RunMode::ExclusionPerQuery: summary.mode = "分表提取：各需提取表分别排除"; break;
    case RunMode::ExclusionOverAll: summary.mode = "所有需提取表的值一并排除"; break;
    default: summary.mode = "每个值取所有匹配行"; break;
    }
}
} // namespace

std::optional<RunRefusal> refusalOf(const TableGroup &query, const TableGroup &source, const RunRequest &request)
{
    auto anyTicked = [](const TableGroup &g) {
        return std::any_of(g.participation.begin(), g.participation.end(), [](const CheckBox &b) { return b.checked; });
    };
    const bool queryTicked = anyTicked(query);
    const bool sourceTicked = anyTicked(source);
    if (!queryTicked && sourceTicked)
        return RunRefusal::NoQueryTable;
    if (queryTicked && !sourceTicked)
        return RunRefusal::NoSourceTable;
    if (!queryTicked && !sourceTicked)
        return RunRefusal::NoTables;
    if (isBlank(request.condition1))
        return RunRefusal::NoCondition;
    return std::nullopt;
}

RunMode selectMode(const RunRequest &request)
{
    const bool second = !isBlank(request.condition2);
    const bool all = request.allMatches;
    switch (request.op1) {
    case MatchOperator::NotEqual:
    case MatchOperator::NotContains: return all ? RunMode::ExclusionPerQuery : RunMode::ExclusionOverAll;
    case MatchOperator::Equal:
        if (!second)
            return all ? RunMode::AllEqual : RunMode::FirstMatchEqual;
        return !all && request.op2 == MatchOperator::Equal ? RunMode::FirstMatchTwo : RunMode::AllTwo;
    case MatchOperator::Contains: break;
    }
    return second ? RunMode::AllTwo : RunMode::Contains;
}

RunOutcome compareExtract(const RunInput &input, std::array<Table, kTablesPerGroup> &results, Ui &ui,
    const RunRequest &request, RunProgress &progress)
{
    RunState st(input, results, progress, request);
    st.mode = selectMode(request);
    st.random.seed(static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));
    startSummary(st, request, st.mode);
    st.headers[0] = stripSpaces(request.condition1);
    st.headers[1] = stripSpaces(request.condition2);
    st.twoConditions = st.mode == RunMode::FirstMatchTwo || st.mode == RunMode::AllTwo;
    for (int s = 1; s <= kTablesPerGroup; ++s)
        st.resultWidth = std::max(st.resultWidth, input.source.table(s).columnCount());

    if (st.mode == RunMode::ExclusionPerQuery || st.mode == RunMode::ExclusionOverAll) {
        runExclusion(ui, st, st.mode == RunMode::ExclusionPerQuery);
    } else {
        matchQueryTables(ui, st);
    }
    st.outcome.cancelled = ui.cancelRequested();
    return std::move(st.outcome);
}
} // namespace tabrimo
