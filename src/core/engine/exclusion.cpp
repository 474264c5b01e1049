// The exclusion modes: the source rows whose condition text matches none of the query values
// ("不等": equals none, "不含": contains none, ASCII letters compared without case).

#include <memory>
#include <unordered_set>

#include "../commands/tablecommands.h"
#include "../text.h"
#include "patternmatcher.h"
#include "runstate.h"

namespace tabrimo::run
{
namespace
{
// The test that keeps a source row: built once per list of values.
class ExclusionTest
{
public:
    ExclusionTest(const std::vector<std::string> &values, bool contains)
        : m_contains(contains)
    {
        std::vector<std::string_view> patterns;
        for (const std::string &v : values)
            if (!v.empty()) {
                m_equal.insert(v);
                patterns.push_back(v);
            }
        if (contains)
            m_matcher = std::make_unique<PatternMatcher>(patterns, true);
    }

    // A blank text is never excluded by a non-blank value, and blank values exclude nothing.
    bool keeps(std::string_view text) const
    {
        if (text.empty())
            return true;
        return m_contains ? !m_matcher->containsAny(text) : m_equal.count(text) == 0;
    }

private:
    bool m_contains;
    std::unordered_set<std::string_view> m_equal;
    std::unique_ptr<PatternMatcher> m_matcher;
};

void reportAlways(Ui &ui, std::string_view text)
{
    ui.message(messages::kHeaderTitle, text);
}

struct Filling
{
    Table *result = nullptr;
    int count = 0;
};

// Visits source table s for the current result table: rows below the header row that the test
// keeps are appended. False (after the message, shown in batch runs too) when the header is missing.
bool visitForExclusion(Workspace &ws, Ui &ui, RunState &st, int s, const ExclusionTest &test, Filling &f,
    bool colourRows)
{
    const Table &source = ws.source().table(s);
    Table &result = *f.result;
    result.setColumnCount(st.resultWidth);
    if (!lookUpSourceHeaders(ws, st, s)) {
        reportAlways(ui, messages::kSourceHeaderMissing);
        st.abort = true;
        return false;
    }
    const HeaderCell header = *st.sources[s - 1].conditions[0].header;
    const EqualIndex &index = equalIndex(ws, st, s, 0);
    result.reserveRows(result.rowCount() + source.rowCount() - header.row);
    bool headerFilled = !rowEmptyFromColumn1(result, 0);
    for (int row = header.row + 1; row < source.rowCount(); ++row) {
        if (!test.keeps(index.key(row)))
            continue;
        // Row 0 changes only here; once it holds something it stays filled.
        if (!headerFilled) {
            result.insertRow();
            copyRow(source, header.row, result, 0);
            headerFilled = !rowEmptyFromColumn1(result, 0);
        }
        result.insertRow();
        copyRow(source, row, result, f.count + 1);
        ++f.count;
        if (colourRows) {
            const Range r{f.count, 0, f.count, result.columnCount() - 1};
            result.setTextColourRange(r, colours::blue);
            result.setBackColourRange(r, drawHighlight(ws));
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
    finishResultTable(*f.result, ui, &st.total);
}

bool sourceTakesPart(Workspace &ws, int s)
{
    return ws.source().box(s).checked && hasData(ws.source().table(s), 1);
}
} // namespace

void runExclusion(Workspace &ws, Ui &ui, RunState &st, bool perQueryTable)
{
    const bool contains = ws.settings.op1 == MatchOperator::NotContains;
    if (perQueryTable) {
        for (int i = 1; i <= ws.queryTablesInUse && !st.abort; ++i) {
            if (!ws.query().box(i).checked)
                continue;
            ws.query().currentTable = i - 1;
            ws.result().currentTable = i - 1;
            const Table &query = ws.query().table(i);
            const std::optional<HeaderCell> header = findHeader(query, st.headers[0]);
            if (!header) {
                reportAlways(ui, messages::kQueryHeaderMissing);
                st.abort = true;
                break;
            }
            // The test holds views of the values: they live as long as it does.
            const std::vector<std::string> values = queryValues(query, *header, header->column);
            const ExclusionTest test(values, contains);
            ws.statusLine.text = status::kWorking;
            ui.yield();
            Filling f{&ws.result().table(i), 0};
            for (int s = 1; s <= ws.sourceTablesInUse && !st.abort; ++s) {
                ws.source().currentTable = s - 1;
                if (sourceTakesPart(ws, s))
                    visitForExclusion(ws, ui, st, s, test, f, true);
            }
            if (st.abort)
                break;
            finishExclusionTable(ui, st, f);
        }
    } else {
        std::vector<std::string> pool;
        for (int i = 1; i <= ws.queryTablesInUse && !st.abort; ++i) {
            if (!ws.query().box(i).checked)
                continue;
            const Table &query = ws.query().table(i);
            const std::optional<HeaderCell> header = findHeader(query, st.headers[0]);
            if (!header) {
                if (!ws.batchMode)
                    reportAlways(ui, messages::kQueryHeaderMissing);
                st.abort = true;
                break;
            }
            std::vector<std::string> values = queryValues(query, *header, header->column);
            pool.insert(pool.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
            appendAdditions(ws, pool);
        }
        if (!st.abort) {
            const ExclusionTest test(pool, contains);
            ws.statusLine.text = status::kWorking;
            ui.yield();
            for (int s = 1; s <= ws.sourceTablesInUse && !st.abort; ++s) {
                ws.source().currentTable = s - 1;
                ws.result().currentTable = s - 1;
                if (!sourceTakesPart(ws, s))
                    continue;
                Filling f{&ws.result().table(s), 0};
                if (visitForExclusion(ws, ui, st, s, test, f, false))
                    finishExclusionTable(ui, st, f);
            }
        }
    }

    // Numbering follows also after an abort.
    const TableGroup &numbered = perQueryTable ? ws.query() : ws.source();
    const int count = perQueryTable ? ws.queryTablesInUse : ws.sourceTablesInUse;
    for (int i = 1; i <= count; ++i)
        if (numbered.box(i).checked && ws.result().table(i).rowCount() >= 1)
            numberResultTable(ws.result().table(i));
    ws.statusLine.text = std::string(status::kFoundPrefix) + std::to_string(st.total);
}
} // namespace tabrimo::run
