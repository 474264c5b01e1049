/*
 * Turns a command-line comparison into what the window would do with the same settings. It parses
 * operator names and similarity thresholds, then narrows the job to a RunRequest the panel could
 * offer. runCompareJob works in a fixed order: prepareJob, then query import, source import, the
 * 比对提取 run and an optional export. Each step that fails returns its own JobOutcome, and nothing
 * after it runs.
 */
#include "commands/comparejob.h"

#include <cmath>

#include "commands/additions.h"
#include "commands/export.h"
#include "commands/import.h"
#include "commands/matchsettings.h"
#include "commands/run.h"

namespace tabrimo
{
// Names are compared exactly. The operators' displayed texts are tried first, then the four
// English spellings.
std::optional<MatchOperator> operatorNamed(std::string_view name)
{
    for (const MatchOperator op :
        {MatchOperator::Equal, MatchOperator::Contains, MatchOperator::NotContains, MatchOperator::NotEqual})
        if (name == operatorText(op))
            return op;
    if (name == "equal")
        return MatchOperator::Equal;
    if (name == "contains")
        return MatchOperator::Contains;
    if (name == "not-contains")
        return MatchOperator::NotContains;
    if (name == "not-equal")
        return MatchOperator::NotEqual;
    return std::nullopt;
}

// "90%" and "90" both become 0.9 and so 900; "0.925" gives 925; "1" stays 1 and gives 1000.
std::optional<int> similarityThresholdNamed(std::string_view text)
{
    bool percent = false;
    if (!text.empty() && text.back() == '%') {
        percent = true;
        text.remove_suffix(1);
    }
    double value = 0;
    // Only digits and dots pass, so signs, spaces and exponents are rejected before parsing. A
    // lone "%" leaves empty text and is rejected too.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos || !readsAsNumber(text, &value))
        return std::nullopt;
    // A bare number above 1 is taken as a percentage. "1" itself stays a fraction.
    if (percent || value > 1)
        value /= 100;
    // lround rounds halves away from zero, so "92.55%" gives 925.5 and then 926.
    const int permille = static_cast<int>(std::lround(value * 1000));
    if (permille < kMinSimilarityPermille || permille > 1000)
        return std::nullopt;
    return permille;
}

RunRequest runRequestOf(const CompareJob &job)
{
    // What the panel would offer with the same settings.
    RunRequest r;
    r.condition1 = job.column;
    r.op1 = job.operator1;
    // The second condition is kept only when a header is named and the panel would offer it for
    // the first column and operator. Any operator2 other than Contains becomes Equal.
    if (!job.column2.empty() && secondConditionOffered(job.column, job.operator1)) {
        r.condition2 = job.column2;
        r.op2 = job.operator2 == MatchOperator::Contains ? MatchOperator::Contains : MatchOperator::Equal;
        r.join = job.orConjunction ? Conjunction::Or : Conjunction::And;
    }
    // Without a second condition, r.op2 keeps RunRequest's default when allMatchesOffered is
    // asked.
    r.allMatches = job.allMatches && allMatchesOffered(r.op1, r.op2);
    // Naming an additions file is what ticks 含增添.
    r.includeAdditions = !job.additionsFile.empty();
    r.options = job.options;
    return r;
}

bool prepareJob(Workspace &ws, Ui &ui, const CompareJob &job)
{
    // Set on every job, even to empty, replacing whatever the workspace held.
    ws.legacyCodePage = job.legacyCodePage;
    if (!job.additionsFile.empty()) {
        const std::optional<std::string> text = readAdditionFile(job.additionsFile);
        if (!text) {
            ui.message(messages::kTitle, messages::additionFileUnreadable(job.additionsFile));
            return false;
        }
        addAdditionLines(ws, *text);
    }
    return true;
}

JobOutcome runCompareJob(Workspace &ws, Ui &ui, const CompareJob &job)
{
    if (!prepareJob(ws, ui, job))
        return JobOutcome::ImportFailed;
    // Both documents are read at once, each by its own helper; they are loaded in turn.
    PendingRead query(ws, Side::Query, job.queryDocument);
    // Both reads are set up before either import, so the source starts reading while the query is
    // loaded.
    PendingRead source(ws, Side::Source, job.sourceDocument);
    // The query goes first. If it fails, the source is never imported.
    if (!importDocument(ws, ui, Side::Query, query))
        return JobOutcome::ImportFailed;
    if (!importDocument(ws, ui, Side::Source, source))
        return JobOutcome::ImportFailed;

    // Half a result exported under the name of a whole one would pass for it.
    if (!compareExtractClicked(ws, ui, runRequestOf(job)).finished())
        return JobOutcome::RunStopped;
    // writeExport leaves the path empty for no data, cancellation and a write error alike, and all
    // three report ExportFailed.
    if (!job.output.empty() && writeExport(ws, ui, {job.output, job.options.exportSummary}).path.empty())
        return JobOutcome::ExportFailed;
    return JobOutcome::Completed;
}
} // namespace tabrimo
