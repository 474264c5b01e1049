#include "commands/run.h"

#include "model/tableops.h"
#include "text/text.h"

namespace tabrimo
{
namespace
{
void lockSettingsForRun(Workspace &ws)
{
    ws.settings.conjunction.enabled = false;
    ws.settings.operator1.enabled = false;
    ws.settings.operator2.enabled = false;
    ws.settings.allEqual.enabled = false;
}
} // namespace

RunRequest runRequestOf(const Workspace &ws)
{
    const MatchSettings &s = ws.settings;
    RunRequest r;
    r.condition1 = s.condition1.text;
    r.condition2 = s.condition2.text;
    r.op1 = s.op1;
    r.op2 = s.op2;
    r.join = s.join;
    r.allMatches = s.allEqual.checked;
    r.includeAdditions = ws.includeAdditionsBox.checked;
    r.options = s.options;
    return r;
}

namespace
{
// The window follows the run: the tab of the table it is at, and "正在提取中" while it searches.
class FollowingRun : public RunProgress
{
public:
    explicit FollowingRun(Workspace &ws)
        : m_ws(ws)
    {
    }
    void visiting(Group group, int table) override { m_ws.group(group).currentTable = table - 1; }
    void searching() override { m_ws.statusLine.show(status::kWorking); }

private:
    Workspace &m_ws;
};

std::string_view refusalText(RunRefusal refusal)
{
    switch (refusal) {
    case RunRefusal::NoQueryTable: return messages::kNoQueryTable;
    case RunRefusal::NoSourceTable: return messages::kNoSourceTable;
    case RunRefusal::NoTables: return messages::kNoTables;
    case RunRefusal::NoCondition: break;
    }
    return messages::kNoCondition;
}

// The highest-numbered table with data in each group becomes its count in use; empty tables
// above it drop out of the run (unticked and disabled).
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
    // A run over no source data still counts one source table (what 深入提取 and the export
    // go by), as soon as a ticked query table has data.
    for (int i = 1; i <= ws.queryTablesInUse && ws.sourceTablesInUse == 0; ++i)
        if (ws.query().box(i).checked && hasData(ws.query().table(i), 0))
            ws.sourceTablesInUse = 1;
}

// What the status line states of the counts.
std::string countsText(const RunCounts &c)
{
    switch (c.mode) {
    case RunMode::FirstMatchEqual:
    case RunMode::FirstMatchTwo:
        if (c.found < 1)
            return std::string(status::kNothingFound);
        return std::string(status::kFoundPrefix) + std::to_string(c.found)
            + "   未找到项: " + std::to_string(c.notFound)
            + (c.mode == RunMode::FirstMatchTwo ? "  空查找内容不在统计内" : "  空查找内容不在统计内 ");
    case RunMode::AllEqual:
    case RunMode::AllTwo:
        if (c.total < 1)
            return std::string(status::kNothingFound);
        break;
    default: break;
    }
    return std::string(status::kFoundPrefix) + std::to_string(c.total);
}

// The run's end on the status line: the counts, or that it was cancelled; then in red why it
// stopped (the message box, if any, is gone by then); then what 相似匹配 added and which match
// options were on.
void showOutcome(Workspace &ws, Ui &ui, const RunOutcome &outcome, const RunRequest &request)
{
    if (outcome.cancelled) {
        // A cancelled run leaves no half-filled result tables behind; clearing them is not to be
        // cut short as well, and a batch still learns of the cancel.
        ui.clearCancel();
        clearGroup(ws, ui, Group::Result);
        ws.statusLine.show(status::kCancelled);
        ui.requestCancel();
    } else if (outcome.counts) {
        ws.statusLine.show(countsText(*outcome.counts));
    } // else no query table was counted: the status line still says the run began
    // The reason follows what the status line says, the counts or that the run began.
    const std::string &failure = outcome.summary.failure;
    if (!failure.empty())
        ws.statusLine.show(ws.statusLine.text + "  " + failure, colours::red);
    if (!outcome.cancelled && outcome.summary.similar)
        ws.statusLine.text += "  " + messages::similarFinds(outcome.summary.similarFinds.size());
    if (request.options.any())
        ws.statusLine.text += "  （匹配选项：" + request.options.describe() + "）";
}
} // namespace

RunResult runCompareExtract(Workspace &ws, Ui &ui)
{
    return runCompareExtract(ws, ui, runRequestOf(ws));
}

RunResult runCompareExtract(Workspace &ws, Ui &ui, const RunRequest &request)
{
    lockSettingsForRun(ws);
    ws.statusLine.show(status::kRunStart);
    ws.statusLine2.show(status::kRunStart);
    ws.lastRun.failure.clear();
    if (const std::optional<RunRefusal> refusal = refusalOf(ws.query(), ws.source(), request)) {
        if (!ws.batchMode)
            ui.message(messages::kTitle, refusalText(*refusal));
        endRun(ws, ui);
        return {RunResult::Ending::Refused, std::string(refusalText(*refusal))};
    }
    scanTables(ws);
    clearGroup(ws, ui, Group::Result);

    FollowingRun following(ws);
    const RunInput input{ws.query(), ws.source(), ws.queryTablesInUse, ws.sourceTablesInUse, ws.additionsText};
    RunOutcome outcome = compareExtract(input, ws.result().tables, ui, request, following);

    for (int i = 0; i < kTablesPerGroup; ++i)
        if (!outcome.resultNames[i].empty())
            ws.result().tabNames[i] = outcome.resultNames[i];
    if (outcome.end != RunEnd::Done && (!ws.batchMode || outcome.tellEvenInBatch))
        ui.message(messages::kHeaderTitle,
            outcome.end == RunEnd::QueryHeaderMissing ? messages::kQueryHeaderMissing : messages::kSourceHeaderMissing);
    showOutcome(ws, ui, outcome, request);
    RunResult result;
    if (outcome.cancelled)
        result.ending = RunResult::Ending::Cancelled;
    else if (outcome.end != RunEnd::Done)
        result = {RunResult::Ending::Stopped, outcome.summary.failure};
    ws.lastRun = std::move(outcome.summary);
    ws.resultsExported = false;
    endRun(ws, ui);
    return result;
}

void endRun(Workspace &ws, Ui &ui)
{
    ui.progress(-1);
    // A batch keeps the single-run buttons off until it ends: between its pairs they would
    // show a command it refuses.
    if (!ws.batchMode) {
        ws.deepExtractButton.enabled = true;
        ws.compareExtractButton.enabled = true;
    }
    ws.runInProgress = false;
    ws.settings.condition1.readOnly = false;
    ws.settings.condition2.readOnly = false;

    for (Label *l : {&ws.settings.conjunction, &ws.settings.operator1, &ws.settings.operator2}) {
        l->enabled = true;
        l->textColour = colours::black;
    }
    ws.settings.allEqual.enabled = true;
    ws.result().currentTab = 0;
    ws.statusLine2.show(ws.statusLine.text, ws.statusLine.textColour);
}

RunResult compareExtractClicked(Workspace &ws, Ui &ui)
{
    return compareExtractClicked(ws, ui, runRequestOf(ws));
}

RunResult compareExtractClicked(Workspace &ws, Ui &ui, const RunRequest &request)
{
    ws.batchMode = false;
    ws.deepExtractButton.enabled = false;
    ws.compareExtractButton.enabled = false;
    ws.runInProgress = true;
    ws.settings.condition1.readOnly = true;
    ws.settings.condition2.readOnly = true;

    if (!isBlank(request.condition1)) {
        ws.conditionText = operatorText(request.op1);
        // A second condition counts only where the run uses it (not under the exclusions).
        if (const RunMode mode = selectMode(request); mode == RunMode::FirstMatchTwo || mode == RunMode::AllTwo)
            ws.conditionText += std::string(conjunctionText(request.join)) + std::string(operatorText(request.op2));
        // The proposed export name shows the options too: "名单◇等同◇忽略大小写◇数据.xlsx".
        if (request.options.any())
            ws.conditionText += "◇" + request.options.describe();
    }
    return runCompareExtract(ws, ui, request);
}
} // namespace tabrimo
