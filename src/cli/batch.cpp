// tabrimo-cli batch: every query document against every source document.

#include "commands/batch.h"

#include <iostream>

#include "commands/commandtable.h"
#include "commands/gate.h"
#include "commands/import.h"
#include "common.h"

namespace tabrimo::cli
{
int batch(const std::vector<std::string> &args)
{
    CompareJob job;
    std::vector<std::string> queries, sources;
    std::string outDir;
    std::vector<std::string> *collecting = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--query-docs") {
            collecting = &queries;
        } else if (a == "--source-docs") {
            collecting = &sources;
        } else if (a == "--out-dir") {
            if (i + 1 >= args.size())
                return badArgument("--out-dir needs a folder");
            outDir = args[++i];
            collecting = nullptr;
        } else if (const int taken = matchOption(args, i, job); taken >= 0) {
            if (taken > 0)
                return taken;
            collecting = nullptr;
        } else if (collecting && a.rfind("--", 0) != 0) {
            collecting->push_back(a);
        } else {
            return badArgument("unknown argument: " + a);
        }
    }
    if (queries.empty() || sources.empty() || !job.columnGiven)
        return badArgument("--column, --query-docs and --source-docs are required");

    Workspace &ws = processWorkspace();
    HeadlessUi ui;
    ui.echo = &std::cerr;
    ui.outputFolder = outDir;
    bool prepared = false;
    runCommand(ws, ui, Access::Changes, [&] { prepared = prepareJob(ws, ui, job); });
    if (!prepared)
        return kExitUnreadable;
    addDocumentPaths(ws, ui, Side::Query, queries);
    addDocumentPaths(ws, ui, Side::Source, sources);
    int failed = 0;
    std::vector<PairOutcome> pairs;
    const CommandOutcome ran = runCommand(ws, ui, command(CommandId::Batch).access, [&] {
        pairs = runBatch(ws, ui, runRequestOf(job), [&](const PairOutcome &p) {
            std::cout << fileNameOf(p.query) << " ◇ " << fileNameOf(p.source) << "\t" << p.rowsExtracted << " 行\t"
                      << (!p.failure.empty()          ? "失败：" + p.failure
                                 : !p.written.empty() ? p.written
                                                      : std::string("无可导出数据"))
                      << "\n";
            if (!p.failure.empty())
                ++failed;
        });
    });
    std::cout << ws.statusLine.text << "\n";
    return ran != CommandOutcome::Done || pairs.empty() || failed > 0 ? kExitPairsFailed : kExitDone;
}
} // namespace tabrimo::cli
