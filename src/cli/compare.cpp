// tabrimo-cli compare: two documents, a run, and optionally the export.

#include <iostream>

#include "commands/commandtable.h"
#include "commands/gate.h"
#include "common.h"
#include "formats/documentreader.h"
#include "json.h"
#include "options.h"
#include "text/text.h"

namespace tabrimo::cli
{
namespace
{
using Takes = Option::Takes;

// What compare is asked for.
struct CompareArguments
{
    // json picks the JSON report over the single status line.
    CompareJob job;
    bool json = false;
};

Subcommand compareCommand(CompareArguments &into)
{
    // The order pushed below is the order the usage prints: the documents, the shared job options,
    // then --output and --json.
    Subcommand c{"compare", "", {}};
    // The taker overwrites its target, so a repeated --query or --source keeps its last value.
    auto file = [](std::string &target) {
        return [&target](const std::string &v) {
            target = v;
            return std::string();
        };
    };
    c.options.push_back({"--query", "Q", Takes::One, true, "", file(into.job.queryDocument)});
    c.options.push_back({"--source", "S", Takes::One, true, "", file(into.job.sourceDocument)});
    for (Option &o : jobOptions(into.job))
        c.options.push_back(std::move(o));
    // The placeholder lists every writable extension. Checking writableFormatOf while parsing
    // stops a bad --output name before any document is read.
    c.options.push_back(
        {"--output", "FILE" + writableExtensions("|FILE"), Takes::One, false, "", [&into](const std::string &v) {
             if (!writableFormatOf(v))
                 return "--output must name a workbook file (" + writableExtensions(", ") + ")";
             into.job.output = v;
             return std::string();
         }});
    c.options.push_back({"--json", "", Takes::Nothing, false, "", [&into](const std::string &) {
                             into.json = true;
                             return std::string();
                         }});
    return c;
}

} // namespace

Subcommand compareUsage()
{
    // Being static, this object keeps the takers' references valid after compareCommand returns.
    static CompareArguments unused; // the usage reads the options, never their values
    return compareCommand(unused);
}

int compare(const std::vector<std::string> &args)
{
    CompareArguments a;
    // A blank --column is the run's to answer ("请填入比对条件！"), as the window's run does.
    if (const int bad = parseArguments(args, compareCommand(a)); bad >= 0)
        return bad;
    const CompareJob &job = a.job;
    const bool json = a.json;

    Workspace &ws = processWorkspace();
    HeadlessUi ui;
    ui.echo = &std::cerr;
    // The outcome starts as ImportFailed, so a body that never runs reports the file as
    // unreadable; a Failed command also overrides whatever the body set.
    JobOutcome outcome = JobOutcome::ImportFailed;
    if (runCommand(ws, ui, command(CommandId::CompareExtract).access, [&] { outcome = runCompareJob(ws, ui, job); })
        == CommandOutcome::Failed)
        outcome = JobOutcome::ImportFailed;
    int code = kExitDone;
    std::string ending = "finished";
    switch (outcome) {
    case JobOutcome::Completed: break;
    case JobOutcome::ImportFailed:
        code = kExitUnreadable;
        ending = "unreadable";
        break;
    case JobOutcome::RunStopped:
        code = kExitRunNotFinished;
        // An empty failure text means the run was refused; a non-empty one means it stopped
        // partway.
        ending = ws.lastRun.failure.empty() ? "refused" : "stopped";
        // The user is told that the requested workbook was not written.
        if (!job.output.empty())
            std::cerr << "tabrimo-cli: 比对提取未完成，未导出“" << job.output << "”\n";
        break;
    case JobOutcome::ExportFailed:
        code = kExitExportFailed;
        ending = "exportFailed";
        break;
    }
    if (json) {
        std::string out = "{\"status\":" + cli::jsonString(ws.statusLine.text) + ",\"messages\":" + messagesJson(ui)
            + ",\"options\":" + optionsJson(job.options) + ",\"tables\":[";
        // Tables are numbered from 1 while tabNames is indexed from 0, hence n - 1.
        for (int n = 1; n <= kTablesPerGroup; ++n) {
            const Table &t = ws.result().table(n);
            if (n > 1)
                out += ",";
            out += "{\"index\":" + std::to_string(n) + ",\"name\":" + cli::jsonString(ws.result().tabNames[n - 1])
                + ",\"headerRows\":" + std::to_string(t.headerRowCount()) + ",\"rows\":" + std::to_string(t.rowCount())
                + ",\"columns\":" + std::to_string(t.columnCount()) + ",\"cells\":" + cellsJson(t)
                + ",\"textColour\":" + colourGrid(t, false) + ",\"background\":" + colourGrid(t, true) + "}";
        }
        // end and exitCode repeat the outcome inside the JSON, so a reader of the output alone
        // needs no exit status.
        out += "],\"end\":\"" + ending + "\",\"exitCode\":" + std::to_string(code) + "}\n";
        std::cout << out;
    } else {
        // Without --json only the status line goes to stdout; any messages were already echoed to
        // stderr.
        std::cout << ws.statusLine.text << "\n";
    }
    return code;
}
} // namespace tabrimo::cli
