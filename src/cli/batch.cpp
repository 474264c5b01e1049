// tabrimo-cli batch: every query document against every source document.

#include "commands/batch.h"

#include <iostream>

#include "commands/commandtable.h"
#include "commands/gate.h"
#include "commands/import.h"
#include "common.h"
#include "options.h"

namespace tabrimo::cli
{
namespace
{
using Takes = Option::Takes;

// What batch is asked for.
struct BatchArguments
{
    // job gathers the run's conditions and options from the shared flags; queries and sources
    // collect the documents listed after their flags.
    CompareJob job;
    std::vector<std::string> queries, sources;
    std::string outDir;
};

// Each option's taker writes into into, which must outlive the parse. The usage reads the same
// list, so the order pushed here is the order printed.
Subcommand batchCommand(BatchArguments &into)
{
    Subcommand c{"batch", "", {}};
    // A Takes::Many option receives each following argument that is not a flag, one call per
    // argument, so every document is appended in order.
    auto collect = [](std::vector<std::string> &target) {
        return [&target](const std::string &v) {
            target.push_back(v);
            return std::string();
        };
    };
    std::vector<Option> shared = jobOptions(into.job);
    // This relies on jobOptions putting --column first; the rest of shared is appended after
    // batch's own options.
    c.options.push_back(std::move(shared.front())); // --column first, as the usage reads
    c.options.push_back({"--query-docs", "Q1 [Q2 ...]", Takes::Many, true, "", collect(into.queries)});
    c.options.push_back({"--source-docs", "S1 [S2 ...]", Takes::Many, true, "", collect(into.sources)});
    c.options.push_back({"--out-dir", "DIR", Takes::One, false, "", [&into](const std::string &v) {
                             into.outDir = v;
                             return std::string();
                         }});
    // The loop starts at 1 because the first option has already been moved out.
    for (std::size_t i = 1; i < shared.size(); ++i)
        c.options.push_back(std::move(shared[i]));
    return c;
}

} // namespace

Subcommand batchUsage()
{
    // Being static, this object keeps the takers' references valid after batchCommand returns.
    static BatchArguments unused; // the usage reads the options, never their values
    return batchCommand(unused);
}

int batch(const std::vector<std::string> &args)
{
    BatchArguments a;
    // parseArguments returns -1 when the arguments are fine, or else the exit status to return.
    if (const int bad = parseArguments(args, batchCommand(a)); bad >= 0)
        return bad;
    // A required Many flag given with no documents still counts as given, so empty lists must be
    // caught here.
    if (a.queries.empty() || a.sources.empty())
        return badArgument("--query-docs and --source-docs each need a document at least");
    const CompareJob &job = a.job;
    const std::vector<std::string> &queries = a.queries, &sources = a.sources;
    const std::string &outDir = a.outDir;

    Workspace &ws = processWorkspace();
    HeadlessUi ui;
    ui.echo = &std::cerr;
    ui.outputFolder = outDir;
    bool prepared = false;
    // The job is prepared under Access::Changes before any document is listed; if preparation does
    // not succeed, batch leaves with kExitUnreadable.
    runCommand(ws, ui, Access::Changes, [&] { prepared = prepareJob(ws, ui, job); });
    if (!prepared)
        return kExitUnreadable;
    addDocumentPaths(ws, ui, Side::Query, queries);
    addDocumentPaths(ws, ui, Side::Source, sources);
    int failed = 0;
    std::vector<PairOutcome> pairs;
    const CommandOutcome ran = runCommand(ws, ui, command(CommandId::Batch).access, [&] {
        // The callback prints one line per pair: the two file names, the rows extracted, and then
        // the failure, the written file or a note that nothing could be exported. It also counts
        // the failures for the exit status.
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
    // The exit status is 1 when the run did not end as Done, no pair ran or any pair failed.
    return ran != CommandOutcome::Done || pairs.empty() || failed > 0 ? kExitPairsFailed : kExitDone;
}
} // namespace tabrimo::cli
