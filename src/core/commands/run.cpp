#include "commands/run.h"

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

void runCompareExtract(Workspace &ws, Ui &ui)
{
    lockSettingsForRun(ws);
    compareExtract(ws, ui, runRequestOf(ws));
    endRun(ws, ui);
}

void endRun(Workspace &ws, Ui &ui)
{
    ui.progress(-1);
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
    ws.statusLine2.show(ws.statusLine.text, ws.statusLine.textColour);
}

void compareExtractClicked(Workspace &ws, Ui &ui)
{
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
        // The proposed export name shows the options too: "名单◇等同◇忽略大小写◇数据.xlsx".
        if (s.options.any())
            ws.conditionText += "◇" + s.options.describe();
    }
    runCompareExtract(ws, ui);
}
} // namespace tabrimo
