#include "compareextract.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <unordered_set>
#include <vector>

#include "../commands/tablecommands.h"
#include "../text.h"
#include "equalindex.h"

namespace tabrimo
{
namespace
{
constexpr std::string_view kNumberingHeading = "备注序号";

bool isExclusion(std::string_view op)
{
    return op == "不等" || op == "不含";
}

// What the run keeps of one source table while it lasts: the tables do not change during a run
// (the window takes no edits meanwhile), so the header and the index hold for every visit.
struct SourceState
{
    bool headerLooked = false;
    std::optional<HeaderCell> header;
    std::unique_ptr<EqualIndex> index;
};

struct RunState
{
    std::string header1; // condition header 1, space-stripped
    int found = 0;
    int notFound = 0;
    int total = 0; // rows extracted, in the all-matches modes
    bool abort = false;
    int resultWidth = 0; // the widest of the ten source tables
    int lastConditionColumn = 0; // condition column of the last source table visited
    std::array<SourceState, kTablesPerGroup> sources;
};

void copyRow(const Table &from, int fromRow, Table &to, int toRow)
{
    for (int c = 0; c < from.columnCount(); ++c)
        to.writeCell(toRow, c, from.text(fromRow, c));
}

bool rowEmptyFromColumn1(const Table &t, int row)
{
    for (int c = 1; c < t.columnCount(); ++c)
        if (!t.text(row, c).empty())
            return false;
    return true;
}

void reportMissingHeader(Workspace &ws, Ui &ui, std::string_view text)
{
    if (!ws.batchMode)
        ui.message(messages::kHeaderTitle, text);
}

// One visit of a source table for the current query table: result width, header lookup and the
// header row copied into the result's empty row 0. Returns false when the header is missing.
bool visitSource(Workspace &ws, Ui &ui, RunState &st, int s, Table &result, bool &widthSet)
{
    if (!widthSet) {
        result.setColumnCount(st.resultWidth);
        widthSet = true;
    }
    SourceState &src = st.sources[s - 1];
    const Table &table = ws.source().table(s);
    if (!src.headerLooked) {
        src.header = findHeader(table, st.header1);
        src.headerLooked = true;
    }
    if (!src.header) {
        reportMissingHeader(ws, ui, messages::kSourceHeaderMissing);
        st.abort = true;
        return false;
    }
    st.lastConditionColumn = src.header->column;
    if (rowEmptyFromColumn1(result, 0))
        copyRow(table, src.header->row, result, 0);
    return true;
}

// The source tables a value visits, in order: ticked and with data.
std::vector<int> eligibleSources(Workspace &ws)
{
    std::vector<int> eligible;
    for (int s = 1; s <= ws.sourceTablesInUse; ++s)
        if (ws.source().box(s).checked && hasData(ws.source().table(s), 1))
            eligible.push_back(s);
    return eligible;
}

const EqualIndex &indexOf(RunState &st, const Table &table, int s)
{
    SourceState &src = st.sources[s - 1];
    if (!src.index)
        src.index = std::make_unique<EqualIndex>(table, src.header->column);
    return *src.index;
}

// First match, equal, one condition: result row k belongs to query value k.
void matchFirstEqual(Workspace &ws, Ui &ui, RunState &st, const std::vector<std::string> &values, Table &result)
{
    const std::vector<int> eligible = eligibleSources(ws);
    bool widthSet = false;
    for (std::size_t k = 1; k <= values.size() && !st.abort; ++k) {
        const std::string &value = values[k - 1];
        const bool blank = value.empty();
        bool matched = false;
        for (const int s : eligible) {
            if (!visitSource(ws, ui, st, s, result, widthSet))
                break;
            if (blank)
                continue;
            const Table &table = ws.source().table(s);
            const int row = indexOf(st, table, s).firstRow(value);
            if (row >= 0) {
                ++st.found;
                copyRow(table, row, result, static_cast<int>(k));
                matched = true;
                break;
            }
        }
        if (st.abort)
            break;
        if (!matched) {
            if (!blank)
                ++st.notFound;
            const int r = static_cast<int>(k);
            result.writeCell(r, st.lastConditionColumn, value);
            result.setTextColourRange({r, 0, r, result.columnCount() - 1}, colours::red);
        }
        ui.yield();
    }
}

const Rgb kHighlights[] = {rgb(0, 255, 255), rgb(255, 168, 255), rgb(255, 255, 0), rgb(0, 255, 0)};

Rgb drawHighlight(Workspace &ws)
{
    return kHighlights[std::uniform_int_distribution<int>(0, 3)(ws.random)];
}

// Runs of consecutive result rows with the same condition text: each new row of a run recolours
// itself and the row before it with a newly drawn colour.
void markRun(Workspace &ws, Table &result, int n, int column, std::string_view matched)
{
    const Rgb colour = drawHighlight(ws);
    const std::string_view before = result.text(n - 1, column);
    if ((hasSpaces(before) ? stripSpaces(before) : std::string(before)) != matched)
        return;
    const Range rows{n - 1, 0, n, result.columnCount() - 1};
    result.setTextColourRange(rows, colours::blue);
    result.setBackColourRange(rows, colour);
}

// Every matching row of every visited source table, value after value: the all-equal mode
// (`contains` false) and the contains mode. Returns the rows extracted for this query table.
int matchAll(Workspace &ws, Ui &ui, RunState &st, const std::vector<std::string> &values, Table &result, bool contains)
{
    const std::vector<int> eligible = eligibleSources(ws);
    bool widthSet = false;
    int count = 0;
    for (std::size_t k = 1; k <= values.size() && !st.abort; ++k) {
        const std::string &value = values[k - 1];
        for (const int s : eligible) {
            if (!visitSource(ws, ui, st, s, result, widthSet))
                break;
            if (value.empty())
                continue;
            const Table &table = ws.source().table(s);
            const EqualIndex &index = indexOf(st, table, s);
            const int column = st.sources[s - 1].header->column;
            auto take = [&](int row) {
                if (contains) {
                    result.insertRow();
                    copyRow(table, row, result, count + 1);
                    ++count;
                } else {
                    ++count;
                    result.setRowCount(count + 1);
                    copyRow(table, row, result, count);
                }
                markRun(ws, result, count, column, index.key(row));
            };
            if (contains) {
                for (int row = 0; row < table.rowCount(); ++row) {
                    const std::string_view key = index.key(row);
                    if (!key.empty() && containsWhole(key, value))
                        take(row);
                }
            } else {
                for (int row = index.firstRow(value); row >= 0; row = index.nextRow(row))
                    take(row);
            }
        }
        ui.yield();
    }
    return count;
}

// The contains mode also searches the lines of the addition list when 含增添 is ticked.
void appendAdditions(const Workspace &ws, std::vector<std::string> &values)
{
    if (!ws.includeAdditionsBox.checked || ws.additionsText.empty())
        return;
    const std::string text = stripSpaces(ws.additionsText);
    std::size_t pos = 0;
    while (true) {
        const std::size_t eol = text.find("\r\n", pos);
        values.push_back(text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
        if (eol == std::string::npos)
            break;
        pos = eol + 2;
    }
}

void setFirstMatchStatus(Workspace &ws, const RunState &st)
{
    if (st.found < 1)
        ws.statusLine.text = status::kNothingFound;
    else
        ws.statusLine.text = std::string(status::kFoundPrefix) + std::to_string(st.found) + "   未找到项: "
            + std::to_string(st.notFound) + "  空查找内容不在统计内 ";
}

void lockSettingsForRun(Workspace &ws)
{
    ws.settings.conjunction.enabled = false;
    ws.settings.operator1.enabled = false;
    ws.settings.operator2.enabled = false;
    ws.settings.allEqual.enabled = false;
}

void endRun(Workspace &ws)
{
    ws.deepExtractButton.enabled = true;
    ws.runInProgress = false;
    ws.compareExtractButton.enabled = true;
    ws.settings.condition1.readOnly = false;
    ws.settings.condition2.readOnly = false;

    for (Label *l : {&ws.settings.conjunction, &ws.settings.operator1, &ws.settings.operator2}) {
        l->enabled = true;
        l->textColour = colours::black;
    }
    ws.settings.allEqual.enabled = true;
    ws.result().currentTab = 0;
    ws.statusLine2.text = ws.statusLine.text;
}

void refuseUnavailableMode(Ui &ui)
{
    ui.message(messages::kTitle, "这种比对方式在本版本中尚未提供，程序未做任何改动。\r\n请使用“等同”比对（不选“所有等同”，提取条件2留空）。");
}

// Checks who takes part and says what is missing; false ends the run.
bool checkParticipation(Workspace &ws, Ui &ui)
{
    auto anyTicked = [](const TableGroup &g) {
        return std::any_of(g.participation.begin(), g.participation.end(), [](const CheckBox &b) { return b.checked; });
    };
    const bool query = anyTicked(ws.query());
    const bool source = anyTicked(ws.source());
    if (!query && source)
        ui.message(messages::kTitle, messages::kNoQueryTable);
    else if (query && !source)
        ui.message(messages::kTitle, messages::kNoSourceTable);
    else if (!query && !source)
        ui.message(messages::kTitle, messages::kNoTables);
    else if (isBlank(ws.settings.condition1.text))
        ui.message(messages::kTitle, messages::kNoCondition);
    else
        return true;
    return false;
}

// The highest-numbered table with data in each group becomes its count in use; empty tables
// above it drop out of the run.
void scanTables(Workspace &ws)
{
    for (Group g : {Group::Query, Group::Source}) {
        TableGroup &grp = ws.group(g);
        const int firstColumn = g == Group::Source ? 1 : 0;
        for (int t = kTablesPerGroup; t >= 1; --t) {
            if (hasData(grp.table(t), firstColumn)) {
                (g == Group::Query ? ws.queryTablesInUse : ws.sourceTablesInUse) = t;
                break;
            }
            grp.box(t).checked = false;
            grp.box(t).enabled = false;
        }
    }
}
} // namespace

RunMode selectMode(const MatchSettings &settings)
{
    const std::string &op1 = settings.operator1.text;
    const bool second = !isBlank(settings.condition2.text);
    const bool all = settings.allEqual.checked;
    if (isExclusion(op1))
        return all ? RunMode::ExclusionPerQuery : RunMode::ExclusionOverAll;
    if (op1 == "等同") {
        if (!second)
            return all ? RunMode::AllEqual : RunMode::FirstMatchEqual;
        return !all && settings.operator2.text == "等同" ? RunMode::FirstMatchTwo : RunMode::AllTwo;
    }
    if (op1 == "包含")
        return second ? RunMode::AllTwo : RunMode::Contains;
    return RunMode::Unknown;
}

bool modeAvailable(RunMode mode)
{
    return mode == RunMode::FirstMatchEqual || mode == RunMode::AllEqual || mode == RunMode::Contains;
}

std::optional<HeaderCell> findHeader(const Table &table, std::string_view strippedHeader)
{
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
    const int last = std::min(table.rowCount() - 1, 5);
    for (int r = 1; r <= last; ++r)
        for (int c = firstColumn; c < table.columnCount(); ++c)
            if (!isBlank(table.text(r, c)))
                return true;
    return false;
}

void finishResultTable(Table &result, Ui &ui, int *dedupeTotal)
{
    result.setHeaderRowCount(1);

    auto rowEmpty = [&](int r) {
        for (int c = 0; c < result.columnCount(); ++c)
            if (!result.text(r, c).empty())
                return false;
        return true;
    };
    int keepRows = result.rowCount();
    while (keepRows > 0 && rowEmpty(keepRows - 1))
        --keepRows;
    if (keepRows > 0)
        result.setRowCount(keepRows);
    else
        while (result.rowCount() > 0)
            result.deleteRow(result.rowCount() - 1);

    // Row 0, the copied header, does not keep a column.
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
    if (dedupeTotal) {
        // Column 0 names the source row, so a repeated text there is the same row found again.
        std::unordered_set<std::string_view> seen;
        std::vector<char> remove(result.rowCount(), 0);
        for (int r = 1; r < result.rowCount(); ++r)
            if (!seen.insert(result.text(r, 0)).second) {
                remove[r] = 1;
                if (*dedupeTotal > 0)
                    --*dedupeTotal;
            }
        result.deleteRows(remove);
    }
    autoFitColumns(result, ui);
}

void numberResultTable(Table &result)
{
    result.insertColumn(kNumberingHeading);
    const int last = result.columnCount() - 1;
    const int rows = result.rowCount();
    if (rows <= 0)
        return;
    const Range numbering{0, last, rows - 1, last};
    result.setTextColourRange(numbering, colours::blue);
    result.setAlignRange(numbering, 2);
    for (int r = 1; r < rows; ++r)
        result.writeCell(r, last, static_cast<long long>(r));
    result.setColumnKind(last, ColumnKind::Numeric);
    result.setReadOnlyRange(numbering, true);
    const Range sequence{0, 0, rows - 1, 0};
    result.setTextColourRange(sequence, colours::magenta);
    result.setReadOnlyRange(sequence, true);
}

void compareExtractClicked(Workspace &ws, Ui &ui)
{
    if (!modeAvailable(selectMode(ws.settings))) {
        refuseUnavailableMode(ui);
        return;
    }
    ws.batchMode = false;
    ws.deepExtractButton.enabled = false;
    ws.compareExtractButton.enabled = false;
    ws.runInProgress = true;
    ws.settings.condition1.readOnly = true;
    ws.settings.condition2.readOnly = true;

    const MatchSettings &s = ws.settings;
    if (!isBlank(s.condition1.text)) {
        ws.conditionText = s.operator1.text;
        if (s.condition2.enabled && !isBlank(s.condition2.text))
            ws.conditionText += s.conjunction.text + s.operator2.text;
    }
    compareExtract(ws, ui);
}

void compareExtract(Workspace &ws, Ui &ui)
{
    const RunMode mode = selectMode(ws.settings);
    if (!modeAvailable(mode)) {
        refuseUnavailableMode(ui);
        endRun(ws);
        return;
    }

    RunState st;
    ws.random.seed(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    lockSettingsForRun(ws);
    ws.statusLine.text = status::kRunStart;
    ws.statusLine2.text = status::kRunStart;

    if (!checkParticipation(ws, ui)) {
        endRun(ws);
        return;
    }
    scanTables(ws);
    clearGroup(ws, ui, Group::Result);

    st.header1 = stripSpaces(ws.settings.condition1.text);
    for (int s = 1; s <= kTablesPerGroup; ++s)
        st.resultWidth = std::max(st.resultWidth, ws.source().table(s).columnCount());

    for (int i = 1; i <= ws.queryTablesInUse && !st.abort; ++i) {
        ws.query().currentTable = i - 1;
        ws.result().currentTable = i - 1;
        if (!ws.query().box(i).checked)
            continue;
        ws.result().tabNames[i - 1] = ws.query().tabNames[i - 1];
        Table &query = ws.query().table(i);
        if (!hasData(query, 0))
            continue;
        if (ws.sourceTablesInUse == 0)
            ws.sourceTablesInUse = 1;
        // Every mode here starts from a result as long as its query table.
        Table &result = ws.result().table(i);
        result.setRowCount(query.rowCount());

        const std::optional<HeaderCell> header = findHeader(query, st.header1);
        if (!header) {
            reportMissingHeader(ws, ui, messages::kQueryHeaderMissing);
            st.abort = true;
            break;
        }
        std::vector<std::string> values;
        values.reserve(query.rowCount() - header->row);
        for (int r = header->row + 1; r < query.rowCount(); ++r)
            values.push_back(stripSpaces(query.text(r, header->column)));

        if (mode == RunMode::Contains)
            appendAdditions(ws, values);

        ws.statusLine.text = status::kWorking;
        ui.yield();
        if (mode == RunMode::FirstMatchEqual) {
            matchFirstEqual(ws, ui, st, values, result);
            if (st.found > 0) {
                finishResultTable(result, ui);
                numberResultTable(result);
            }
            setFirstMatchStatus(ws, st);
        } else if (mode == RunMode::AllEqual) {
            const int count = matchAll(ws, ui, st, values, result, false);
            if (count > 0) {
                finishResultTable(result, ui);
                st.total += count;
            }
            if (st.total < 1) {
                ws.statusLine.text = status::kNothingFound;
            } else {
                numberResultTable(result);
                ws.statusLine.text = std::string(status::kFoundPrefix) + std::to_string(st.total);
            }
        } else {
            st.total += matchAll(ws, ui, st, values, result, true);
            finishResultTable(result, ui, &st.total);
            if (st.total > 0)
                numberResultTable(result);
            ws.statusLine.text = std::string(status::kFoundPrefix) + std::to_string(st.total);
        }
        ui.yield();
    }
    endRun(ws);
}
} // namespace tabrimo
