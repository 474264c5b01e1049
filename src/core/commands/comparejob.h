#pragma once

#include <optional>
#include <string>

#include "engine/compareextract.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
// One comparison as the window does it, from two documents to the result tables and optionally
// a workbook: what `tabrimo-cli compare` runs.
struct CompareJob
{
    std::string queryDocument;
    std::string sourceDocument;
    std::string column;       // condition header 1
    bool columnGiven = false; // the command line named it (blank is the run's to answer)
    MatchOperator operator1 = MatchOperator::Equal;
    std::string column2;                            // condition header 2, may be empty
    MatchOperator operator2 = MatchOperator::Equal; // Equal or Contains
    bool orConjunction = false;
    bool allMatches = false;    // 所有等同, or 分表提取 with the exclusion operators
    std::string additionsFile;  // ticks 含增添 and loads the addition list from it
    std::string output;         // workbook to export to, may be empty
    std::string legacyCodePage; // code page of Access 97 text; empty: the database's own
    MatchOptions options;       // 匹配选项, and whether the export adds its summary
};

// A similarity threshold as a person writes it: a fraction ("0.9", "0.925") or a percentage
// ("90%", "92.5%", also "90"), in per mille; nothing outside 50 %..100 % or for anything else.
std::optional<int> similarityThresholdNamed(std::string_view text);

// The operator for a name the command line accepts (等同, equal, 包含, contains, 不含,
// not-contains, 不等, not-equal); nothing for any other.
std::optional<MatchOperator> operatorNamed(std::string_view name);

enum class JobOutcome
{
    Completed,
    ImportFailed, // a document (or the addition file) could not be read
    RunStopped,   // the run was refused or stopped at a missing header: nothing is exported
    ExportFailed,
};

// The run the job asks for, as the panel would let a person set it: a second condition only
// where the panel offers one, 所有等同 only where it can be ticked.
RunRequest runRequestOf(const CompareJob &job);

// What the job brings besides its run and its export: the code page of old Access text and the
// addition list. False (after the message) when the addition file cannot be read.
bool prepareJob(Workspace &ws, Ui &ui, const CompareJob &job);

// Imports both documents, runs 比对提取 with the job's request and exports when an output is
// named and the run finished. Messages go to `ui`.
JobOutcome runCompareJob(Workspace &ws, Ui &ui, const CompareJob &job);
} // namespace tabrimo
